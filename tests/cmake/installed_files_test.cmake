# Installs the build into a prefix below WORK_DIR and checks that the manual names only what is
# installed: every path its SEE ALSO section names is there.
#
# cmake -DBUILD_DIR=... -DMANUAL=... -DWORK_DIR=... -P installed_files_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

file(READ "${MANUAL}" manual)
string(FIND "${manual}" ".SH \"SEE ALSO\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${MANUAL} has no SEE ALSO section")
endif()
string(SUBSTRING "${manual}" ${at} -1 see_also)
# Paths below an installation prefix, as given or below /usr for the Debian package.
string(REGEX MATCHALL "(/usr/)?(share|bin|lib)/[A-Za-z0-9_./-]*[A-Za-z0-9_]" paths "${see_also}")
if(NOT paths)
  message(FATAL_ERROR "the SEE ALSO section of ${MANUAL} names no installed file:\n${see_also}")
endif()
foreach(path IN LISTS paths)
  string(REGEX REPLACE "^/usr/" "" path "${path}")
  if(NOT EXISTS "${prefix}/${path}")
    message(FATAL_ERROR "the manual names ${path}, which is not installed (${prefix})")
  endif()
endforeach()
