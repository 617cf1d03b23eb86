# Builds small projects that use argforge_generate() against the argforge package in
# ARGFORGE_DIR, in WORK_DIR, and checks what a user of the function relies on: the output is
# generated, regenerated when the template changes, a broken template fails the build with
# argforge's message and its place, on a line of its own, every time until it is mended and
# leaves no partial file behind, wrong arguments stop the configure, TARGET adds the output to
# a target, the compiler reports an error in generated code at the template's line, and a
# project for a 32-bit target finds the package. argforge_check_test.cmake tests argforge_check().
cmake_minimum_required(VERSION 3.25)

set(project_dir ${WORK_DIR}/project)
set(build_dir ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${project_dir})
include(${CMAKE_CURRENT_LIST_DIR}/script_helpers.cmake)

function(write_project arguments)
  file(WRITE ${project_dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(generate_test NONE)
find_package(argforge REQUIRED)
argforge_generate(${arguments})
add_custom_target(generated ALL DEPENDS \${CMAKE_CURRENT_BINARY_DIR}/deep/dir/out.h)
")
endfunction()

function(expect_output expected)
  file(READ ${build_dir}/deep/dir/out.h actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "out.h holds\n${actual}\ninstead of\n${expected}")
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
# The message on standard output ends its line, so the diagnostic starts its own for an IDE.
expect_in_output("No ending @\n${project_dir}/t.in:2:3: error:" "build of a broken template")
# One error location for the fault: the step ends with a line of its own, without a place in
# the module and a call stack from CMake, and no stale output stays for the next build to use.
expect_in_output("argforge failed on ${project_dir}/t.in (exit status 1); ${build_dir}/deep/dir/out.h was not written"
                 "build of a broken template")
foreach(text "CMake Error" "Call Stack")
  string(FIND "${output}" "${text}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "build of a broken template: '${text}' in\n${output}")
  endif()
endforeach()
if(EXISTS ${build_dir}/deep/dir/out.h)
  message(FATAL_ERROR "a failed build left the output of the template before")
endif()
run(FALSE "second build of a broken template" ${build})
expect_in_output("No ending @" "second build of a broken template")
file(GLOB leftovers ${build_dir}/deep/dir/*.partial)
if(leftovers)
  message(FATAL_ERROR "a failed build left ${leftovers}")
endif()

# Mended, it builds again.
file(WRITE ${project_dir}/t.in "@VARARGS@\nk(@$@);\n@ENDARGS@")
run(TRUE "build after the mend" ${build})
expect_output("k(0);\nk(1);\nk(2);\n")

# The family mode is a MODE of its own.
file(WRITE ${project_dir}/t.in "@VARARGS 1..N@\nm(@[0..i-1]T%%|, @) /* @?i==1:one|many@ */;\n@ENDARGS@")
write_project("deep/dir/out.h TEMPLATE t.in MODE family COUNT 2")
run(TRUE "configure for the family mode" ${configure})
run(TRUE "build in the family mode" ${build})
expect_output("m(T0) /* one */;\nm(T0, T1) /* many */;\n")

# Wrong arguments stop the configure step with a clear message.
foreach(case
    "deep/dir/out.h MODE iter COUNT 2|TEMPLATE <template> is required"
    "deep/dir/out.h TEMPLATE t.in MODE copy COUNT 2|MODE must be iter, parlex or family, not 'copy'"
    "deep/dir/out.h TEMPLATE t.in MODE parlex COUNT two|COUNT must be a whole number, not 'two'"
    "deep/dir/out.h TEMPLATE t.in MODE parlex|COUNT must be a whole number, not ''"
    "deep/dir/out.h TEMPLATE t.in MODE iter COUNT 2 TARGET nothing|TARGET 'nothing' is no target")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 arguments)
  list(GET case 1 message)
  write_project("${arguments}")
  file(REMOVE_RECURSE ${build_dir})
  run(FALSE "configure with ${arguments}" ${configure})
  # CMake reflows its messages: line ends and indents count as one blank.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  expect_in_output("${message}" "configure with ${arguments}")
endforeach()
# A path with a ';' would be split into two paths: the configure step stops and names it.
foreach(path IN ITEMS template output)
  if(path STREQUAL "template")
    write_project("deep/dir/out.h TEMPLATE \"t;u.in\" MODE iter COUNT 2")
    set(message "the template \"${project_dir}/t;u.in\" holds a ';'")
  else()
    write_project("\"deep/dir/o;ut.h\" TEMPLATE t.in MODE iter COUNT 2")
    set(message "the output \"${build_dir}/deep/dir/o;ut.h\" holds a ';'")
  endif()
  file(REMOVE_RECURSE ${build_dir})
  run(FALSE "configure with a ';' in the ${path}" ${configure})
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  expect_in_output("${message}" "configure with a ';' in the ${path}")
endforeach()

# TARGET adds the output to the target's sources and its folder to the include directories:
# the program finds the header, which is generated before it is compiled. With LINE_DIRECTIVES
# a header that starts with a byte order mark and holds macros with continued lines and raw
# string literals around line-changing tokens compiles as it does without them, and the
# compiler reports a failing static_assert behind such a macro at the template's line.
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
function(write_compiled_project count)
  file(WRITE ${compile_dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(compile_test CXX)
find_package(argforge REQUIRED)
add_executable(constructs constructs.cpp)
argforge_generate(generated/constructs.h TEMPLATE constructs.h.in MODE iter COUNT 3 LINE_DIRECTIVES TARGET constructs)
add_executable(main main.cpp)
argforge_generate(generated/checks.h TEMPLATE checks.h.in MODE iter COUNT ${count} LINE_DIRECTIVES TARGET main)
")
endfunction()
write_compiled_project(1)
set(compile_configure ${CMAKE_COMMAND} -S ${compile_dir} -B ${compile_dir}/build -Dargforge_DIR=${ARGFORGE_DIR})
if(TOOLCHAIN)
  list(APPEND compile_configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR})
endif()
run(TRUE "configure of the compiled project" ${compile_configure})
run(TRUE "build with TARGET of headers with a byte order mark, continued macros and raw strings"
    ${CMAKE_COMMAND} --build ${compile_dir}/build)
write_compiled_project(3)
run(FALSE "build with a failing static_assert" ${CMAKE_COMMAND} --build ${compile_dir}/build --target main)
if(NOT output MATCHES "${compile_dir}/checks.h.in(:7:|\\(7\\))")
  message(FATAL_ERROR "the compiler did not name the template's line 7:\n${output}")
endif()

# A generator runs on the host whatever the target: a project for a 32-bit target finds the
# package and runs an argforge built for the host as it is, not through the target's emulator
# (here one that does not exist). A compiler for such a target sets CMAKE_SIZEOF_VOID_P to 4,
# which is all that the version file can see of it.
set(small_dir ${WORK_DIR}/thirty_two_bit)
file(WRITE ${small_dir}/t.in "@VARARGS@\n@$@\n@ENDARGS@\n")
file(WRITE ${small_dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(thirty_two_bit NONE)
set(CMAKE_SIZEOF_VOID_P 4)
find_package(argforge 1 REQUIRED)
argforge_generate(out.h TEMPLATE t.in MODE iter COUNT 1)
add_custom_target(generated ALL DEPENDS \${CMAKE_CURRENT_BINARY_DIR}/out.h)
")
set(small_configure ${CMAKE_COMMAND} -S ${small_dir} -B ${small_dir}/build -Dargforge_DIR=${ARGFORGE_DIR})
if(EMULATOR)
  list(APPEND small_configure -DCMAKE_SYSTEM_NAME=${TARGET_SYSTEM} -DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR})
else()
  list(APPEND small_configure -DCMAKE_SYSTEM_NAME=${CMAKE_HOST_SYSTEM_NAME}
       -DCMAKE_CROSSCOMPILING_EMULATOR=${small_dir}/no-such-emulator)
endif()
run(TRUE "configure for a 32-bit target" ${small_configure})
run(TRUE "build for a 32-bit target" ${CMAKE_COMMAND} --build ${small_dir}/build)
file(READ ${small_dir}/build/out.h small_output)
if(NOT small_output STREQUAL "0\n1\n\n")
  message(FATAL_ERROR "the build for a 32-bit target wrote\n${small_output}")
endif()

# An argforge built for another system runs through the build's emulator, whose words reach it
# as words: here a script that notes its first argument and runs the rest.
if(NOT EMULATOR AND CMAKE_HOST_UNIX)
  set(foreign_dir ${WORK_DIR}/foreign)
  file(WRITE ${foreign_dir}/t.in "@VARARGS@\n@$@\n@ENDARGS@\n")
  file(WRITE ${foreign_dir}/emulator "#!/bin/sh\necho \"$1\" >\"$(dirname \"$0\")/emulated\"\nshift\nexec \"$@\"\n")
  file(CHMOD ${foreign_dir}/emulator PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE ${foreign_dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(foreign NONE)
find_package(argforge 1 REQUIRED)
set(ARGFORGE_SYSTEM_NAME Foreign)
set(CMAKE_CROSSCOMPILING_EMULATOR \"\${CMAKE_CURRENT_SOURCE_DIR}/emulator\" \"one word\")
argforge_generate(out.h TEMPLATE t.in MODE iter COUNT 1)
add_custom_target(generated ALL DEPENDS \${CMAKE_CURRENT_BINARY_DIR}/out.h)
")
  run(TRUE "configure with a foreign argforge"
      ${CMAKE_COMMAND} -S ${foreign_dir} -B ${foreign_dir}/build -Dargforge_DIR=${ARGFORGE_DIR}
      -DCMAKE_SYSTEM_NAME=${CMAKE_HOST_SYSTEM_NAME})
  run(TRUE "build with a foreign argforge" ${CMAKE_COMMAND} --build ${foreign_dir}/build)
  file(READ ${foreign_dir}/build/out.h foreign_output)
  file(READ ${foreign_dir}/emulated emulated)
  if(NOT foreign_output STREQUAL "0\n1\n\n" OR NOT emulated STREQUAL "one word\n")
    message(FATAL_ERROR "through the emulator argforge wrote\n${foreign_output}\nand the emulator got '${emulated}'")
  endif()
endif()
