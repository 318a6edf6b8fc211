# Debian packages of the project, built by CPack from the install components:
#   libfpdrv0      the shared library (runtime)
#   libfpdrv-dev   the header, the static library, the CMake package, fpdrv.pc (dev)
#   fpdrv          the program, its manual page, bash completion, example scripts (program)
#   python3-fpdrv  the Python module (python)
# `make package` configures a build for the prefix /usr and runs cpack there; dependencies
# on the system's libraries come from dpkg-shlibdeps.

set(package_docs share/doc)
set(fpdrv_packages runtime libfpdrv0 dev libfpdrv-dev program fpdrv python python3-fpdrv)

# A manual page and the changelog (of a native package: changelog.gz) go compressed, as Debian keeps them (gzip -n: no name or
# time inside, so the same build gives the same bytes).
set(generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${generated}/changelog
     "fpdrv (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Packages of fpdrv ${PROJECT_VERSION}.\n\n"
     " -- fpdrv developers <fpdrv@example.org>  ${changelog_date}\n")
add_custom_command(OUTPUT ${generated}/fpdrv.1.gz ${generated}/changelog.gz
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/fpdrv.1 > ${generated}/fpdrv.1.gz
                   COMMAND gzip -9n -c ${generated}/changelog > ${generated}/changelog.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/docs/fpdrv.1 ${generated}/changelog
                   VERBATIM)
add_custom_target(fpdrv_package_docs ALL
                  DEPENDS ${generated}/fpdrv.1.gz ${generated}/changelog.gz)

install(FILES ${generated}/fpdrv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/docs/fpdrv.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME fpdrv
        COMPONENT program)
file(GLOB example_scripts ${PROJECT_SOURCE_DIR}/examples/*.prg)
install(FILES ${example_scripts} DESTINATION ${package_docs}/fpdrv/examples COMPONENT program)
# Every package carries its copyright and changelog.
list(LENGTH fpdrv_packages count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR name_index "${index} + 1")
  list(GET fpdrv_packages ${index} component)
  list(GET fpdrv_packages ${name_index} package)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${generated}/changelog.gz
          DESTINATION ${package_docs}/${package} COMPONENT ${component})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fpdrv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "fpdrv developers <fpdrv@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev program python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The shared library announces itself (shlibs), and dpkg runs ldconfig once for all the
# packages it installs (a trigger) rather than a maintainer script for each.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
file(WRITE ${generated}/control/triggers "activate-noawait ldconfig\n")
file(WRITE ${generated}/control/postinst "#!/bin/sh\nset -e\n")
file(WRITE ${generated}/control/postrm "#!/bin/sh\nset -e\n")
file(CHMOD ${generated}/control/postinst ${generated}/control/postrm
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${generated}/control/triggers
    ${generated}/control/postinst ${generated}/control/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(exact "(= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libfpdrv0 ${exact}, libserialport-dev")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libfpdrv0 ${exact}, python3:any")
# A description: its summary line, then lines of at most 80 characters.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "driver for FP-600 fiscal printers - shared library
libfpdrv gives point-of-sale programs the driver of FP-600 fiscal receipt
printers: its 86 host functions on a printer at a serial device, or on a
virtual printer in virtual time for tests.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "driver for FP-600 fiscal printers - development files
The C header, the static library, the CMake package (find_package(fpdrv)) and
the pkg-config file of libfpdrv.")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "console of the FP-600 fiscal printer driver, with a virtual printer
fpdrv runs scripts of the driver's host functions against an emulated PC and a
virtual FP-600 printer, or against a real printer; it also serves the virtual
printer on a pseudo-terminal and taps a line between a computer and a printer.")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "driver for FP-600 fiscal printers - Python 3 module
The fpdrv module calls the driver's host functions through libfpdrv, with their
documentation, and drives the virtual printer's faults for tests.")
include(CPack)
