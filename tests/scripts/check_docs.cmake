# docs/host-functions.md must be what `fpdrv help --markdown` prints now; `make docs`
# regenerates it. Inputs: FPDRV, DOC.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${FPDRV} help --markdown OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fpdrv help --markdown failed with status ${status}")
endif()
file(READ ${DOC} checked_in)
if(NOT generated STREQUAL checked_in)
  message(FATAL_ERROR "${DOC} is out of date with the catalogue; run `make docs` "
                      "(or fpdrv help --markdown > docs/host-functions.md)")
endif()
