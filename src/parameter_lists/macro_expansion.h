// The macro table of the parameter-list mode: one block copy rewritten for one count.
#pragma once

#include <cstdint>
#include <string>

/// Rewrites copy for count (0 or more) by the 25 macro rows, each one replace_all over the
/// whole copy, in table order.
void expand_parameter_lists(std::string& copy, std::int32_t count);
