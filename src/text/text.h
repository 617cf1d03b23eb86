// Byte-string helpers shared by both generators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Appends text to out with each pattern, left to right and never overlapping, replaced; returns the count.
std::size_t append_replaced(std::string& out, std::string_view text, std::string_view pattern,
                            std::string_view replacement);

/// Replaces each occurrence of pattern in one pass, never searching inserted text; returns the count.
std::size_t replace_all(std::string& text, std::string_view pattern, std::string_view replacement);

/// Appends the decimal text of value ("-" for a negative value, no "+", no leading zeros).
void append_decimal(std::string& out, std::int64_t value);

/// True for blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
