# Runs argforge for argforge_generate(), the test of argforge_check() and argforge_update, so that
# a build can rely on it: no partial file is ever left behind, argforge's diagnostics reach the
# log as argforge writes them, a committed file names its template relative to its own folder
# (the same bytes on every checkout), and a committed file is replaced only when it changes.
#
# cmake -DACTION=generate|check|update -DARGFORGE=<argforge> [-DEMULATOR=<command>]
#       -DMODE=iter|parlex -DCOUNT=<n> -DTEMPLATE=<absolute path> [-DLINE_DIRECTIVES=ON]
#       -DFILE=<absolute output or committed file> [-DGENERATED=<file in the build tree>]
#       -P ArgforgeRun.cmake
#
# generate  writes FILE from TEMPLATE through FILE.partial, which is renamed only on success and
#           removed on failure.
# check     generates GENERATED as the committed FILE should be and compares the two; line ends
#           (CRLF or LF) do not count, so that a checkout with either passes.
# update    generates GENERATED and, when FILE differs from it in more than line ends, replaces
#           FILE through FILE.partial; a missing folder of FILE is made.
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

# Stops with why argforge failed: its exit status, or why it could not be started.
function(stop_after_argforge status consequence)
  if(status MATCHES "^[0-9]+$")
    set(status "exit status ${status}")
  endif()
  message(FATAL_ERROR "argforge failed on ${TEMPLATE} (${status}); ${consequence}")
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

