// "#line" directives in the output, so that a compiler reports errors in generated code at the
// template's lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace argforge {

/// Whether directives are wanted, and the template's path for them.
struct LineDirectives {
    bool wanted = false;
    std::string path;  // as a C string literal, quotes included
};

/// Directives for the template at path when wanted, any path's bytes escaped into one valid literal; none otherwise.
LineDirectives make_line_directives(bool wanted, std::string_view path);

/// Appends "#line LINE PATH" and a line end when directives are wanted.
void append_line_directive(std::string& out, std::uint64_t line, const LineDirectives& directives);

/// What the text scanned so far leaves behind it: a line continued by a backslash, a raw
/// string literal still open, or a line not yet ended. A directive there would change the code.
struct CodeScan {
    bool continued = false;      // the last line ends in a backslash, blanks after it allowed
    bool mid_line = false;       // the text ends without a line end
    bool in_raw_string = false;
    char terminator[18] = {};    // the open raw string literal's ")DELIMITER\""
    std::size_t terminator_size = 0;
};

/// Whether a directive may stand behind the text scanned so far: at a line start, outside a continued line and a raw string.
bool directive_may_stand(const CodeScan& scan);

/// Scans text, which goes on from the text scanned before, so that scan describes what is behind it.
void scan_code(CodeScan& scan, std::string_view text);

/// Scans text, going on from the text scanned before, up to its first line start where a directive may stand and returns it; npos, all scanned, when there is none.
std::size_t scan_to_directive_place(CodeScan& scan, std::string_view text);

}  // namespace argforge
