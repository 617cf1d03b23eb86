# argforge_generate(<output> TEMPLATE <template> MODE iter|parlex COUNT <n> [LINE_DIRECTIVES])
#
# Adds a custom command that writes <output> from <template> with argforge. A relative
# <output> is taken in the current binary directory, a relative <template> in the current
# source directory. The command runs again when the template or argforge changes. argforge
# writes to a temporary file beside the output, which is renamed only on success, so a
# failing template fails every build until it is mended. A failure names its place in the
# template as compilers do (file:line:column), so that an IDE can open it; LINE_DIRECTIVES puts
# "#line" directives in the output, so that the compiler reports errors in generated code at
# the template's lines.
#
# argforge_check(<committed file> TEMPLATE <template> MODE iter|parlex COUNT <n> [LINE_DIRECTIVES])
#
# For a generated file that is committed with the sources: adds a CTest test that generates
# it into the build tree and compares it with the committed file, and adds its rewriting to the
# target argforge_update. A relative <committed file> is taken in the current source directory.

# Checks the arguments of both functions; sets ARG_* in the caller and the absolute template.
macro(_argforge_parse_arguments function output)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "LINE_DIRECTIVES" "TEMPLATE;MODE;COUNT" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${function}: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_TEMPLATE)
    message(FATAL_ERROR "${function}(${output}): TEMPLATE <template> is required")
  endif()
  if(NOT ARG_MODE MATCHES "^(iter|parlex)$")
    message(FATAL_ERROR "${function}(${output}): MODE must be iter or parlex, not '${ARG_MODE}'")
  endif()
  if(NOT ARG_COUNT MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "${function}(${output}): COUNT must be a whole number, not '${ARG_COUNT}'")
  endif()
  if(NOT TARGET argforge::argforge)
    message(FATAL_ERROR "${function}: the target argforge::argforge is not defined")
  endif()
  set(template "${ARG_TEMPLATE}")
  cmake_path(ABSOLUTE_PATH template BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  set(options --error-locations)
  if(ARG_LINE_DIRECTIVES)
    list(APPEND options --line-directives)
  endif()
endmacro()

# The command that runs argforge on template into path, with options.
macro(_argforge_command variable for_custom_command)
  # A cross build runs an installed argforge built for its target system through the build's
  # emulator; to an argforge built in the same project a custom command gets the emulator
  # from CMake itself.
  set(emulator "")
  get_target_property(imported argforge::argforge IMPORTED)
  if(CMAKE_CROSSCOMPILING AND (imported OR NOT ${for_custom_command}))
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set(${variable} ${emulator} $<TARGET_FILE:argforge::argforge> ${ARG_MODE} ${ARG_COUNT} "${template}")
endmacro()

function(argforge_generate output)
  _argforge_parse_arguments(argforge_generate "${output}")
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  cmake_path(GET output PARENT_PATH output_dir)
  cmake_path(GET output FILENAME output_name)
  set(partial "${output}.partial")
  _argforge_command(command TRUE)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND ${command} "${partial}" ${options}
    COMMAND "${CMAKE_COMMAND}" -E rename "${partial}" "${output}"
    DEPENDS "${template}" argforge::argforge
    COMMENT "argforge ${ARG_MODE} ${ARG_COUNT}: generating ${output_name}"
    VERBATIM)
endfunction()

function(argforge_check committed)
  _argforge_parse_arguments(argforge_check "${committed}")
  cmake_path(ABSOLUTE_PATH committed BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(RELATIVE_PATH committed BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE name)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/argforge_check/${name}")
  _argforge_command(command FALSE)
  add_test(NAME "argforge_check/${name}"
    COMMAND "${CMAKE_COMMAND}" "-DCOMMAND=${command}" "-DOPTIONS=${options}" "-DTEMPLATE=${template}"
            "-DCOMMITTED=${committed}" "-DGENERATED=${generated}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ArgforgeCheck.cmake")

  # The committed file is rewritten through a temporary file that is renamed only on success,
  # so that a broken template never empties it.
  if(NOT TARGET argforge_update)
    add_custom_target(argforge_update)
  endif()
  string(MAKE_C_IDENTIFIER "${name}" target)
  _argforge_command(command TRUE)
  add_custom_target(argforge_update_${target}
    COMMAND ${command} "${committed}.partial" ${options}
    COMMAND "${CMAKE_COMMAND}" -E rename "${committed}.partial" "${committed}"
    COMMENT "argforge ${ARG_MODE} ${ARG_COUNT}: rewriting ${name}"
    VERBATIM)
  add_dependencies(argforge_update argforge_update_${target})
endfunction()
