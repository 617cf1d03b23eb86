# Runs argforge for argforge_generate(), the test of argforge_check() and argforge_update, so that
# a build can rely on it: no partial file is ever left behind, argforge's diagnostics reach the
# log as argforge writes them, a committed file names its template relative to its own folder
# (the same bytes on every checkout), and a committed file is replaced only when it changes.
#
# cmake -DACTION=generate|check|update -DARGFORGE=<argforge> [-DEMULATOR=<command>]
#       -DMODE=iter|parlex|family -DCOUNT=<n> -DTEMPLATE=<absolute path> [-DLINE_DIRECTIVES=ON]
#       -DFILE=<absolute output or committed file> [-DGENERATED=<file in the build tree>]
#       [-DSTATUS_FILE=<file in the build tree>] -P ArgforgeRun.cmake
#
# generate  writes FILE from TEMPLATE through FILE.partial, which is renamed only on success;
#           on failure both are removed.
# check     has argforge --check compare what it makes with the committed FILE; line ends (CRLF
#           or LF) do not count, so that a checkout with either passes.
# update    when argforge --check finds FILE different or missing, generates GENERATED and
#           replaces FILE through FILE.partial; a missing folder of FILE is made.
# A failure ends with a line of its own and status 0 (see below); STATUS_FILE, when given, is
# written only on success.
cmake_minimum_required(VERSION 3.25)

set(options --error-locations)
if(LINE_DIRECTIVES)
  list(APPEND options --line-directives)
endif()
cmake_path(GET FILE PARENT_PATH file_dir)

# Runs argforge on TEMPLATE into output, from folder; sets status. A quiet run keeps argforge's
# words back; any other lets them through, both streams in the order argforge writes them.
function(run_argforge template output folder quiet)
  set(quiet_options "")
  if(quiet)
    set(quiet_options OUTPUT_QUIET ERROR_QUIET)
  endif()
  execute_process(COMMAND ${EMULATOR} "${ARGFORGE}" ${MODE} ${COUNT} "${template}" "${output}" ${options}
    WORKING_DIRECTORY "${folder}" RESULT_VARIABLE result ${quiet_options})
  set(status "${result}" PARENT_SCOPE)
endfunction()

# Sets failure to why argforge failed, its exit status or why it could not be started, and what
# follows for the file.
function(failure_after_argforge status consequence)
  if(status MATCHES "^[0-9]+$")
    set(status "exit status ${status}")
  endif()
  set(failure "argforge failed on ${TEMPLATE} (${status}); ${consequence}" PARENT_SCOPE)
endfunction()

# Generates GENERATED as FILE should be. With "#line" directives the template is named relative
# to FILE's folder, so that they hold no path of this machine; that needs the folder to exist.
# Should argforge fail, it runs again with the absolute path, which is what a diagnostic must
# name for an editor to open it. Sets status.
function(generate_as_committed)
  cmake_path(GET GENERATED PARENT_PATH generated_dir)
  file(MAKE_DIRECTORY "${generated_dir}")
  set(relative "")
  if(LINE_DIRECTIVES AND IS_DIRECTORY "${file_dir}")
    cmake_path(RELATIVE_PATH TEMPLATE BASE_DIRECTORY "${file_dir}" OUTPUT_VARIABLE relative)
    run_argforge("${relative}" "${GENERATED}" "${file_dir}" TRUE)
    if(status EQUAL 0)
      set(status 0 PARENT_SCOPE)
      return()
    endif()
  endif()
  run_argforge("${TEMPLATE}" "${GENERATED}" "${generated_dir}" FALSE)
  if(relative AND status EQUAL 0)
    # The absolute path works where the relative one does not (a folder that is a link):
    # the output would name this machine's path.
    message(NOTICE "argforge: error: ${TEMPLATE} cannot be reached as ${relative} from ${file_dir}")
    set(status 1)
  endif()
  set(status "${status}" PARENT_SCOPE)
endfunction()

