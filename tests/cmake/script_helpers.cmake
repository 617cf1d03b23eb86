# What the test scripts that build projects share: running a step in WORK_DIR that must pass or
# fail, and looking for a text in what the last step wrote.

# Runs the command behind what; fails the test unless it ends as expect_success says. Leaves
# both its streams, merged, in output.
function(run expect_success what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_success AND NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  elseif(NOT expect_success AND result EQUAL 0)
    message(FATAL_ERROR "${what} passed, but should have failed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# Fails the test unless the last step's output holds text.
function(expect_in_output text what)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: '${text}' not in\n${output}")
  endif()
endfunction()
