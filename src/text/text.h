// Byte-string helpers shared by both generators.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

/// The position of the first c in text at or after position, or npos, searched with memchr.
std::size_t find_byte_far(std::string_view text, char c, std::size_t position);

/// The position of the first c in text at or after position, or npos.
inline std::size_t find_byte(std::string_view text, char c, std::size_t position) {
    // Tokens and line ends are often a few bytes apart: a plain loop finds those sooner than
    // a call to memchr, which pays off only over longer distances.
    if (text.size() - std::min(position, text.size()) <= 16) {
        for (; position < text.size(); ++position)
            if (text[position] == c) return position;
        return std::string_view::npos;
    }
    for (std::size_t near_end = position + 16; position < near_end; ++position)
        if (text[position] == c) return position;
    return find_byte_far(text, c, position);
}

/// Writes into out's bytes in place: for many short pieces, cheaper than appending each.
struct ByteWriter {
    std::string& out;
    std::size_t start;  // out's size when the writing began
    std::size_t size;   // out's size once the writing is finished
};

/// Starts writing at the end of out; out holds junk past size until finish_writing.
inline ByteWriter start_writing(std::string& out) {
    return {out, out.size(), out.size()};
}

/// Grows out, when needed, so that n more bytes fit; the space starts at out.data() + size.
void make_room(ByteWriter& writer, std::size_t n);

/// Where the next n bytes go; the caller adds what it wrote to writer.size.
inline char* room_for(ByteWriter& writer, std::size_t n) {
    if (writer.out.size() - writer.size < n) make_room(writer, n);
    return writer.out.data() + writer.size;
}

/// Writes bytes.
inline void write_bytes(ByteWriter& writer, std::string_view bytes) {
    char* to = room_for(writer, bytes.size());
    // Most pieces are a few bytes long, shorter than a library call is worth.
    if (bytes.size() <= 16) {
        for (char c : bytes) *to++ = c;
    } else {
        std::memcpy(to, bytes.data(), bytes.size());
    }
    writer.size += bytes.size();
}

/// Writes the decimal text of value, as append_decimal does.
void write_decimal(ByteWriter& writer, std::int64_t value);

/// Cuts out back to what was written.
inline void finish_writing(ByteWriter& writer) {
    writer.out.resize(writer.size);
}

/// How many bytes were written since the writing started.
inline std::size_t bytes_written(const ByteWriter& writer) {
    return writer.size - writer.start;
}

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
inline bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Writes message to standard output and flushes it.
void print_message(std::string_view message);