# Runs argforge --check on TEMPLATE against FILE: from FILE's folder with the template named
# relative to it when there are "#line" directives, as generate_as_committed() makes them. Sets
# status, and report to what argforge printed, both streams in the order it wrote them.
function(check_as_committed)
  set(template "${TEMPLATE}")
  cmake_path(GET GENERATED PARENT_PATH folder)
  file(MAKE_DIRECTORY "${folder}")
  if(LINE_DIRECTIVES AND IS_DIRECTORY "${file_dir}")
    cmake_path(RELATIVE_PATH TEMPLATE BASE_DIRECTORY "${file_dir}" OUTPUT_VARIABLE template)
    set(folder "${file_dir}")
  endif()
  execute_process(COMMAND ${EMULATOR} "${ARGFORGE}" ${MODE} ${COUNT} "${template}" "${FILE}" ${options} --check
    WORKING_DIRECTORY "${folder}" RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
  string(REGEX REPLACE "\n$" "" report "${report}")
  set(status "${result}" PARENT_SCOPE)
  set(report "${report}" PARENT_SCOPE)
endfunction()

# Each action sets failure to the one line that ends a failed step, after argforge's own words.
# The step then ends without an error of CMake's, which would add a place in this file and a
# call stack: a second location in the log beside argforge's. Instead the command's next step,
# which finds no FILE (generate) or no STATUS_FILE (update), fails the build, and a check's test
# fails on the line.
function(generate_action)
  set(partial "${FILE}.partial")
  file(MAKE_DIRECTORY "${file_dir}")
  run_argforge("${TEMPLATE}" "${partial}" "${file_dir}" FALSE)
  if(NOT status EQUAL 0)
    file(REMOVE "${partial}" "${FILE}")
    failure_after_argforge("${status}" "${FILE} was not written")
    set(failure "${failure}" PARENT_SCOPE)
    return()
  endif()
  file(RENAME "${partial}" "${FILE}")
endfunction()

# A failed check says why: argforge's report and what to do, or argforge's diagnostic of the
# template, which a run that writes shows with the template's absolute path.
function(check_action)
  check_as_committed()
  if(status EQUAL 0)
    return()
  endif()
  generate_as_committed()
  if(NOT status EQUAL 0)
    failure_after_argforge("${status}" "${FILE} was not compared")
  elseif(EXISTS "${FILE}")
    message(NOTICE "${report}")
    set(failure "Build the target argforge_update to rewrite the committed file.")
  else()
    message(NOTICE "${report}")
    set(failure "Build the target argforge_update to write the committed file.")
  endif()
  set(failure "${failure}" PARENT_SCOPE)
endfunction()

function(update_action)
  # An up-to-date file keeps its time stamp, and a check needs one run of argforge.
  if(IS_DIRECTORY "${file_dir}" AND EXISTS "${FILE}")
    check_as_committed()
    if(status EQUAL 0)
      message(STATUS "argforge: ${FILE} is up to date")
      return()
    endif()
  endif()
  # The committed file's folder is made only once argforge has succeeded, so that a failure
  # leaves the source tree as it was.
  generate_as_committed()
  if(status EQUAL 0 AND NOT IS_DIRECTORY "${file_dir}")
    file(MAKE_DIRECTORY "${file_dir}")
    if(LINE_DIRECTIVES)
      generate_as_committed()
    endif()
  endif()
  if(NOT status EQUAL 0)
    failure_after_argforge("${status}" "${FILE} is left as it was")
    set(failure "${failure}" PARENT_SCOPE)
    return()
  endif()
  set(written "rewritten")
  if(NOT EXISTS "${FILE}")
    set(written "written")
  endif()
  # Replaced through a file beside it, renamed only once it is whole, so that a failed copy
  # (a full disk) never leaves a committed file half written.
  set(partial "${FILE}.partial")
  file(COPY_FILE "${GENERATED}" "${partial}" RESULT copy_result)
  if(NOT copy_result EQUAL 0)
    file(REMOVE "${partial}")
    set(failure "argforge: cannot write ${partial}: ${copy_result}" PARENT_SCOPE)
    return()
  endif()
  file(RENAME "${partial}" "${FILE}" RESULT rename_result)
  if(NOT rename_result EQUAL 0)
    file(REMOVE "${partial}")
    set(failure "argforge: cannot replace ${FILE}: ${rename_result}" PARENT_SCOPE)
    return()
  endif()
  message(STATUS "argforge: ${FILE} ${written}")
endfunction()

if(STATUS_FILE)
  file(REMOVE "${STATUS_FILE}")
endif()
set(failure "")
if(ACTION STREQUAL "generate")
  generate_action()
elseif(ACTION STREQUAL "check")
  check_action()
elseif(ACTION STREQUAL "update")
  update_action()
else()
  message(FATAL_ERROR "ArgforgeRun.cmake: ACTION must be generate, check or update, not '${ACTION}'")
endif()
if(failure)
  message(NOTICE "${failure}")
elseif(STATUS_FILE)
  file(TOUCH "${STATUS_FILE}")
endif()
