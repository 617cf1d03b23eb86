# Runs the golden cases named in CASES twice, as written (iter) and with the mode word family,
# and checks that both runs give the same status, standard output and error, and files: an iter
# template that uses none of family's own forms is written by family as iter writes it.
#
# cmake -DARGFORGE=... -DEMULATOR=... -DFIXTURES=... -DWORK_DIR=... -DCASES=a;b -P family_as_iter.cmake
cmake_minimum_required(VERSION 3.25)

# Everything a run leaves: status, both streams and each file's bytes as hex.
function(run_case case mode out)
  set(work "${WORK_DIR}/${case}/${mode}")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  if(IS_DIRECTORY "${FIXTURES}/${case}/before")
    file(COPY "${FIXTURES}/${case}/before/" DESTINATION "${work}")
  endif()
  file(READ "${FIXTURES}/${case}/args" args)
  string(STRIP "${args}" args)
  separate_arguments(args UNIX_COMMAND "${args}")
  list(REMOVE_AT args 0)
  execute_process(COMMAND ${EMULATOR} "${ARGFORGE}" ${mode} ${args} WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(result "status ${status}\nstdout ${stdout}\nstderr ${stderr}\n")
  file(GLOB files LIST_DIRECTORIES false RELATIVE "${work}" "${work}/*")
  list(SORT files)
  foreach(path IN LISTS files)
    file(READ "${work}/${path}" bytes HEX)
    string(APPEND result "${path}: ${bytes}\n")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(case IN LISTS CASES)
  run_case(${case} iter as_iter)
  run_case(${case} family as_family)
  if(NOT as_iter STREQUAL as_family)
    string(APPEND failures "${case}:\n--- iter\n${as_iter}--- family\n${as_family}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "family differs from iter:\n${failures}")
endif()
