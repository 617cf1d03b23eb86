// Byte-string helpers shared by both generators.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace argforge {

/// The position that a search of a text returns when it finds nothing.
inline constexpr std::size_t npos = std::string_view::npos;

/// The position of the first c in text at or after position, or npos.
inline std::size_t find_byte(std::string_view text, char c, std::size_t position) {
    // Tokens are often a few bytes apart: a plain loop finds those sooner than a call to
    // memchr, which pays off only over longer distances ("wide 2 MB" iter row: about 15% less CPU).
    for (std::size_t near_end = std::min(position + 16, text.size()); position < near_end; ++position)
        if (text[position] == c) return position;
    return text.find(c, position);
}

/// Appends text to out with each pattern, left to right and never overlapping, replaced; returns the count.
std::size_t append_replaced(std::string& out, std::string_view text, std::string_view pattern,
                            std::string_view replacement);

/// Replaces each occurrence of pattern in one pass, never searching inserted text; returns the count.
std::size_t replace_all(std::string& text, std::string_view pattern, std::string_view replacement);

/// A number's decimal text, held in place.
struct DecimalText {
    char digits[24];
    std::size_t size;
    std::string_view view() const { return {digits, size}; }
};

/// The decimal text of value: "-" for a negative value, no "+", no leading zeros.
DecimalText decimal_text(std::int64_t value);

/// Appends the decimal text of value.
void append_decimal(std::string& out, std::int64_t value);

/// A number's text: its sign and its decimal digits.
struct SignedDigits {
    bool negative;
    std::string_view digits;
};

/// Skips white space, takes one optional sign and then the longest run of decimal digits.
SignedDigits scan_signed_digits(std::string_view text);

/// Where the first line of text at or after from (a line start) that begins with marker (2+
/// bytes), after blanks and tabs when blanks_ahead, starts; npos without.
inline std::size_t find_line_starting_with(std::string_view text, std::size_t from, std::string_view marker,
                                           bool blanks_ahead) {
    // The search runs on what follows the marker's first byte: the markers start with "@", which
    // is common inside blocks, while the letters after it are rare everywhere (reading a 4 MB
    // iter block, the "wide 4 MB" iter row: about 20% less CPU than searching for the whole marker).
    // Inline, so that each caller's search is made for its blanks_ahead.
    std::string_view rest = marker.substr(1);
    for (std::size_t at = text.find(rest, from + 1); at != std::string_view::npos; at = text.find(rest, at + 1)) {
        std::size_t start = at - 1;
        if (text[start] != marker[0]) continue;
        if (blanks_ahead)
            while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
        if (start == 0 || text[start - 1] == '\n') return start;
    }
    return std::string_view::npos;
}

/// A place where a copy's lines stop following the block's: just behind a token whose
/// expansion holds another number of line ends than the token itself.
struct LineShift {
    std::size_t copy_at;   // in the copy, behind the expansion
    std::size_t block_at;  // in the block, behind the token's closing "@"
};

/// True for blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace argforge
