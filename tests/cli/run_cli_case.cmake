# Runs one pellmoor-cli case and checks its exit status, its standard output
# and, when given, a fragment of its standard error. CMake reads the CR LF
# line ends of a Windows program as line feeds.
#   CLI              the pellmoor-cli executable
#   EMULATOR         what runs it in a cross build (optional)
#   ARGS             its arguments, separated by "|"
#   INPUT            a file for standard input (optional)
#   EXPECTED_STATUS  the exit status
#   EXPECTED_OUTPUT  standard output without its final line feed; empty means none
#   EXPECTED_ERROR   text that standard error must contain (optional)
string(REPLACE "|" ";" arguments "${ARGS}")
if(INPUT)
  set(input_option INPUT_FILE "${INPUT}")
endif()
execute_process(COMMAND ${EMULATOR} "${CLI}" ${arguments} ${input_option}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if("${EXPECTED_OUTPUT}" STREQUAL "")
  set(expected_output "")
else()
  set(expected_output "${EXPECTED_OUTPUT}\n")
endif()
if(NOT status STREQUAL EXPECTED_STATUS OR NOT output STREQUAL expected_output)
  message(FATAL_ERROR "status ${status} (expected ${EXPECTED_STATUS}), output '${output}' "
                      "(expected '${expected_output}'), error '${error}'")
endif()
if(EXPECTED_ERROR)
  string(FIND "${error}" "${EXPECTED_ERROR}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "standard error '${error}' lacks '${EXPECTED_ERROR}'")
  endif()
endif()
