// The parameter-list mode's expansion: a block copy rewritten for a count by the macro table.
#pragma once

#include "parameter_lists/row_matcher.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace argforge {

/// The four parameter lists: "class Param1, ...", "Param1, ...", "Param1 p1, ..." and "p1, ...".
struct ParameterLists {
    std::string classes;
    std::string selections;
    std::string function_parameters;
    std::string invocations;
};

/// The length of each of the four lists for one count.
struct ListEnds {
    std::size_t classes;
    std::size_t selections;
    std::size_t function_parameters;
    std::size_t invocations;
};

/// Memory that expand_parameter_lists uses again from call to call, for counts in any order.
struct ExpansionMemory {
    std::vector<MacroPlace> places;
    // The lists as built for the highest count so far; a lower count's list is a prefix of
    // each. Building them once per count instead of once per copy made the "many blocks"
    // parlex row about 20% faster.
    ParameterLists lists;
    std::vector<ListEnds> ends{{}};  // ends[n]: each list's length for count n
};

/// Applies the 25 rows one by one to text, each a replace_all, for count 0.
void apply_rows_for_count_zero(std::string& text);

/// Appends to out the block as the 25 rows, applied in order, rewrite it for count (0 or more).
void expand_parameter_lists(std::string_view block, std::int32_t count, std::string& out, ExpansionMemory& memory);

}  // namespace argforge
