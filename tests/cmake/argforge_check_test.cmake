# Builds small projects that use argforge_check() against the argforge package in ARGFORGE_DIR,
# in WORK_DIR, and checks what a project that commits generated files relies on: the check
# passes on a fresh file and fails on a stale one with a report an IDE can open, whatever the
# line ends or bytes of the files; argforge's own diagnostic reaches the log unchanged;
# argforge_update rewrites a file only when it changes, makes a missing folder and leaves the
# source tree as it was when it fails; with "#line" directives the committed file holds no path
# of the machine, so that another checkout passes the check; any two paths configure, and a
# path CMake cannot pass is refused.
#
# cmake -DARGFORGE_DIR=... -DWORK_DIR=... [-DEMULATOR=... -DTARGET_SYSTEM=...] -P argforge_check_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/script_helpers.cmake)

# For a message of CMake's own, which it reflows: line ends and indents count as one blank.
function(expect_in_reflowed_output text what)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  expect_in_output("${text}" "${what}")
endfunction()

# One error location per fault: after argforge's words the step ends with a line of its own,
# without a place in the module and a call stack from CMake.
function(expect_one_error_location what)
  foreach(text "CMake Error" "Call Stack")
    string(FIND "${output}" "${text}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${what}: '${text}' in\n${output}")
    endif()
  endforeach()
endfunction()

function(expect_file path expected what)
  file(READ "${path}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: ${path} holds\n${actual}\ninstead of\n${expected}")
  endif()
endfunction()

# A project in WORK_DIR/name with the given lines after find_package(argforge), built in
# WORK_DIR/name-build, outside the source tree; sets configure, test and update.
function(write_project name lines)
  file(WRITE ${WORK_DIR}/${name}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(check_test NONE)
enable_testing()
find_package(argforge REQUIRED)
${lines}
")
  use_project(${name})
  set(configure ${configure} PARENT_SCOPE)
  set(test ${test} PARENT_SCOPE)
  set(update ${update} PARENT_SCOPE)
endfunction()

# Sets configure, test and update for the project in WORK_DIR/name.
function(use_project name)
  set(dir ${WORK_DIR}/${name})
  set(configure ${CMAKE_COMMAND} -S ${dir} -B ${dir}-build -Dargforge_DIR=${ARGFORGE_DIR})
  if(EMULATOR)
    list(APPEND configure -DCMAKE_SYSTEM_NAME=${TARGET_SYSTEM} -DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR})
  endif()
  set(configure ${configure} PARENT_SCOPE)
  set(test ${CMAKE_CTEST_COMMAND} --test-dir ${dir}-build --output-on-failure PARENT_SCOPE)
  set(update ${CMAKE_COMMAND} --build ${dir}-build --target argforge_update PARENT_SCOPE)
endfunction()

# Every path below root with the hash of its bytes, so that two trees compare as strings.
function(snapshot root out)
  file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  list(SORT paths)
  set(entries "")
  foreach(path IN LISTS paths)
    if(IS_DIRECTORY "${root}/${path}")
      list(APPEND entries "${path}/")
    else()
      file(SHA256 "${root}/${path}" hash)
      list(APPEND entries "${path} ${hash}")
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# argforge_check passes on a fresh committed file, fails once the template changes, naming
# both files and the first line that differs, and passes again after argforge_update.
set(check_dir ${WORK_DIR}/check)
file(MAKE_DIRECTORY ${check_dir})
file(WRITE ${check_dir}/c.in "// calls\n@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@")
file(WRITE ${check_dir}/committed.h "// calls\nf();\nf(int a1);\nf(int a1, int a2);\n")
write_project(check "argforge_check(committed.h TEMPLATE c.in MODE iter COUNT 2)")
run(TRUE "configure of the checked project" ${configure})
run(TRUE "check of a fresh committed file" ${test})
file(WRITE ${check_dir}/c.in "// calls\n@VARARGS@\ng(@int a%%|, @);\n@ENDARGS@")
run(FALSE "check after the template changed" ${test})
expect_in_output("${check_dir}/committed.h:2: error: differs from what argforge makes of ${check_dir}/c.in\n"
                 "  committed: f();\n  generated: g();\nBuild the target argforge_update to rewrite the committed file.\n"
                 "check after the template changed")
expect_one_error_location("check after the template changed")
run(TRUE "argforge_update" ${update})
expect_in_output("argforge: ${check_dir}/committed.h rewritten" "argforge_update")
expect_file(${check_dir}/committed.h "// calls\ng();\ng(int a1);\ng(int a1, int a2);\n" "argforge_update")
run(TRUE "check after argforge_update" ${test})

