# cmake -DTOOL=urlparse -DEMULATOR=... -DINPUT=in.jsonl -DEXPECTED=out.jsonl -P run_urlparse.cmake
# Runs the tool on INPUT and fails unless its output equals EXPECTED.
execute_process(
  COMMAND ${EMULATOR} "${TOOL}"
  INPUT_FILE "${INPUT}"
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "urlparse exited with ${status}: ${errors}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "urlparse output differs.\n--- expected\n${expected}--- actual\n${actual}")
endif()
message(STATUS "urlparse output as expected")
