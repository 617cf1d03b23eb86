// Byte-string helpers shared by both generators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Appends text to out with every occurrence of the non-empty pattern, found left to right
/// without overlap, replaced by replacement; returns the number of replacements.
std::size_t append_replaced(std::string& out, std::string_view text, std::string_view pattern,
                            std::string_view replacement);

/// Replaces every occurrence of the non-empty pattern in text in one left-to-right pass;
/// inserted text is never searched again. Returns the number of replacements.
std::size_t replace_all(std::string& text, std::string_view pattern, std::string_view replacement);

/// Formats the integer values with the printf-style format and returns the result.
std::string format_to_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Appends the decimal text of value ("-" for a negative value, no "+", no leading zeros).
void append_decimal(std::string& out, std::int64_t value);

/// Returns the decimal text of value.
std::string decimal_text(std::int64_t value);

/// True for the white space of the C locale: blank, tab, line feed, vertical tab, form feed
/// and carriage return.
bool is_white_space(char c);

/// Writes message to standard output and flushes it.
void print_message(std::string_view message);
