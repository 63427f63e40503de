# cmake -DMODULE_DIR=<project>/cmake -P release_origin_test.cmake
include(${MODULE_DIR}/ReleaseOrigin.cmake)

set(accepted
  "https://pellmoor-releases.supabase.co"
  "https://localhost:8443"
  "https://127.0.0.1"
  "https://a.b-c.d")
set(refused
  ""
  "pellmoor-releases.supabase.co"
  "http://pellmoor-releases.supabase.co"
  "https://pellmoor-releases.supabase.co/"
  "https://pellmoor-releases.supabase.co/storage"
  "https://Pellmoor-Releases.supabase.co"
  "https://pellmoor-releases.supabase.co?x=1"
  "https://user@pellmoor-releases.supabase.co"
  "https://-pellmoor.supabase.co"
  "https://pellmoor..supabase.co"
  "https://pellmoor.supabase.co:"
  "https://pell\"moor.supabase.co"
  " https://pellmoor-releases.supabase.co")

set(failures "")
foreach(value IN LISTS accepted)
  pellmoor_is_release_origin("${value}" ok)
  if(NOT ok)
    string(APPEND failures "\n  refused: '${value}'")
  endif()
endforeach()
foreach(value IN LISTS refused)
  pellmoor_is_release_origin("${value}" ok)
  if(ok)
    string(APPEND failures "\n  accepted: '${value}'")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "wrong verdicts on SUPABASE_URL values:${failures}")
endif()
