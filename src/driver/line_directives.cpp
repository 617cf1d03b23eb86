#include "driver/line_directives.h"

#include "text/text.h"

namespace argforge {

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

namespace {

bool is_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Whether the "R" at r begins a raw string literal's prefix (R, LR, uR, UR or u8R) instead of
// ending a longer identifier. Text starts at a line start, or it only ends a line begun before
// (the line end behind a template's last line), so nothing before it is part of one.
bool starts_raw_prefix(std::string_view text, std::size_t r) {
    if (r == 0 || !is_identifier_byte(text[r - 1])) return true;
    std::size_t start = r - 1;
    if (text[start] == '8' && start > 0 && text[start - 1] == 'u') --start;
    else if (text[start] != 'L' && text[start] != 'u' && text[start] != 'U') return false;
    return start == 0 || !is_identifier_byte(text[start - 1]);
}

// When the quote at quote opens a raw string literal (a prefix ending in "R", then at most 16
// delimiter bytes and "("), notes its terminator and returns the position behind the "(";
// otherwise the position behind the quote.
std::size_t open_raw_string(CodeScan& scan, std::string_view text, std::size_t quote) {
    if (quote == 0 || text[quote - 1] != 'R' || !starts_raw_prefix(text, quote - 1)) return quote + 1;
    constexpr std::size_t longest_delimiter = 16;
    for (std::size_t at = quote + 1; at < text.size() && at <= quote + 1 + longest_delimiter; ++at) {
        char c = text[at];
        if (c == '(') {
            std::string_view delimiter = text.substr(quote + 1, at - quote - 1);
            scan.terminator[0] = ')';
            delimiter.copy(scan.terminator + 1, delimiter.size());
            scan.terminator[delimiter.size() + 1] = '"';
            scan.terminator_size = delimiter.size() + 2;
            scan.in_raw_string = true;
            return at + 1;
        }
        if (c == ')' || c == '\\' || c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) break;
    }
    return quote + 1;
}

void scan_raw_strings(CodeScan& scan, std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        if (scan.in_raw_string) {
            std::size_t end = text.find(std::string_view(scan.terminator, scan.terminator_size), position);
            if (end == std::string_view::npos) return;
            scan.in_raw_string = false;
            position = end + scan.terminator_size;
            continue;
        }
        std::size_t quote = text.find('"', position);
        if (quote == std::string_view::npos) return;
        position = open_raw_string(scan, text, quote);
    }
}

// Line without the blanks at its end, those a backslash may have behind it.
std::string_view without_trailing_blanks(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' ||
                       line[end - 1] == '\f' || line[end - 1] == '\v'))
        --end;
    return line.substr(0, end);
}

// Whether line (without its line end) ends in a backslash, or in the trigraph "??/" that is
// one under C++11 and C++14, with nothing but blanks behind it, as GCC and Clang accept.
bool ends_in_backslash(std::string_view line) {
    line = without_trailing_blanks(line);
    return line.ends_with('\\') || line.ends_with("?\?/");
}

}  // namespace

bool directive_may_stand(const CodeScan& scan) {
    return !scan.continued && !scan.in_raw_string && !scan.mid_line;
}

void scan_code(CodeScan& scan, std::string_view text) {
    if (text.empty()) return;
    scan_raw_strings(scan, text);
    std::string_view last_line = text.substr(0, text.size() - (text.back() == '\n'));
    std::size_t line_start = last_line.rfind('\n');
    if (line_start != std::string_view::npos) last_line.remove_prefix(line_start + 1);
    // The end of a line begun in the text before, such as the line end written behind a
    // template's last line, keeps that line continued when it adds nothing but blanks.
    const bool ends_earlier_line = scan.mid_line && line_start == std::string_view::npos;
    if (!ends_earlier_line || !without_trailing_blanks(last_line).empty())
        scan.continued = ends_in_backslash(last_line);
    scan.mid_line = text.back() != '\n';
}

std::size_t scan_to_directive_place(CodeScan& scan, std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        if (directive_may_stand(scan)) return position;
        std::size_t line_end = text.find('\n', position);
        std::size_t end = line_end == std::string_view::npos ? text.size() : line_end + 1;
        scan_code(scan, text.substr(position, end - position));
        position = end;
    }
    return std::string_view::npos;
}

}  // namespace argforge
