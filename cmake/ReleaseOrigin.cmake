# SUPABASE_URL is written into the program as the origin of every release URL,
# so a typo must stop the build rather than ship a check that always fails.

# Sets `out_var` to TRUE when `value` is an https origin: lower-case host
# labels, an optional port, and no path or trailing slash.
function(pellmoor_is_release_origin value out_var)
  set(label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
  if(value MATCHES "^https://${label}(\\.${label})*(:[0-9]+)?$")
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()
