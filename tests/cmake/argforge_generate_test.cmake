# Builds a small project that uses argforge_generate() against the argforge package in
# ARGFORGE_DIR, in WORK_DIR, and checks what a user of the function relies on: the output is
# generated, regenerated when the template changes, a broken template fails the build with
# argforge's message every time until it is mended, and wrong arguments stop the configure.
cmake_minimum_required(VERSION 3.25)

set(project_dir ${WORK_DIR}/project)
set(build_dir ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${project_dir})

function(write_project arguments)
  file(WRITE ${project_dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(generate_test NONE)
find_package(argforge REQUIRED)
argforge_generate(${arguments})
add_custom_target(generated ALL DEPENDS \${CMAKE_CURRENT_BINARY_DIR}/deep/dir/out.h)
")
endfunction()

function(run expect_success what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_success AND NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  elseif(NOT expect_success AND result EQUAL 0)
    message(FATAL_ERROR "${what} passed, but should have failed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect_output expected)
  file(READ ${build_dir}/deep/dir/out.h actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "out.h holds\n${actual}\ninstead of\n${expected}")
  endif()
endfunction()

function(expect_in_output text what)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: '${text}' not in\n${output}")
  endif()
endfunction()

set(configure ${CMAKE_COMMAND} -S ${project_dir} -B ${build_dir} -Dargforge_DIR=${ARGFORGE_DIR})
# An argforge built for another system runs through its emulator, as in a cross build.
if(EMULATOR)
  list(APPEND configure -DCMAKE_SYSTEM_NAME=${TARGET_SYSTEM} -DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR})
endif()
set(build ${CMAKE_COMMAND} --build ${build_dir})

# Generates into a directory that does not exist yet.
file(WRITE ${project_dir}/t.in "@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@")
write_project("deep/dir/out.h TEMPLATE t.in MODE iter COUNT 2")
run(TRUE "configure" ${configure})
run(TRUE "first build" ${build})
expect_in_output("argforge iter 2: generating out.h" "first build")
expect_output("f();\nf(int a1);\nf(int a1, int a2);\n")

# A changed template is generated again.
file(WRITE ${project_dir}/t.in "@VARARGS@\ng(@int a%%|, @);\n@ENDARGS@")
run(TRUE "build after a change" ${build})
expect_output("g();\ng(int a1);\ng(int a1, int a2);\n")

# A broken template fails the build with argforge's message, and again on the next build.
file(WRITE ${project_dir}/t.in "@VARARGS@\nh(@int a%%|, );\n@ENDARGS@")
run(FALSE "build of a broken template" ${build})
expect_in_output("No ending @" "build of a broken template")
run(FALSE "second build of a broken template" ${build})
expect_in_output("No ending @" "second build of a broken template")

# Mended, it builds again.
file(WRITE ${project_dir}/t.in "@VARARGS@\nk(@$@);\n@ENDARGS@")
run(TRUE "build after the mend" ${build})
expect_output("k(0);\nk(1);\nk(2);\n")

# Wrong arguments stop the configure step with a clear message.
foreach(case
    "deep/dir/out.h MODE iter COUNT 2|TEMPLATE <template> is required"
    "deep/dir/out.h TEMPLATE t.in MODE copy COUNT 2|MODE must be iter or parlex, not 'copy'"
    "deep/dir/out.h TEMPLATE t.in MODE parlex COUNT two|COUNT must be a whole number, not 'two'"
    "deep/dir/out.h TEMPLATE t.in MODE parlex|COUNT must be a whole number, not ''")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 arguments)
  list(GET case 1 message)
  write_project("${arguments}")
  file(REMOVE_RECURSE ${build_dir})
  run(FALSE "configure with ${arguments}" ${configure})
  expect_in_output("${message}" "configure with ${arguments}")
endforeach()
