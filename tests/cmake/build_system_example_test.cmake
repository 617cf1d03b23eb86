# Builds examples/make with GNU Make or examples/meson with Meson against the built argforge, in
# WORK_DIR: the headers are generated, the program compiles and passes its checks, and the check
# of the committed functors.h passes; with Make the check of a stale copy fails with argforge's
# report and leaves the copy as it was. Without Meson (or the Ninja it builds with) the Meson
# example is skipped with a line that says so.
#
# cmake -DSYSTEM=make|meson -DARGFORGE=... -DEXAMPLES=... -DWORK_DIR=... -P build_system_example_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
include(${CMAKE_CURRENT_LIST_DIR}/script_helpers.cmake)

set(build "${WORK_DIR}/build")
if(SYSTEM STREQUAL "make")
  find_program(MAKE NAMES gmake make REQUIRED)
  set(make "${MAKE}" -f "${EXAMPLES}/make/Makefile" "BUILD=${build}" "ARGFORGE=${ARGFORGE}")
  run(TRUE "make" ${make})
  run(TRUE "the program" "${build}/consumer")
  expect_in_output("all 27 checks passed" "the program")
  run(TRUE "make check" ${make} check)
  # The check of the example can fail: a copy that is not what the template makes.
  file(READ "${EXAMPLES}/functors.h" committed)
  string(REPLACE "arity = 3;" "arity = 4;" stale "${committed}")
  file(WRITE "${WORK_DIR}/stale.h" "${stale}")
  run(FALSE "make check of a stale copy" ${make} check "COMMITTED=${WORK_DIR}/stale.h")
  expect_in_output("${WORK_DIR}/stale.h:" "make check of a stale copy")
  expect_in_output(": error: differs from what argforge makes of ${EXAMPLES}/functors.h.in\n"
                   "make check of a stale copy")
  file(READ "${WORK_DIR}/stale.h" after)
  if(NOT after STREQUAL stale)
    message(FATAL_ERROR "make check changed the file it checked")
  endif()
elseif(SYSTEM STREQUAL "meson")
  find_program(MESON meson)
  find_program(NINJA NAMES ninja ninja-build)
  if(NOT MESON OR NOT NINJA)
    message(NOTICE "SKIPPED: the Meson example needs Meson and Ninja, which are not installed "
                   "(Debian: apt-get install meson ninja-build)")
    return()
  endif()
  run(TRUE "meson setup" "${MESON}" setup "${build}" "${EXAMPLES}/meson" "-Dargforge=${ARGFORGE}")
  run(TRUE "meson compile" "${MESON}" compile -C "${build}")
  run(TRUE "meson test" "${MESON}" test -C "${build}" --print-errorlogs)
  expect_in_output("consumer" "meson test")
  expect_in_output("functors.h is what argforge makes" "meson test")
  expect_in_output("Ok:                 2" "meson test")
else()
  message(FATAL_ERROR "SYSTEM must be make or meson, not '${SYSTEM}'")
endif()
