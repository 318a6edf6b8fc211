# One command-line case: runs FPDRV with ARGS (words separated by |) in DIR and checks the exit
# status (STATUS) and that standard error (or, with STDOUT set, standard output)
# contains EXPECT. With OUTPUT_FILE, standard output goes to that file instead.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" ARGS "${ARGS}")
if(OUTPUT_FILE)
  execute_process(COMMAND ${FPDRV} ${ARGS} WORKING_DIRECTORY ${DIR}
                  OUTPUT_FILE ${OUTPUT_FILE} ERROR_VARIABLE err RESULT_VARIABLE status)
else()
  execute_process(COMMAND ${FPDRV} ${ARGS} WORKING_DIRECTORY ${DIR}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
endif()
set(seen "${err}")
if(STDOUT)
  set(seen "${out}")
endif()
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "fpdrv ${ARGS}: exit status ${status}, expected ${STATUS}\n${out}${err}")
endif()
string(FIND "${seen}" "${EXPECT}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "fpdrv ${ARGS}: expected to see\n  ${EXPECT}\nbut got\n${out}${err}")
endif()
