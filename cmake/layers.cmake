# The folder graph, stated once here: fpdrv_folder(FOLDER [TARGET target] USES folder...)
# names the folders whose headers FOLDER's files include, besides its own.
#
# A folder built as one target (TARGET) is a layer: the root CMakeLists.txt links that
# target to the targets of its uses and nothing else of ours, so each use is a link, and
# each must have an #include behind it. A folder of tests, benchmarks, fuzz targets or
# examples (no TARGET) may include from its uses; each of its executables links what it
# needs. tests/layout checks every #include of the tree against this graph.
#
# The driver's layers depend downward only; the printer and the emulator know no driver;
# only the program, and the console's own tests and fuzz target, include the console.
# The codec (code page 852, the host runtime's values) is shared by the two hosts of the
# driver, the console and the library.
#
# Script mode (cmake -P) includes this file too, so it only sets variables.

set(FPDRV_FOLDERS "")
set(FPDRV_LAYER_FOLDERS "")

macro(fpdrv_folder folder)
  cmake_parse_arguments(fpdrv_folder_arg "" "TARGET" "USES" ${ARGN})
  if(folder IN_LIST FPDRV_FOLDERS)
    message(FATAL_ERROR "cmake/layers.cmake: ${folder} is declared twice")
  endif()
  list(APPEND FPDRV_FOLDERS ${folder})
  set(fpdrv_uses_${folder} ${fpdrv_folder_arg_USES})
  list(REMOVE_DUPLICATES fpdrv_uses_${folder})
  set(fpdrv_allowed_${folder} ${folder} ${fpdrv_uses_${folder}})
  if(fpdrv_folder_arg_TARGET)
    set(fpdrv_target_${folder} ${fpdrv_folder_arg_TARGET})
    list(APPEND FPDRV_LAYER_FOLDERS ${folder})
  endif()
endmacro()

fpdrv_folder(platform TARGET fpdrv_platform)
fpdrv_folder(codec TARGET fpdrv_codec)
fpdrv_folder(driver/common TARGET fpdrv_common)
fpdrv_folder(driver/serial TARGET fpdrv_serial USES platform)
fpdrv_folder(driver/encoding TARGET fpdrv_encoding)
fpdrv_folder(driver/link TARGET fpdrv_link USES driver/common driver/serial platform)
fpdrv_folder(driver/fiscal TARGET fpdrv_fiscal USES driver/common driver/encoding driver/link)
fpdrv_folder(driver/host TARGET fpdrv_host USES driver/common driver/link driver/fiscal)
fpdrv_folder(emu TARGET fpdrv_emu USES platform)
fpdrv_folder(printer TARGET fpdrv_printer USES emu codec)
fpdrv_folder(line TARGET fpdrv_line USES emu)
fpdrv_folder(recording TARGET fpdrv_recording USES emu printer codec)
fpdrv_folder(machine TARGET fpdrv_machine USES driver/link driver/serial emu printer line recording)
fpdrv_folder(console/script TARGET fpdrv_script USES codec driver/host)
fpdrv_folder(console TARGET fpdrv_console
             USES console/script codec machine driver/host driver/link driver/common emu printer
                  recording)
fpdrv_folder(api TARGET fpdrv_api_objects
             USES codec machine driver/host driver/link driver/common emu printer recording)
# The printer's live page: an HTTP server beside the printer's real-time loop.
fpdrv_folder(web TARGET fpdrv_web USES printer line codec emu)
fpdrv_folder(tools TARGET fpdrv
             USES console console/script codec driver/host line printer emu web recording)
fpdrv_folder(tests/support TARGET fpdrv_testing
             USES platform emu driver/link driver/fiscal driver/encoding driver/host machine)

set(testing_sees tests/support machine emu printer line recording platform api codec driver/host
    driver/fiscal driver/link driver/encoding driver/serial driver/common)
fpdrv_folder(tests USES ${testing_sees})
fpdrv_folder(tests/console USES tests console console/script ${testing_sees})
fpdrv_folder(tests/scripts USES tests console console/script ${testing_sees})
fpdrv_folder(tests/web USES tests web ${testing_sees})
fpdrv_folder(bench USES ${testing_sees})
fpdrv_folder(fuzz USES console console/script ${testing_sees})
fpdrv_folder(examples USES api)

# A public header is named as its users name it: "fpdrv/..." is the library's own.
set(fpdrv_public_header_fpdrv api)

# Every folder exists and every use names a declared folder: a misspelt name stops here.
foreach(folder ${FPDRV_FOLDERS})
  if(NOT IS_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/../${folder})
    message(FATAL_ERROR "cmake/layers.cmake: there is no folder ${folder}")
  endif()
  foreach(used ${fpdrv_uses_${folder}})
    if(NOT used IN_LIST FPDRV_FOLDERS)
      message(FATAL_ERROR "cmake/layers.cmake: ${folder} uses ${used}, which is no declared folder")
    endif()
    if(used STREQUAL folder)
      message(FATAL_ERROR "cmake/layers.cmake: ${folder} names itself among its uses")
    endif()
  endforeach()
endforeach()
