# Runs argforge with --error-locations on templates with a fault of each kind, standard output
# and standard error merged in the order they are written, as a build log merges them, and reads
# the log with the problem matcher of editors and CI for GCC:
#   ^(.*?):(\d+):(\d*):?\s+(?:fatal\s+)?(warning|error):\s+(.*)$
# Every line it matches must name the template's path, line and column, and each fault must give
# one such line.
#
# cmake -DARGFORGE=... -DEMULATOR=... -DWORK_DIR=... -P error_locations_log.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# CMake's expressions have no lazy ".*?": the file name ends at the first ":" from which the rest
# of the line matches.
set(rest_pattern "^:([0-9]+):([0-9]*):?[ \t]+(fatal[ \t]+)?(warning|error):[ \t]+(.*)$")
function(match_like_gcc line out)
  set(${out} "" PARENT_SCOPE)
  string(LENGTH "${line}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${line}" ${at} -1 rest)
    if(rest MATCHES "${rest_pattern}")
      string(SUBSTRING "${line}" 0 ${at} file)
      set(${out} "${file}|${CMAKE_MATCH_1}|${CMAKE_MATCH_2}" PARENT_SCOPE)
      return()
    endif()
    math(EXPR at "${at} + 1")
  endwhile()
endfunction()

set(failures "")
set(number 0)
# Runs mode on the template text and expects the one place line:column.
function(expect_place mode line column text)
  math(EXPR number "${number} + 1")
  set(number ${number} PARENT_SCOPE)
  set(template "${WORK_DIR}/case${number}/t.in")
  file(WRITE "${template}" "${text}")
  execute_process(COMMAND ${EMULATOR} "${ARGFORGE}" ${mode} 2 "${template}" "${WORK_DIR}/case${number}/out"
                          --error-locations
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  if(NOT status EQUAL 1)
    string(APPEND failures "case ${number}: status ${status}, not 1\n")
  endif()
  string(REPLACE "\r\n" "\n" log "${log}")
  string(REPLACE ";" "," lines "${log}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(matched 0)
  foreach(log_line IN LISTS lines)
    match_like_gcc("${log_line}" found)
    if(found)
      math(EXPR matched "${matched} + 1")
      if(NOT found STREQUAL "${template}|${line}|${column}")
        string(APPEND failures "case ${number}: the matcher reads ${found} from \"${log_line}\"\n")
      endif()
    endif()
  endforeach()
  if(NOT matched EQUAL 1)
    string(APPEND failures "case ${number}: ${matched} lines that the matcher reads, not 1, in\n${log}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# iter: a token never closed (its message has no line end of its own), in the middle and on the
# last line; a bad operand, without number and out of range; a block without end marker.
expect_place(iter 4 18 "// head\n@VARARGS@\nf(@int a%%|, @);\n\tg(@x@, @y) + @$*@;\n@ENDARGS@\n")
expect_place(iter 2 3 "@VARARGS@\nh(@int a%%|, );\n@ENDARGS@")
# The note at a token that runs across a line end is no line the matcher reads.
expect_place(iter 4 6 "// head\n@VARARGS@\nf(@int a%%|, );\n\tg(@x@);\n@ENDARGS@\n")
expect_place(iter 2 1 "@VARARGS@\n@$+x@\n@ENDARGS@\n")
expect_place(iter 2 2 "@VARARGS@\n(@$*99999999999@)\n@ENDARGS@\n")
expect_place(iter 2 1 "a\n@VARARGS@\nx\n")
# family: a marker line with blanks around it, at its column 1.
expect_place(family 3 1 "@VARARGS@\nx\n @ENDARGS@\n")
# parlex: a block without end marker, the first and a later one.
expect_place(parlex 2 1 "a\n@VARARGS\nx @NUM\n")
expect_place(parlex 4 1 "@VARARGS\n@NUM\n@ENDVAR\n@VARARGS trailing words\n")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
