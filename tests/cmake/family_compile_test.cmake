# Generates the headers of tests/family with the family mode for N = 3, compiles the program
# that uses them with each of g++ and clang++ under -Wall -Wextra -Werror, and runs it; with
# LINE_DIRECTIVES the headers carry "#line" directives.
#
# cmake -DARGFORGE=... -DSOURCE_DIR=... -DWORK_DIR=... [-DLINE_DIRECTIVES=ON] -P family_compile_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(options "")
if(LINE_DIRECTIVES)
  set(options --line-directives)
endif()
foreach(header describe record apply sum)
  execute_process(COMMAND "${ARGFORGE}" family 3 "${SOURCE_DIR}/${header}.h.in" "${WORK_DIR}/${header}.h" ${options}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "argforge family failed on ${header}.h.in (${status}):\n${out}${err}")
  endif()
endforeach()

set(compiled 0)
foreach(compiler g++ clang++)
  find_program(path_${compiler} ${compiler})
  if(NOT path_${compiler})
    continue()
  endif()
  set(program "${WORK_DIR}/use-${compiler}")
  execute_process(COMMAND "${path_${compiler}}" -std=c++20 -Wall -Wextra -Werror -I "${WORK_DIR}"
                          "${SOURCE_DIR}/main.cpp" -o "${program}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${compiler} cannot compile the generated headers:\n${out}${err}")
  endif()
  execute_process(COMMAND "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the program built by ${compiler} found ${status} wrong results")
  endif()
  math(EXPR compiled "${compiled} + 1")
endforeach()
if(compiled EQUAL 0)
  message(FATAL_ERROR "neither g++ nor clang++ was found")
endif()
