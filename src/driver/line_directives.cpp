#include "driver/line_directives.h"

#include "text/text.h"

namespace {

// "?" is escaped so that no "??" in a path forms a trigraph under C++11 and C++14, and every
// control byte as three octal digits, which no following digit can extend; a raw carriage
// return or line end would end the directive.
void append_escaped_path_byte(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"' || c == '?') {
        out.push_back('\\');
        out.push_back(c);
    } else if (byte < 0x20 || byte == 0x7f) {
        const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                              static_cast<char>('0' + (byte & 7))};
        out.append(octal, sizeof octal);
    } else {
        out.push_back(c);
    }
}

}  // namespace

LineDirectives make_line_directives(bool wanted, std::string_view path) {
    LineDirectives directives;
    directives.wanted = wanted;
    if (!wanted) return directives;
    directives.path.push_back('"');
    for (char c : path) append_escaped_path_byte(directives.path, c);
    directives.path.push_back('"');
    return directives;
}

void append_line_directive(std::string& out, std::uint64_t line, const LineDirectives& directives) {
    if (!directives.wanted) return;
    out.append("#line ");
    append_decimal(out, static_cast<std::int64_t>(line));
    out.push_back(' ');
    out.append(directives.path).push_back('\n');
}
