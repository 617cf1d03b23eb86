// "#line" directives in the output, so that a compiler reports errors in generated code at the
// template's lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Whether directives are wanted, and the template's path for them.
struct LineDirectives {
    bool wanted = false;
    std::string path;  // as a C string literal, quotes included
};

/// Directives for the template at path when wanted, any path's bytes escaped into one valid literal; none otherwise.
LineDirectives make_line_directives(bool wanted, std::string_view path);

/// Appends "#line LINE PATH" and a line end when directives are wanted.
void append_line_directive(std::string& out, std::uint64_t line, const LineDirectives& directives);
