# Every test of the build has a time limit, so that one that hangs fails under its own name and
# the suite goes on: lists the tests that ctest would run without one.
#
# cmake -DCTEST=... -DBUILD_DIR=... -P time_limits_test.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${CTEST}" --test-dir "${BUILD_DIR}" --show-only=json-v1
  OUTPUT_VARIABLE json ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest --show-only=json-v1 failed (${status}): ${errors}")
endif()

# Each test is taken out of the list once, so that its properties are read from its own text.
string(JSON tests GET "${json}" tests)
string(JSON last LENGTH "${tests}")
math(EXPR last "${last} - 1")
set(without "")
foreach(index RANGE ${last})
  string(JSON test GET "${tests}" ${index})
  string(JSON name GET "${test}" name)
  set(limit 0)
  string(JSON properties ERROR_VARIABLE no_properties GET "${test}" properties)
  if(NOT no_properties)
    string(JSON last_property LENGTH "${properties}")
    math(EXPR last_property "${last_property} - 1")
    foreach(property RANGE ${last_property})
      string(JSON property_name GET "${properties}" ${property} name)
      if(property_name STREQUAL "TIMEOUT")
        string(JSON limit GET "${properties}" ${property} value)
      endif()
    endforeach()
  endif()
  if(NOT limit GREATER 0)
    list(APPEND without "${name}")
  endif()
endforeach()

if(without)
  list(JOIN without "\n  " without)
  message(FATAL_ERROR "Tests without a time limit (set the TIMEOUT property):\n  ${without}")
endif()
