/*
 * Builds and reads byte strings. append_replaced copies text into out with each pattern swapped,
 * and replace_all does the same into a fresh string that it swaps in. decimal_text formats a
 * number in a fixed buffer, and scan_signed_digits separates a number's sign from its digits.
 */
#include "text/text.h"

#include <charconv>

namespace argforge {

std::size_t append_replaced(std::string& out, std::string_view text, std::string_view pattern,
                            std::string_view replacement) {
    std::size_t count = 0;
    std::size_t position = 0;
    for (std::size_t found = text.find(pattern); found != std::string_view::npos;
         found = text.find(pattern, position)) {
        out.append(text.substr(position, found - position));
        out.append(replacement);
        // The search resumes behind the whole match, so "aaa" with pattern "aa" is replaced once
        // and keeps its last "a".
        position = found + pattern.size();
        ++count;
    }
    out.append(text.substr(position));
    return count;
}

std::size_t replace_all(std::string& text, std::string_view pattern, std::string_view replacement) {
    std::string result;
    result.reserve(text.size());
    std::size_t count = append_replaced(result, text, pattern, replacement);
    text.swap(result);
    return count;
}

DecimalText decimal_text(std::int64_t value) {
    DecimalText text;
    // 24 bytes hold any int64 with its sign (at most 20 characters), so to_chars never runs out of
    // room.
    text.size = static_cast<std::size_t>(std::to_chars(text.digits, text.digits + sizeof text.digits, value).ptr -
                                         text.digits);
    return text;
}

void append_decimal(std::string& out, std::int64_t value) {
    out.append(decimal_text(value).view());
}

SignedDigits scan_signed_digits(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_white_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t first_digit = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return {negative, text.substr(first_digit, i - first_digit)};
}

}  // namespace argforge
