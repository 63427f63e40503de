# Text handled line by line in a CMake script: lists split at ";" and pair up
# brackets, so those characters are parked on control codes (absent from the
# texts handled) while the text is a list of lines, and unparked afterwards.

# The control codes that stand in for ";", "[" and "]".
macro(text_line_marks)
  string(ASCII 1 semicolon_mark)
  string(ASCII 2 open_mark)
  string(ASCII 3 close_mark)
endmacro()

function(park_text_lines text out_var)
  text_line_marks()
  string(REPLACE ";" "${semicolon_mark}" text "${text}")
  string(REPLACE "[" "${open_mark}" text "${text}")
  string(REPLACE "]" "${close_mark}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

function(unpark_text text out_var)
  text_line_marks()
  string(REPLACE "${semicolon_mark}" ";" text "${text}")
  string(REPLACE "${open_mark}" "[" text "${text}")
  string(REPLACE "${close_mark}" "]" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
