# On a machine without GoogleTest, the README's first command (build and print the example)
# gets past the configure step, and the configure step of the test workflow stops and says how
# to install it. Each configures the project in a folder of its own below WORK_DIR, with
# GoogleTest hidden.
#
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P without_googletest_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

file(STRINGS "${SOURCE_DIR}/README.md" commands REGEX "^    cmake --preset [a-z]+ && cmake --build --preset [a-z]+ --target example$")
list(LENGTH commands found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "the README shows ${found} commands that build the example, not 1: ${commands}")
endif()
string(REGEX MATCH "--preset ([a-z]+)" preset "${commands}")
set(preset ${CMAKE_MATCH_1})

# A preset's configure step run in its own folder, GoogleTest hidden; sets status and output.
function(configure preset)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${preset} -B "${WORK_DIR}/${preset}"
                          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
  set(status "${result}" PARENT_SCOPE)
  string(REGEX REPLACE "[ \n]+" " " log "${log}")
  set(output "${log}" PARENT_SCOPE)
endfunction()

configure(${preset})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the README's first command (preset ${preset}) stops at configure without GoogleTest:\n${output}")
endif()

configure(default)
if(status EQUAL 0)
  message(FATAL_ERROR "the test workflow's configure step passed without GoogleTest")
endif()
string(FIND "${output}" "The tests need GoogleTest, which was not found. Install it (Debian and Ubuntu: apt-get install libgtest-dev" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the test workflow's configure step does not say how to install GoogleTest:\n${output}")
endif()
