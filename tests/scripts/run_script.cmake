# Runs one script test; see CMakeLists.txt. Inputs: FPDRV, SCRIPT, ACTUAL_DIR, and
# SUBCOMMAND: run (the default; SCRIPT is the file run) or demo (SCRIPT only names the
# expected files).
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SUBCOMMAND)
  set(SUBCOMMAND run)
endif()

get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(file ${SCRIPT} NAME)
get_filename_component(stem ${SCRIPT} NAME_WE)
set(base ${dir}/${stem})
# Where a platform shows the user something else (a device's name, an error text), its
# own NAME.PLATFORM.args, .out, .err or .exit stands in for NAME's (PLATFORM: windows).
function(expectation var suffix)
  if(DEFINED PLATFORM AND EXISTS ${base}.${PLATFORM}${suffix})
    set(${var} ${base}.${PLATFORM}${suffix} PARENT_SCOPE)
  else()
    set(${var} ${base}${suffix} PARENT_SCOPE)
  endif()
endfunction()
expectation(args_file .args)
expectation(out_file .out)
expectation(err_file .err)
expectation(exit_file .exit)

set(args "")
if(EXISTS ${args_file})
  file(READ ${args_file} args_text)
  separate_arguments(args UNIX_COMMAND "${args_text}")
endif()
set(input "")
if("-" IN_LIST args)
  set(input INPUT_FILE ${SCRIPT})
elseif(SUBCOMMAND STREQUAL "run")
  list(APPEND args ${file})
endif()

execute_process(COMMAND ${FPDRV} ${SUBCOMMAND} ${args}
                WORKING_DIRECTORY ${dir}
                ${input}
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err
                RESULT_VARIABLE status)

set(expected_status 0)
if(EXISTS ${exit_file})
  file(STRINGS ${exit_file} expected_status LIMIT_COUNT 1)
  string(STRIP "${expected_status}" expected_status)
endif()
set(expected_out "")
if(EXISTS ${out_file})
  file(READ ${out_file} expected_out)
else()
  set(missing_out TRUE)
endif()
set(expected_err "")
if(EXISTS ${err_file})
  file(READ ${err_file} expected_err)
endif()

set(failed FALSE)
# Compares one stream with its expected file; on a mismatch keeps the actual beside it.
function(compare what actual expected expected_file suffix)
  if(NOT actual STREQUAL expected OR (what STREQUAL "stdout" AND missing_out))
    file(MAKE_DIRECTORY ${ACTUAL_DIR})
    set(actual_file ${ACTUAL_DIR}/${stem}${suffix})
    file(WRITE ${actual_file} "${actual}")
    message("${what} of ${file} differs from ${expected_file}; actual output in ${actual_file}")
    if(EXISTS ${expected_file})
      execute_process(COMMAND diff -u ${expected_file} ${actual_file})
    else()
      message("(${expected_file} does not exist; expected empty)\n${actual}")
    endif()
    set(failed TRUE PARENT_SCOPE)
  endif()
endfunction()

compare(stdout "${out}" "${expected_out}" ${out_file} .actual)
compare(stderr "${err}" "${expected_err}" ${err_file} .err.actual)
if(NOT status STREQUAL expected_status)
  message("exit status of ${file}: ${status}, expected ${expected_status}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "script test ${stem} failed")
endif()
