# argforge_generate(<output> TEMPLATE <template> MODE iter|parlex|family COUNT <n> [LINE_DIRECTIVES]
#                   [TARGET <target>])
#
# Adds a custom command that writes <output> from <template> with argforge. A relative
# <output> is taken in the current binary directory, a relative <template> in the current
# source directory. The command runs again when the template or argforge changes. argforge
# writes to a temporary file beside the output, which is renamed only on success and removed on
# failure, so a failing template fails every build until it is mended and leaves nothing
# behind. A failure names its place in the template as compilers do (file:line:column), so that
# an IDE can open it; LINE_DIRECTIVES puts "#line" directives in the output, so that the compiler
# reports errors in generated code at the template's lines. TARGET adds the output to the
# sources of <target>, a target of the same directory, and its folder to the target's include
# directories.
#
# argforge_check(<committed file> TEMPLATE <template> MODE iter|parlex|family COUNT <n> [LINE_DIRECTIVES])
#
# For a generated file that is committed with the sources: adds a CTest test in which argforge
# --check compares what the template makes with the committed file, and adds its rewriting to
# the target argforge_update. A relative <committed file> is taken in the current source directory.
# argforge runs from the committed file's folder with the template named relative to it, so
# that "#line" directives hold no path of the machine and every checkout makes the same bytes.
#
# No path may hold a ';', which CMake takes for a list separator: such a path stops the configure
# step with a message that names it.

# Stops the configure step for a path that CMake would split into two at its ';'.
function(_argforge_refuse_list_separator function what path)
  string(FIND "${path}" ";" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${function}: the ${what} \"${path}\" holds a ';', which CMake takes for a "
                        "list separator in commands and dependencies; rename it")
  endif()
endfunction()

# Checks the arguments of both functions; sets ARG_* in the caller, the absolute template and
# the arguments of ArgforgeRun.cmake but the action and the files.
macro(_argforge_parse_arguments function output)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "LINE_DIRECTIVES" "TEMPLATE;MODE;COUNT;TARGET" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${function}: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_TEMPLATE)
    message(FATAL_ERROR "${function}(${output}): TEMPLATE <template> is required")
  endif()
  if(NOT ARG_MODE MATCHES "^(iter|parlex|family)$")
    message(FATAL_ERROR "${function}(${output}): MODE must be iter, parlex or family, not '${ARG_MODE}'")
  endif()
  if(NOT ARG_COUNT MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "${function}(${output}): COUNT must be a whole number, not '${ARG_COUNT}'")
  endif()
  if(NOT TARGET argforge::argforge)
    message(FATAL_ERROR "${function}: the target argforge::argforge is not defined")
  endif()
  set(template "${ARG_TEMPLATE}")
  cmake_path(ABSOLUTE_PATH template BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  _argforge_refuse_list_separator(${function} "template" "${template}")
  # A cross build runs argforge through the build's emulator when it is built for the target
  # system: built in the same project, or installed from a build for that system. One built for
  # the host runs as it is.
  set(emulator "")
  get_target_property(imported argforge::argforge IMPORTED)
  if(CMAKE_CROSSCOMPILING AND (NOT imported OR NOT ARGFORGE_SYSTEM_NAME STREQUAL CMAKE_HOST_SYSTEM_NAME
                               OR NOT ARGFORGE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR))
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set(line_directives OFF)
  if(ARG_LINE_DIRECTIVES)
    set(line_directives ON)
  endif()
  # The emulator, a list itself, is passed quoted in each call: as an element of this list it
  # would be split into its words.
  set(run_arguments "-DARGFORGE=$<TARGET_FILE:argforge::argforge>"
      -DMODE=${ARG_MODE} -DCOUNT=${ARG_COUNT} "-DTEMPLATE=${template}" -DLINE_DIRECTIVES=${line_directives})
  # Beside this file, in the source tree, the build tree and where it is installed alike.
  set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ArgforgeRun.cmake")
endmacro()

function(argforge_generate output)
  _argforge_parse_arguments(argforge_generate "${output}")
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  _argforge_refuse_list_separator(argforge_generate "output" "${output}")
  cmake_path(GET output PARENT_PATH output_dir)
  cmake_path(GET output FILENAME output_name)
  if(ARG_TARGET)
    if(NOT TARGET ${ARG_TARGET})
      message(FATAL_ERROR "argforge_generate(${output_name}): TARGET '${ARG_TARGET}' is no target; "
                          "define it before this call")
    endif()
    # Only a target of the directory that adds the custom command gets its rule.
    get_target_property(target_dir ${ARG_TARGET} SOURCE_DIR)
    get_target_property(target_type ${ARG_TARGET} TYPE)
    if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR OR target_type STREQUAL "INTERFACE_LIBRARY"
       OR target_type STREQUAL "UTILITY")
      message(FATAL_ERROR "argforge_generate(${output_name}): TARGET '${ARG_TARGET}' must be an executable "
                          "or a library with sources, defined in this directory (${CMAKE_CURRENT_SOURCE_DIR})")
    endif()
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DACTION=generate ${run_arguments} "-DEMULATOR=${emulator}" "-DFILE=${output}" -P "${run_script}"
    # Fails, and says nothing more, where a failed run has removed the output.
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${output}" "${output}"
    DEPENDS "${template}" argforge::argforge "${run_script}"
    COMMENT "argforge ${ARG_MODE} ${ARG_COUNT}: generating ${output_name}"
    VERBATIM)
  if(ARG_TARGET)
    target_sources(${ARG_TARGET} PRIVATE "${output}")
    target_include_directories(${ARG_TARGET} PRIVATE "${output_dir}")
  endif()
