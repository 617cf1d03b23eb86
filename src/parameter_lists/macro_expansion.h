// The parameter-list mode's expansion: a block copy rewritten for a count by the macro table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Applies the 25 rows one by one to text, each a replace_all, for count 0.
void apply_rows_for_count_zero(std::string& text);

/// Appends to out the block as the 25 rows, applied in order, rewrite it for count (0 or more).
void expand_parameter_lists(std::string_view block, std::int32_t count, std::string& out);
