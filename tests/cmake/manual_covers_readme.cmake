# The manual names everything a reader of the README may look up in it: every mode word and
# option word of the README's usage lines, and every form of its family table. The manual is
# rendered as plain text on lines long enough that nothing is broken, and compared ignoring
# case, since the manual writes placeholders in italics where the README writes capitals.
#
# cmake -DGROFF=... -DREADME=... -DMANUAL=... -P manual_covers_readme.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${GROFF}" -man -Tascii -rLL=3000n -P-cbou "${MANUAL}"
  RESULT_VARIABLE result OUTPUT_VARIABLE manual ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff failed on ${MANUAL}: ${errors}")
endif()
string(TOLOWER "${manual}" manual)

file(STRINGS "${README}" lines)
set(words "")
set(forms "")
set(in_family_table FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^    argforge ([a-z]+) +N template output (.*)$")
    list(APPEND words "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "--[a-z-]+" options "${CMAKE_MATCH_2}")
    list(APPEND words ${options})
  elseif(line STREQUAL "| form | what it writes |")
    set(in_family_table TRUE)
  elseif(in_family_table AND line MATCHES "^\\| ")
    # The first cell ends at the first " | "; a form holds "|" only without blanks around it.
    string(FIND "${line}" " | " end)
    string(SUBSTRING "${line}" 0 ${end} cell)
    string(REGEX MATCHALL "`[^`]+`" spans "${cell}")
    foreach(span IN LISTS spans)
      string(REGEX REPLACE "^`(.*)`$" "\\1" span "${span}")
      string(REPLACE "\\|" "|" span "${span}")
      list(APPEND forms "${span}")
    endforeach()
  elseif(in_family_table AND NOT line MATCHES "^\\|")
    set(in_family_table FALSE)
  endif()
endforeach()
list(REMOVE_DUPLICATES words)

# Against a README whose lines were not found, the test would pass on nothing.
list(LENGTH words word_count)
list(LENGTH forms form_count)
if(word_count LESS 6 OR form_count LESS 10)
  message(FATAL_ERROR "found only ${word_count} mode and option words (${words}) and ${form_count} family forms "
                      "(${forms}) in ${README}")
endif()

set(missing "")
foreach(text IN LISTS words forms)
  string(TOLOWER "${text}" lower)
  string(FIND "${manual}" "${lower}" at)
  if(at EQUAL -1)
    string(APPEND missing "\n  ${text}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the manual ${MANUAL} does not name these words and forms of the README:${missing}")
endif()
