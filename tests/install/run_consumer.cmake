# Installs BUILD_DIR into WORK_DIR/prefix and builds and runs the consumer programs of
# CONSUMER against it, and imports the installed Python module. Inputs: BUILD_DIR,
# WORK_DIR, CONSUMER, C_COMPILER, PYTHON.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What is installed where; and no internal archive beside the library.
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(expected bin/fpdrv include/fpdrv/fpdrv.h)
  if(NOT expected IN_LIST installed)
    message(FATAL_ERROR "${expected} is not installed; installed:\n${installed}")
  endif()
endforeach()
foreach(pattern "/libfpdrv\\.so\\.0$" "/libfpdrv\\.a$" "/cmake/fpdrv/fpdrvConfig\\.cmake$"
        "/cmake/fpdrv/fpdrvConfigVersion\\.cmake$" "/pkgconfig/fpdrv\\.pc$"
        "/fpdrv/__init__\\.py$")
  set(matches ${installed})
  list(FILTER matches INCLUDE REGEX "${pattern}")
  if(NOT matches)
    message(FATAL_ERROR "nothing installed matches ${pattern}; installed:\n${installed}")
  endif()
endforeach()
set(internal ${installed})
list(FILTER internal INCLUDE REGEX "libfpdrv_[a-z_]+\\.(a|so)")
if(internal)
  message(FATAL_ERROR "internal libraries installed: ${internal}")
endif()

# find_package(fpdrv) from a separate project, shared and static.
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK_DIR}/cmake-build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
foreach(program consumer consumer_static)
  run(${WORK_DIR}/cmake-build/${program})
  if(NOT output MATCHES "^consumer ok 09:30")
    message(FATAL_ERROR "${program} printed: ${output}")
  endif()
endforeach()

# Without libserialport's development files (no libserialport.pc where pkg-config looks)
# the shared library is still found and linked, by CMake and by pkg-config.
set(no_serialport_env PKG_CONFIG_LIBDIR=${WORK_DIR}/no-pkgconfig PKG_CONFIG_PATH=)
file(MAKE_DIRECTORY ${WORK_DIR}/no-pkgconfig)
run(${CMAKE_COMMAND} -E env ${no_serialport_env} ${CMAKE_COMMAND} -S ${CONSUMER}
    -B ${WORK_DIR}/cmake-shared-only -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCONSUMER_STATIC=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-shared-only)
run(${WORK_DIR}/cmake-shared-only/consumer)
if(NOT output MATCHES "^consumer ok 09:30")
  message(FATAL_ERROR "the program built without libserialport's files printed: ${output}")
endif()

# A one-file program built with pkg-config's flags.
file(GLOB_RECURSE pc_files ${prefix}/fpdrv.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
# libserialport is required as a package (its own .pc file), found where the system's are.
run(pkg-config --variable pc_path pkg-config)
string(STRIP "${output}" system_pc_path)
set(pc_env PKG_CONFIG_LIBDIR=${pc_dir}:${system_pc_path} PKG_CONFIG_PATH=)
run(${CMAKE_COMMAND} -E env ${pc_env} pkg-config --print-requires-private fpdrv)
if(NOT output MATCHES "^libserialport")
  message(FATAL_ERROR "fpdrv.pc does not require libserialport privately: ${output}")
endif()
run(${CMAKE_COMMAND} -E env ${pc_env} pkg-config --static --libs fpdrv)
if(NOT output MATCHES "-lserialport")
  message(FATAL_ERROR "pkg-config --static --libs fpdrv does not name libserialport: ${output}")
endif()
run(${CMAKE_COMMAND} -E env ${pc_env} pkg-config --cflags --libs fpdrv)
string(STRIP "${output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Werror ${CONSUMER}/consumer.c ${flags}
    -o ${WORK_DIR}/pc_consumer)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)
# From a prefix other than /usr the program finds the library by its run path alone.
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/pc_consumer)
if(NOT output MATCHES "^consumer ok 09:30")
  message(FATAL_ERROR "the pkg-config program printed: ${output}")
endif()

# The installed Python module finds the installed library by itself; it lies where
# Debian's Python looks under /usr/local (lib/python3.X/dist-packages), the same folder
# under this prefix.
file(GLOB_RECURSE modules ${prefix}/__init__.py)
list(GET modules 0 module)
get_filename_component(package_dir ${module} DIRECTORY)
get_filename_component(python_dir ${package_dir} DIRECTORY)
run(${PYTHON} -c "print([p for p in __import__('sys').path if p.startswith('/usr/local/')][0])")
string(STRIP "${output}" local_python_dir)
string(REPLACE "/usr/local/" "${prefix}/" expected_python_dir "${local_python_dir}")
if(NOT python_dir STREQUAL expected_python_dir)
  message(FATAL_ERROR "the Python module went to ${python_dir}, not ${expected_python_dir}, "
                      "where Python looks under /usr/local")
endif()
run(${CMAKE_COMMAND} -E env --unset=FPDRV_LIBRARY PYTHONPATH=${python_dir} ${PYTHON}
    ${CMAKE_CURRENT_LIST_DIR}/use_module.py)
if(NOT output MATCHES "^python 0 \\(0, 9, 30\\)")
  message(FATAL_ERROR "the installed Python module printed: ${output}")
endif()
message(STATUS "installed, found and used: ${output}")
