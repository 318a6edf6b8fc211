# Runs PROGRAM (a list: the command and its arguments) and compares its standard output
# with the file EXPECTED; on a mismatch writes what it printed to ACTUAL and fails.
# Optional ENV: NAME=VALUE pairs for the program's environment.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENV} ${PROGRAM}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} exited with ${status}:\n${err}")
endif()
if(NOT out STREQUAL expected)
  file(WRITE ${ACTUAL} "${out}")
  execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
  message(FATAL_ERROR "the output differs from ${EXPECTED}; it is in ${ACTUAL}")
endif()
