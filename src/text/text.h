// Byte-string helpers shared by both generators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Appends text to out with each non-overlapping pattern, left to right, replaced; returns the count.
std::size_t append_replaced(std::string& out, std::string_view text, std::string_view pattern,
                            std::string_view replacement);

/// Replaces each occurrence of pattern in one pass, never searching inserted text; returns the count.
std::size_t replace_all(std::string& text, std::string_view pattern, std::string_view replacement);

/// Formats the integer values with the printf-style format and returns the result.
std::string format_to_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Appends the decimal text of value ("-" for a negative value, no "+", no leading zeros).
void append_decimal(std::string& out, std::int64_t value);

/// Returns the decimal text of value.
std::string decimal_text(std::int64_t value);

/// True for blank, tab, line feed, vertical tab, form feed and carriage return.
bool is_white_space(char c);

/// Writes message to standard output and flushes it.
void print_message(std::string_view message);
