# Run at install: writes fpdrv.pc from FPDRV_PC_TEMPLATE (set by the install code before
# this script) into the pkg-config folder under the install prefix. A program linked with
# its flags from a prefix other than /usr finds the library at run time by its run path
# (the loader would not look there otherwise).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(run_path "")
else()
  set(run_path "-Wl,-rpath,\${libdir} ")
endif()
file(READ "${FPDRV_PC_TEMPLATE}" text)
string(REPLACE "@FPDRV_PC_RUN_PATH@" "${run_path}" text "${text}")
get_filename_component(written "${FPDRV_PC_TEMPLATE}" DIRECTORY)
file(WRITE "${written}/pc-install/fpdrv.pc" "${text}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${FPDRV_PC_DIR}" TYPE FILE
     FILES "${written}/pc-install/fpdrv.pc")
