#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Finds pattern in text from position on. The search runs on the pattern's "@", when it has
// one: "@" is rare in templates, while the bytes around it (",", " ", "<") are common.
std::size_t find_pattern(std::string_view text, std::string_view pattern, std::size_t position) {
    std::size_t anchor = pattern.find('@');
    if (anchor == std::string_view::npos || anchor == 0) return text.find(pattern, position);
    for (std::size_t at = text.find('@', position + anchor); at != std::string_view::npos;
         at = text.find('@', at + 1)) {
        if (text.compare(at - anchor, pattern.size(), pattern) == 0) return at - anchor;
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t find_byte_far(std::string_view text, char c, std::size_t position) {
    const void* found = std::memchr(text.data() + position, c, text.size() - position);
    if (!found) return std::string_view::npos;
    return static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

void make_room(ByteWriter& writer, std::size_t n) {
    // The bytes filled in ahead of the writing are touched for nothing if never written; a step
    // of at most 64 KB keeps them few, and the string's own capacity still grows geometrically.
    std::size_t written = std::min(writer.size - writer.start, std::size_t{1} << 16);
    std::size_t step = std::max({n, written, std::size_t{256}});
    writer.out.resize(writer.size + step);
}

void write_decimal(ByteWriter& writer, std::int64_t value) {
    char* to = room_for(writer, 20);
    writer.size += static_cast<std::size_t>(std::to_chars(to, to + 20, value).ptr - to);
}

std::size_t append_replaced(std::string& out, std::string_view text, std::string_view pattern,
                            std::string_view replacement) {
    std::size_t count = 0;
    std::size_t position = 0;
    for (std::size_t found = find_pattern(text, pattern, 0); found != std::string_view::npos;
         found = find_pattern(text, pattern, position)) {
        out.append(text.substr(position, found - position));
        out.append(replacement);
        position = found + pattern.size();
        ++count;
    }
    out.append(text.substr(position));
    return count;
}

std::size_t replace_all(std::string& text, std::string_view pattern, std::string_view replacement) {
    // Most calls find nothing; only then is the text left as it is without a copy.
    if (find_pattern(text, pattern, 0) == std::string::npos) return 0;
    std::string result;
    result.reserve(text.size());
    std::size_t count = append_replaced(result, text, pattern, replacement);
    text.swap(result);
    return count;
}

std::string format_to_string(const char* format, ...) {
    // The formats in use give a few dozen characters; a larger result is measured first.
    char small[128];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string result;
    if (length < 0) {
        va_end(again);
        return result;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        result.assign(small, static_cast<std::size_t>(length));
    } else {
        result.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(result.data(), result.size(), format, again);
        result.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return result;
}

void append_decimal(std::string& out, std::int64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

std::string decimal_text(std::int64_t value) {
    std::string text;
    append_decimal(text, value);
    return text;
}

void print_message(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}