# The bytes of path as hex, each byte followed by a blank, every CR of a CRLF dropped. Each byte
# takes three characters, so a search for "0a " finds only whole bytes.
function(read_bytes_lf path out)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  string(REPLACE "0d 0a " "0a " hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The line that starts at offset start of hex, as text: a NUL, a lone CR and other control bytes
# written as escapes, so that the report shows them and is never cut short; a long line cut.
function(line_text hex start out)
  string(LENGTH "${hex}" length)
  if(start GREATER_EQUAL length)
    set(${out} "(end of file)" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${hex}" ${start} -1 rest)
  string(FIND "${rest}" "0a " end)
  set(tail "")
  if(end EQUAL -1)
    math(EXPR end "${length} - ${start}")
    set(tail " (no line end)")
  endif()
  set(shown 300)
  math(EXPR bytes "${end} / 3")
  if(bytes GREATER shown)
    math(EXPR more "${bytes} - ${shown}")
    set(tail " ... (${more} more bytes)${tail}")
    math(EXPR end "${shown} * 3")
  endif()
  string(SUBSTRING "${rest}" 0 ${end} line)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" codes "${line}")
  set(text "")
  foreach(code IN LISTS codes)
    if(code STREQUAL "00")
      string(APPEND text "\\0")
    elseif(code STREQUAL "0d")
      string(APPEND text "\\r")
    elseif(code MATCHES "^(0[0-8a-f]|1.|7f)$" AND NOT code STREQUAL "09")
      string(APPEND text "\\x${code}")
    else()
      math(EXPR value "0x${code}")
      string(ASCII ${value} character)
      string(APPEND text "${character}")
    endif()
  endforeach()
  set(${out} "${text}${tail}" PARENT_SCOPE)
endfunction()

# Sets same when FILE and GENERATED hold the same bytes but for line ends; otherwise prints where
# they first differ.
function(compare_committed report)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${FILE}" "${GENERATED}" RESULT_VARIABLE differ)
  set(same TRUE PARENT_SCOPE)
  if(NOT differ)
    return()
  endif()
  read_bytes_lf("${FILE}" committed)
  read_bytes_lf("${GENERATED}" generated)
  if(committed STREQUAL generated)
    return()
  endif()
  set(same FALSE PARENT_SCOPE)
  if(NOT report)
    return()
  endif()
  # The first byte that differs, found by halving: each step compares two prefixes.
  string(LENGTH "${committed}" committed_length)
  string(LENGTH "${generated}" generated_length)
  set(equal 0)
  math(EXPR differs "${committed_length} / 3")
  if(generated_length GREATER committed_length)
    math(EXPR differs "${generated_length} / 3")
  endif()
  while(differs GREATER equal)
    math(EXPR middle "(${equal} + ${differs} + 1) / 2")
    math(EXPR characters "${middle} * 3")
    string(SUBSTRING "${committed}" 0 ${characters} a)
    string(SUBSTRING "${generated}" 0 ${characters} b)
    if(a STREQUAL b)
      set(equal ${middle})
    else()
      math(EXPR differs "${middle} - 1")
    endif()
  endwhile()
  # The line of that byte, counted in the committed file, and its text in each file.
  math(EXPR characters "${equal} * 3")
  string(SUBSTRING "${committed}" 0 ${characters} before)
  string(REGEX MATCHALL "0a " line_ends "${before}")
  list(LENGTH line_ends line)
  math(EXPR line "${line} + 1")
  string(FIND "${before}" "0a " line_start REVERSE)
  if(line_start EQUAL -1)
    set(line_start 0)
  else()
    math(EXPR line_start "${line_start} + 3")
  endif()
  line_text("${committed}" ${line_start} committed_line)
  line_text("${generated}" ${line_start} generated_line)
  # NOTICE prints the text as it stands, where FATAL_ERROR would reflow it. The first line is in
  # the form of compilers, so that an editor opens the committed file at that line.
  message(NOTICE "${FILE}:${line}: error: differs from what argforge makes of ${TEMPLATE}\n"
    "${FILE} differs from what argforge makes of ${TEMPLATE} (${GENERATED})\n"
    "first at line ${line}:\n"
    "  committed: ${committed_line}\n"
    "  generated: ${generated_line}\n"
    "Build the target argforge_update to rewrite the committed file.")
endfunction()

if(ACTION STREQUAL "generate")
  set(partial "${FILE}.partial")
  file(MAKE_DIRECTORY "${file_dir}")
  run_argforge("${TEMPLATE}" "${partial}" "${file_dir}" FALSE)
  if(NOT status EQUAL 0)
    file(REMOVE "${partial}")
    stop_after_argforge("${status}" "${FILE} was not written")
  endif()
  file(RENAME "${partial}" "${FILE}")

elseif(ACTION STREQUAL "check")
  generate_as_committed()
  if(NOT status EQUAL 0)
    stop_after_argforge("${status}" "${FILE} was not compared")
  endif()
  if(NOT EXISTS "${FILE}")
    message(FATAL_ERROR "${FILE} does not exist; build the target argforge_update to write it")
  endif()
  compare_committed(TRUE)
  if(NOT same)
    message(FATAL_ERROR "argforge_check failed")
  endif()

elseif(ACTION STREQUAL "update")
  # The committed file's folder is made only once argforge has succeeded, so that a failure
  # leaves the source tree as it was.
  set(made_folder FALSE)
  generate_as_committed()
  if(status EQUAL 0 AND NOT IS_DIRECTORY "${file_dir}")
    file(MAKE_DIRECTORY "${file_dir}")
    set(made_folder TRUE)
    if(LINE_DIRECTIVES)
      generate_as_committed()
    endif()
  endif()
  if(NOT status EQUAL 0)
    stop_after_argforge("${status}" "${FILE} is left as it was")
  endif()
  if(EXISTS "${FILE}" AND NOT made_folder)
    compare_committed(FALSE)
    if(same)
      message(STATUS "argforge: ${FILE} is up to date")
      return()
    endif()
  endif()
  # Replaced through a file beside it, renamed only once it is whole, so that a failed copy
  # (a full disk) never leaves a committed file half written.
  set(partial "${FILE}.partial")
  file(COPY_FILE "${GENERATED}" "${partial}" RESULT copy_result)
  if(NOT copy_result EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "argforge: cannot write ${partial}: ${copy_result}")
  endif()
  file(RENAME "${partial}" "${FILE}" RESULT rename_result)
  if(NOT rename_result EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "argforge: cannot replace ${FILE}: ${rename_result}")
  endif()
  message(STATUS "argforge: ${FILE} rewritten")

else()
  message(FATAL_ERROR "ArgforgeRun.cmake: ACTION must be generate, check or update, not '${ACTION}'")
endif()
