# Runs the built argforge on one case folder under fixtures/ and compares what it did with
# the folder's expectations:
#   args      the command line after the program name, in shell syntax
#   before/   the files in the working folder before the run (absent: an empty folder)
#   after/    every file expected in the working folder afterwards (absent: same as before/)
#   stdout    the exact standard output (absent: nothing)
#   stderr    the exact standard error (absent: nothing)
#   status    the exit status (absent: 0)
# argforge is started through EMULATOR when there is one. With CRLF_MESSAGES, standard output and error are expected in the text mode of
# Windows: each line end of the expected messages as a carriage return and a line feed.
#
# cmake -DARGFORGE=... -DEMULATOR=... -DCASE_DIR=... -DWORK_DIR=... [-DCRLF_MESSAGES=ON] -P golden_case.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    string(APPEND failures "${what}:\n  got      ${actual}\n  expected ${expected}\n")
  endif()
endmacro()

# The bytes of a file as hex, one byte to an element of a list, so that any byte compares.
function(read_bytes path out)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1;" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Every path below root, each with its bytes, a symbolic link's target, or "directory".
function(snapshot root out)
  set(entries "")
  if(IS_DIRECTORY "${root}")
    file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
    list(SORT paths)
    foreach(path IN LISTS paths)
      if(IS_SYMLINK "${root}/${path}")
        file(READ_SYMLINK "${root}/${path}" target)
        list(APPEND entries "${path} -> ${target}")
      elseif(IS_DIRECTORY "${root}/${path}")
        list(APPEND entries "${path}/")
      else()
        read_bytes("${root}/${path}" bytes)
        string(REPLACE ";" " " bytes "${bytes}")
        list(APPEND entries "${path}: ${bytes}")
      endif()
    endforeach()
  endif()
  string(REPLACE ";" "\n  " entries "${entries}")
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

set(work "${WORK_DIR}/work")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${work}")
if(IS_DIRECTORY "${CASE_DIR}/before")
  file(COPY "${CASE_DIR}/before/" DESTINATION "${work}")
endif()

file(READ "${CASE_DIR}/args" args)
string(STRIP "${args}" args)
separate_arguments(args UNIX_COMMAND "${args}")
execute_process(COMMAND ${EMULATOR} "${ARGFORGE}" ${args}
  WORKING_DIRECTORY "${work}"
  OUTPUT_FILE "${WORK_DIR}/stdout" ERROR_FILE "${WORK_DIR}/stderr"
  RESULT_VARIABLE status)

set(expected_status 0)
if(EXISTS "${CASE_DIR}/status")
  file(READ "${CASE_DIR}/status" expected_status)
  string(STRIP "${expected_status}" expected_status)
endif()
expect("status" "${status}" "${expected_status}")

foreach(stream stdout stderr)
  set(expected "")
  if(EXISTS "${CASE_DIR}/${stream}")
    read_bytes("${CASE_DIR}/${stream}" expected)
    if(CRLF_MESSAGES)
      list(TRANSFORM expected REPLACE "^0a$" "0d;0a")
    endif()
  endif()
  read_bytes("${WORK_DIR}/${stream}" actual)
  expect("${stream}" "${actual}" "${expected}")
endforeach()

set(after "${CASE_DIR}/after")
if(NOT IS_DIRECTORY "${after}")
  set(after "${CASE_DIR}/before")
endif()
snapshot("${work}" actual_files)
snapshot("${after}" expected_files)
expect("files afterwards" "\n  ${actual_files}" "\n  ${expected_files}")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