# An update that changes nothing keeps the file and its time stamp: nothing that includes it
# is built again.
file(TIMESTAMP ${check_dir}/committed.h stamp "%Y-%m-%d %H:%M:%S.%f" UTC)
run(TRUE "argforge_update without a change" ${update})
file(TIMESTAMP ${check_dir}/committed.h kept_stamp "%Y-%m-%d %H:%M:%S.%f" UTC)
if(NOT kept_stamp STREQUAL stamp)
  message(FATAL_ERROR "argforge_update without a change rewrote the committed file (${stamp}, then ${kept_stamp})")
endif()

# A broken template fails the check with argforge's own diagnostic, caret in place, and fails
# the update, which leaves the source tree exactly as it was.
file(WRITE ${check_dir}/c.in "@VARARGS@\ng(@int a%%|, );\n@ENDARGS@")
run(FALSE "check of a broken template" ${test})
expect_in_output("${check_dir}/c.in:2:3: error: this \"@\" is never closed\ng(@int a%%|, );\n  ^\n"
                 "check of a broken template")
expect_one_error_location("check of a broken template")
snapshot(${check_dir} before_update)
run(FALSE "argforge_update of a broken template" ${update})
expect_in_output("${check_dir}/c.in:2:3: error: this \"@\" is never closed\ng(@int a%%|, );\n  ^\n"
                 "argforge_update of a broken template")
expect_in_output("argforge failed on ${check_dir}/c.in (exit status 1); ${check_dir}/committed.h is left as it was"
                 "argforge_update of a broken template")
expect_one_error_location("argforge_update of a broken template")
snapshot(${check_dir} after_update)
if(NOT after_update STREQUAL before_update)
  message(FATAL_ERROR "a failed argforge_update changed the source tree from\n${before_update}\nto\n${after_update}")
endif()
expect_file(${check_dir}/committed.h "// calls\ng();\ng(int a1);\ng(int a1, int a2);\n" "a failed argforge_update")

# argforge leaves what it wrote before the fault; when that is the committed file to the byte,
# only argforge's status tells the check that the template is broken.
file(WRITE ${check_dir}/c.in "// calls\ng();\ng(int a1);\ng(int a1, int a2);\n@VARARGS@\ng(@int a%%|, );\n@ENDARGS@")
run(FALSE "check of a broken template whose partial output is the committed file" ${test})
expect_in_output("argforge failed on ${check_dir}/c.in (exit status 1); ${check_dir}/committed.h was not compared"
                 "check of a broken template whose partial output is the committed file")
# Else the case above would fail on a difference and prove nothing about the status.
expect_file(${check_dir}-build/argforge/committed_h/check/committed.h "// calls\ng();\ng(int a1);\ng(int a1, int a2);\n"
            "partial output of the broken template")

# The report names the first line that really differs, whatever the line ends (CRLF, LF, or
# both in one file) and bytes (a NUL, a lone CR) of the two files; line ends alone make no
# difference. Each case: whether the template has CRLF line ends, the committed file, and the
# report ("" when the check passes).
set(differences_dir ${WORK_DIR}/differences)
write_project(differences "argforge_check(committed.h TEMPLATE t.in MODE iter COUNT 2)")
run(TRUE "configure of the project with differences" ${configure})
set(lf_output "// calls\nf();\nf(int a1);\nf(int a1, int a2);\n\n")
string(REPLACE "\n" "\r\n" crlf_output "${lf_output}")
set(number 0)
function(expect_report crlf_template committed report)
  math(EXPR number "${number} + 1")
  set(number ${number} PARENT_SCOPE)
  set(template "// calls\n@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@\n")
  if(crlf_template)
    string(REPLACE "\n" "\r\n" template "${template}")
  endif()
  file(WRITE ${differences_dir}/t.in "${template}")
  if(committed STREQUAL "zero byte")
    file(COPY_FILE ${DATA_DIR}/committed_with_zero_byte.h ${differences_dir}/committed.h)
  else()
    file(WRITE ${differences_dir}/committed.h "${committed}")
  endif()
  if(report STREQUAL "")
    run(TRUE "difference case ${number}" ${test})
  else()
    run(FALSE "difference case ${number}" ${test})
    expect_in_output("${differences_dir}/committed.h:${report}\nBuild the target argforge_update to rewrite the committed file."
                     "difference case ${number}")
  endif()
