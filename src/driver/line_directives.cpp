#include "driver/line_directives.h"

#include "text/text.h"

LineDirectives make_line_directives(bool wanted, std::string_view path) {
    LineDirectives directives;
    directives.wanted = wanted;
    if (!wanted) return directives;
    directives.path.push_back('"');
    for (char c : path) {
        if (c == '\\' || c == '"') directives.path.push_back('\\');
        if (c == '\n') {
            directives.path.append("\\n");
            continue;
        }
        directives.path.push_back(c);
    }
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
