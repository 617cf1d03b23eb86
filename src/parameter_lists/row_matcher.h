// Finds, for each macro of a text, the row of the macro table that replaces it, in one pass
// instead of 25.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace argforge {

/// A macro found in a text, with the row that replaces it.
struct MacroPlace {
    std::size_t at;          // its "@"
    std::size_t begin = 0;   // the bytes its row takes
    std::size_t end = 0;
    std::uint8_t macro;      // which macro it is
    std::uint8_t row;        // its table row, or the table's size while it has none
    bool separator_put_back; // whether its row takes a ", " that the row before put in, and so writes none ahead
};

/// Finds each macro of text and the row that replaces it for every count above 0.
void find_rows(std::string_view text, std::vector<MacroPlace>& places);

/// Whether the rows found give the copy for count 0 too: no emptied match joins the bytes around it into a new one.
bool rows_hold_for_count_zero(std::string_view text, const std::vector<MacroPlace>& places);

}  // namespace argforge