endfunction()
expect_report(FALSE "${crlf_output}" "")  # a checkout with CRLF line ends
expect_report(TRUE "${crlf_output}" "")  # both CRLF: argforge adds a bare LF after the last line
expect_report(TRUE "${lf_output}" "")
expect_report(FALSE "zero byte" "3: error: differs from what argforge makes of ${differences_dir}/t.in
  committed: f(int\\0 a1);
  generated: f(int a1);")
string(REPLACE "int a1);" "long a1);" crlf_changed "${crlf_output}")
expect_report(FALSE "${crlf_changed}" "3: error: differs from what argforge makes of ${differences_dir}/t.in
  committed: f(long a1);
  generated: f(int a1);")
expect_report(TRUE "// calls\r\nf();\r\r\nf(int a1);\r\n" "2: error: differs from what argforge makes of ${differences_dir}/t.in
  committed: f();\\r
  generated: f();")
expect_report(FALSE "// calls\nf();\n" "3: error: differs from what argforge makes of ${differences_dir}/t.in
  committed: (end of file)
  generated: f(int a1);")
expect_report(FALSE "${lf_output}extra" "6: error: differs from what argforge makes of ${differences_dir}/t.in
  committed: extra (no line end)
  generated: (end of file)")

# With "#line" directives the template is named relative to the committed file's folder: the
# file argforge_update writes in one checkout passes the check in another, in another folder.
# The committed file's folder does not exist before the update, which makes it.
set(first ${WORK_DIR}/first-checkout)
set(second ${WORK_DIR}/second-checkout)
foreach(dir IN ITEMS ${first} ${second})
  cmake_path(GET dir FILENAME checkout)
  file(WRITE ${dir}/templates/api.h.in "// api\n@VARARGS@\nstatic_assert(@$@ >= 0);\n@ENDARGS@\n")
  write_project(${checkout}
    "argforge_check(include/api.h TEMPLATE templates/api.h.in MODE iter COUNT 1 LINE_DIRECTIVES)")
  run(TRUE "configure of the ${checkout}" ${configure})
endforeach()
use_project(first-checkout)
run(FALSE "check before the committed file's folder exists" ${test})
expect_in_output("Nothing to compare: file \"${first}/include/api.h\" does not exist.\n"
                 "check before the committed file's folder exists")
expect_in_output("Build the target argforge_update to write the committed file." "check before the committed file's folder exists")
run(TRUE "argforge_update into a folder that does not exist" ${update})
expect_in_output("argforge: ${first}/include/api.h written" "argforge_update into a folder that does not exist")
expect_file(${first}/include/api.h "#line 1 \"../templates/api.h.in\"\n// api\n#line 3 \"../templates/api.h.in\"\nstatic_assert(0 >= 0);\n#line 3 \"../templates/api.h.in\"\nstatic_assert(1 >= 0);\n#line 5 \"../templates/api.h.in\"\n\n"
            "argforge_update with LINE_DIRECTIVES")
file(COPY ${first}/include DESTINATION ${second})
use_project(second-checkout)
run(TRUE "check of the file from the first checkout in the second" ${test})

# Any two paths configure, though their target names would be the same letters; the update
# writes each.
set(names_dir ${WORK_DIR}/names)
file(WRITE ${names_dir}/t.in "@VARARGS@\n@$@\n@ENDARGS@\n")
write_project(names "argforge_check(inc/a-b.h TEMPLATE t.in MODE iter COUNT 1)
argforge_check(inc/a_b.h TEMPLATE t.in MODE iter COUNT 2)")
run(TRUE "configure of two paths with the same letters" ${configure})
run(TRUE "argforge_update of two paths with the same letters" ${update})
expect_file(${names_dir}/inc/a-b.h "0\n1\n\n" "argforge_update of inc/a-b.h")
expect_file(${names_dir}/inc/a_b.h "0\n1\n2\n\n" "argforge_update of inc/a_b.h")
run(TRUE "check of two paths with the same letters" ${test})

# A path with a ';' would be split into two: configure stops and names it.
foreach(case
    "argforge_check(\"x;y.h\" TEMPLATE t.in MODE iter COUNT 1)|the committed file \"${names_dir}/x;y.h\" holds a ';'"
    "argforge_check(x.h TEMPLATE \"t;u.in\" MODE iter COUNT 1)|the template \"${names_dir}/t;u.in\" holds a ';'"
    "argforge_check(x.h TEMPLATE t.in MODE iter COUNT 1)\nargforge_check(x.h TEMPLATE t.in MODE iter COUNT 2)|x.h): this file is checked already")
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} lines)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 message)
  write_project(names "${lines}")
  file(REMOVE_RECURSE ${names_dir}-build)
  run(FALSE "configure with ${lines}" ${configure})
  expect_in_reflowed_output("${message}" "configure with ${lines}")
endforeach()
