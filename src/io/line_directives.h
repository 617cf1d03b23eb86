// "#line" directives in the output, so that a compiler reports errors in generated code at the
// template's lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Whether directives are wanted, the template's path for them, and the template line reached.
struct LineDirectives {
    bool wanted = false;
    std::string path;        // as a C string literal, quotes included
    std::uint64_t line = 1;  // the template line that the text handed out so far has reached
};

/// Directives for the template at path when wanted; none otherwise.
LineDirectives make_line_directives(bool wanted, std::string_view path);

/// Appends "#line LINE PATH" and a line end when directives are wanted.
void append_line_directive(std::string& out, std::uint64_t line, const LineDirectives& directives);

/// Counts the template lines that text ends, text being what the reader handed out next.
void count_template_lines(LineDirectives& directives, std::string_view text);
