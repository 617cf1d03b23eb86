# The test that argforge_check() adds: generates a file from its template and compares it with
# the committed one; on a difference it names both files and the first line that differs.
#
# cmake -DCOMMAND=<argforge mode count template> -DOPTIONS=... -DTEMPLATE=... -DCOMMITTED=...
#       -DGENERATED=... -P ArgforgeCheck.cmake
cmake_minimum_required(VERSION 3.25)

cmake_path(GET GENERATED PARENT_PATH generated_dir)
file(MAKE_DIRECTORY "${generated_dir}")
execute_process(COMMAND ${COMMAND} "${GENERATED}" ${OPTIONS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "argforge failed on ${TEMPLATE}:\n${output}")
endif()
if(NOT EXISTS "${COMMITTED}")
  message(FATAL_ERROR "${COMMITTED} does not exist; build the target argforge_update to write it")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${COMMITTED}" "${GENERATED}" RESULT_VARIABLE differ)
if(NOT differ)
  return()
endif()

# The first byte that differs, found by halving: each step compares two prefixes.
file(READ "${COMMITTED}" committed)
file(READ "${GENERATED}" generated)
string(LENGTH "${committed}" committed_length)
string(LENGTH "${generated}" generated_length)
set(same 0)
set(differs ${committed_length})
if(generated_length GREATER committed_length)
  set(differs ${generated_length})
endif()
while(differs GREATER same)
  math(EXPR middle "(${same} + ${differs} + 1) / 2")
  string(SUBSTRING "${committed}" 0 ${middle} a)
  string(SUBSTRING "${generated}" 0 ${middle} b)
  if(a STREQUAL b)
    set(same ${middle})
  else()
    math(EXPR differs "${middle} - 1")
  endif()
endwhile()

# The line of that byte, and its text in each file.
string(SUBSTRING "${committed}" 0 ${same} before)
string(REGEX REPLACE "[^\n]" "" line_ends "${before}")
string(LENGTH "${line_ends}" line)
math(EXPR line "${line} + 1")
string(FIND "${before}" "\n" line_start REVERSE)
math(EXPR line_start "${line_start} + 1")
foreach(file committed generated)
  string(SUBSTRING "${${file}}" ${line_start} -1 rest)
  string(FIND "${rest}" "\n" line_end)
  string(SUBSTRING "${rest}" 0 ${line_end} ${file}_line)
endforeach()
# NOTICE prints the text as it stands, where FATAL_ERROR would reflow it.
message(NOTICE "${COMMITTED} differs from what argforge makes of ${TEMPLATE} (${GENERATED})\n"
  "first at line ${line}:\n"
  "  committed: ${committed_line}\n"
  "  generated: ${generated_line}\n"
  "Build the target argforge_update to rewrite the committed file.")
message(FATAL_ERROR "argforge_check failed")
