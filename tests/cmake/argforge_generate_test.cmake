# Builds small projects that use argforge_generate() and argforge_check() against the argforge
# package in ARGFORGE_DIR, in WORK_DIR, and checks what a user of the functions relies on: the
# output is generated, regenerated when the template changes, a broken template fails the build
# with argforge's message and its place every time until it is mended, wrong arguments stop the
# configure, the compiler reports an error in generated code at the template's line, and a
# committed output is checked against its template and rewritten by argforge_update.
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
expect_in_output("${project_dir}/t.in:2:3: error: this \"@\" is never closed\nh(@int a%%|, );\n  ^\n"
                 "build of a broken template")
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

# With LINE_DIRECTIVES a header that starts with a byte order mark and holds macros with
# continued lines and raw string literals around line-changing tokens compiles as it does
# without them, and the compiler reports a failing static_assert behind such a macro at the
# template's line.
set(compile_dir ${WORK_DIR}/compile)
file(MAKE_DIRECTORY ${compile_dir})
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${compile_dir}/constructs.h.in "${byte_order_mark}// Saved by an editor that starts a file with a byte order mark.
#define LIST(X) \\
@VARARGS@
  X(@$@) \\
@ENDARGS@
  X(9)
@VARARGS@
#define DECLARE@$@(name) \\
  inline int name(@int a%%|, \\
                  @) \\
  { return @$@; }
DECLARE@$@(f@$@)
constexpr char text@$@[] = R\"(args:@ a%%|
@
end)\";
static_assert(sizeof(text@$@) == (@$@ == 0 ? 10 : 4 * @$@ + 9), \"the raw string holds what the template says\");
@ENDARGS@
#define ADD_ONE(n) +1
static_assert(0 LIST(ADD_ONE) == 5, \"LIST holds the counts 0 to 3 and 9\");
")
file(WRITE ${compile_dir}/constructs.cpp "#include \"constructs.h\"\nint main() { return f0(); }\n")
file(WRITE ${compile_dir}/checks.h.in "${byte_order_mark}// Counts other than 2.
@VARARGS@
#define SUM@$@(f) \\
  f(@a%%|, \\
    @) \\
  + 0
static_assert(@$@ != 2, \"count two\");
@ENDARGS@
")
file(WRITE ${compile_dir}/main.cpp "#include \"checks.h\"\nint main() {}\n")
file(WRITE ${compile_dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(compile_test CXX)
find_package(argforge REQUIRED)
argforge_generate(constructs.h TEMPLATE constructs.h.in MODE iter COUNT 3 LINE_DIRECTIVES)
add_executable(constructs constructs.cpp \${CMAKE_CURRENT_BINARY_DIR}/constructs.h)
target_include_directories(constructs PRIVATE \${CMAKE_CURRENT_BINARY_DIR})
argforge_generate(checks.h TEMPLATE checks.h.in MODE iter COUNT 3 LINE_DIRECTIVES)
add_executable(main main.cpp \${CMAKE_CURRENT_BINARY_DIR}/checks.h)
target_include_directories(main PRIVATE \${CMAKE_CURRENT_BINARY_DIR})
")
set(compile_configure ${CMAKE_COMMAND} -S ${compile_dir} -B ${compile_dir}/build -Dargforge_DIR=${ARGFORGE_DIR})
if(TOOLCHAIN)
  list(APPEND compile_configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR})
endif()
run(TRUE "configure of the compiled project" ${compile_configure})
run(TRUE "build of a header with a byte order mark, continued macros and raw strings"
    ${CMAKE_COMMAND} --build ${compile_dir}/build --target constructs)
run(FALSE "build with a failing static_assert" ${CMAKE_COMMAND} --build ${compile_dir}/build --target main)
if(NOT output MATCHES "${compile_dir}/checks.h.in(:7:|\\(7\\))")
  message(FATAL_ERROR "the compiler did not name the template's line 7:\n${output}")
endif()

# argforge_check passes on a fresh committed file, fails once the template changes, naming
# both files and the first line that differs, and passes again after argforge_update.
set(check_dir ${WORK_DIR}/check)
file(MAKE_DIRECTORY ${check_dir})
file(WRITE ${check_dir}/c.in "// calls\n@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@")
file(WRITE ${check_dir}/committed.h "// calls\nf();\nf(int a1);\nf(int a1, int a2);\n")
file(WRITE ${check_dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(check_test NONE)
enable_testing()
find_package(argforge REQUIRED)
argforge_check(committed.h TEMPLATE c.in MODE iter COUNT 2)
")
set(check_configure ${CMAKE_COMMAND} -S ${check_dir} -B ${check_dir}/build -Dargforge_DIR=${ARGFORGE_DIR})
if(EMULATOR)
  list(APPEND check_configure -DCMAKE_SYSTEM_NAME=${TARGET_SYSTEM} -DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR})
endif()
set(check_test ${CMAKE_CTEST_COMMAND} --test-dir ${check_dir}/build --output-on-failure)
run(TRUE "configure of the checked project" ${check_configure})
run(TRUE "check of a fresh committed file" ${check_test})
file(WRITE ${check_dir}/c.in "// calls\n@VARARGS@\ng(@int a%%|, @);\n@ENDARGS@")
run(FALSE "check after the template changed" ${check_test})
expect_in_output("${check_dir}/committed.h differs from what argforge makes of ${check_dir}/c.in"
                 "check after the template changed")
expect_in_output("first at line 2:\n  committed: f();\n  generated: g();" "check after the template changed")
run(TRUE "argforge_update" ${CMAKE_COMMAND} --build ${check_dir}/build --target argforge_update)
file(READ ${check_dir}/committed.h updated)
if(NOT updated STREQUAL "// calls\ng();\ng(int a1);\ng(int a1, int a2);\n")
  message(FATAL_ERROR "argforge_update wrote\n${updated}")
endif()
run(TRUE "check after argforge_update" ${check_test})
# A broken template fails the update and leaves the committed file as it was.
file(WRITE ${check_dir}/c.in "@VARARGS@\ng(@int a%%|, );\n@ENDARGS@")
run(FALSE "argforge_update of a broken template" ${CMAKE_COMMAND} --build ${check_dir}/build --target argforge_update)
file(READ ${check_dir}/committed.h kept)
if(NOT kept STREQUAL updated)
  message(FATAL_ERROR "a failed argforge_update changed the committed file to\n${kept}")
endif()