endfunction()

function(argforge_check committed)
  _argforge_parse_arguments(argforge_check "${committed}")
  if(ARG_TARGET)
    message(FATAL_ERROR "argforge_check(${committed}): TARGET is for argforge_generate()")
  endif()
  cmake_path(ABSOLUTE_PATH committed BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  _argforge_refuse_list_separator(argforge_check "committed file" "${committed}")
  get_property(checked GLOBAL PROPERTY _ARGFORGE_CHECKED_FILES)
  if("${committed}" IN_LIST checked)
    message(FATAL_ERROR "argforge_check(${committed}): this file is checked already")
  endif()
  set_property(GLOBAL APPEND PROPERTY _ARGFORGE_CHECKED_FILES "${committed}")
  cmake_path(RELATIVE_PATH committed BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE name)
  cmake_path(GET committed FILENAME file_name)

  # Target names are made of the path's letters and digits; two paths that give the same
  # (inc/a-b.h and inc/a_b.h) are told apart by a hash of the path.
  string(MAKE_C_IDENTIFIER "${name}" id)
  if(TARGET argforge_update_${id})
    string(SHA1 hash "${committed}")
    string(SUBSTRING "${hash}" 0 10 hash)
    string(APPEND id "_${hash}")
  endif()
  set(work "${CMAKE_CURRENT_BINARY_DIR}/argforge/${id}")

  add_test(NAME "argforge_check/${name}"
    COMMAND "${CMAKE_COMMAND}" -DACTION=check ${run_arguments} "-DEMULATOR=${emulator}" "-DFILE=${committed}"
            "-DGENERATED=${work}/check/${file_name}" -P "${run_script}")
  # The script ends a failed check with one of these lines, and status 0.
  set_tests_properties("argforge_check/${name}" PROPERTIES
    FAIL_REGULAR_EXPRESSION "Build the target argforge_update to;was not compared")

  if(NOT TARGET argforge_update)
    add_custom_target(argforge_update)
  endif()
  add_custom_target(argforge_update_${id}
    COMMAND "${CMAKE_COMMAND}" -DACTION=update ${run_arguments} "-DEMULATOR=${emulator}" "-DFILE=${committed}"
            "-DGENERATED=${work}/update/${file_name}" "-DSTATUS_FILE=${work}/update/done" -P "${run_script}"
    # Fails, and says nothing more, where a failed update has left no status file.
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${work}/update/done" "${work}/update/done"
    COMMENT "argforge ${ARG_MODE} ${ARG_COUNT}: updating ${name}"
    VERBATIM)
  add_dependencies(argforge_update argforge_update_${id})
endfunction()
