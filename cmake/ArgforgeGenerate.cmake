# argforge_generate(<output> TEMPLATE <template> MODE iter|parlex COUNT <n>)
#
# Adds a custom command that writes <output> from <template> with argforge. A relative
# <output> is taken in the current binary directory, a relative <template> in the current
# source directory. The command runs again when the template or argforge changes. argforge
# writes to a temporary file beside the output, which is renamed only on success, so a
# failing template fails every build until it is mended.
function(argforge_generate output)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TEMPLATE;MODE;COUNT" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "argforge_generate: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_TEMPLATE)
    message(FATAL_ERROR "argforge_generate(${output}): TEMPLATE <template> is required")
  endif()
  if(NOT ARG_MODE MATCHES "^(iter|parlex)$")
    message(FATAL_ERROR "argforge_generate(${output}): MODE must be iter or parlex, not '${ARG_MODE}'")
  endif()
  if(NOT ARG_COUNT MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "argforge_generate(${output}): COUNT must be a whole number, not '${ARG_COUNT}'")
  endif()
  if(NOT TARGET argforge::argforge)
    message(FATAL_ERROR "argforge_generate: the target argforge::argforge is not defined")
  endif()

  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  set(template "${ARG_TEMPLATE}")
  cmake_path(ABSOLUTE_PATH template BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(GET output PARENT_PATH output_dir)
  cmake_path(GET output FILENAME output_name)
  set(partial "${output}.partial")
  # A cross build runs an installed argforge built for its target system through the build's
  # emulator; to an argforge built in the same project CMake prepends the emulator itself.
  set(emulator "")
  get_target_property(imported argforge::argforge IMPORTED)
  if(CMAKE_CROSSCOMPILING AND imported)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND ${emulator} $<TARGET_FILE:argforge::argforge> ${ARG_MODE} ${ARG_COUNT} "${template}" "${partial}"
    COMMAND "${CMAKE_COMMAND}" -E rename "${partial}" "${output}"
    DEPENDS "${template}" argforge::argforge
    COMMENT "argforge ${ARG_MODE} ${ARG_COUNT}: generating ${output_name}"
    VERBATIM)
endfunction()
