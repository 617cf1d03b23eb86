#include "report/diagnostics.h"

#include "text/text.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// A place in the template: its line and column (1-based, the column in bytes) and the line.
struct Place {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::string text;
};

// Finds the place of byte at by reading the template again: worked out only for a failure, so
// that a run that succeeds pays nothing for it. A template that is no regular file cannot be
// read again; false then.
bool find_place(const char* path, std::uint64_t at, Place& place) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::uint64_t offset = 0;
    bool found = false;
    for (int c; (c = std::fgetc(file)) != EOF; ++offset) {
        if (offset == at) found = true;
        if (c == '\n') {
            if (found) break;
            ++place.line;
            place.column = 1;
            place.text.clear();
            continue;
        }
        if (!found) ++place.column;
        place.text.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    if (!found) return false;
    if (!place.text.empty() && place.text.back() == '\r') place.text.pop_back();
    return true;
}

// What the diagnostic says: the table's text, for a failure of a token or line with it and why,
// for a block without end marker with the marker looked for, since the modes differ there.
std::string diagnostic_text(Mode mode, const Failure& failure) {
    std::string text(message_row(failure.kind).diagnostic);
    if (failure.kind == FailureKind::no_end_marker)
        text.append(mode == Mode::parameter_lists ? " (a line that begins with \"@ENDVAR\")"
                                                  : " (\"@ENDARGS@\" on a line of its own)");
    Subject subject = message_row(failure.kind).subject;
    if (subject == Subject::token) text.append("\"@").append(failure.token).append("@\"");
    if (subject == Subject::line) text.append("\"").append(failure.token).append("\"");
    if (!failure.reason.empty()) text.append(": ").append(failure.reason);
    return text;
}

std::string_view diagnostic_path(const Failure& failure, const char* input_path, const char* output_path) {
    if (failure.at != no_place) return input_path;
    switch (message_row(failure.kind).subject) {
    case Subject::input_path: return input_path;
    case Subject::output_path: return output_path;
    case Subject::nothing: case Subject::token: case Subject::line: break;
    }
    return "argforge";
}

// The caret line keeps the tabs of the template line, so that the caret stands under the column.
std::string caret_line(const Place& place) {
    std::string line;
    for (std::uint64_t i = 0; i + 1 < place.column && i < place.text.size(); ++i)
        line.push_back(place.text[i] == '\t' ? '\t' : ' ');
    return line + "^";
}

}  // namespace

void report_diagnostic(Mode mode, const Failure& failure, const char* input_path, const char* output_path) {
    if (!failed(failure)) return;
    // Without memory nothing is built: the words are fixed.
    if (failure.kind == FailureKind::out_of_memory) {
        std::fputs("argforge: error: out of memory\n", stderr);
        return;
    }
    std::string diagnostic(diagnostic_path(failure, input_path, output_path));
    Place place;
    bool placed = failure.at != no_place && find_place(input_path, failure.at, place);
    if (placed) {
        diagnostic.push_back(':');
        append_decimal(diagnostic, static_cast<std::int64_t>(place.line));
        diagnostic.push_back(':');
        append_decimal(diagnostic, static_cast<std::int64_t>(place.column));
    }
    diagnostic.append(": error: ").append(diagnostic_text(mode, failure));
    if (failure.error != 0) diagnostic.append(": ").append(std::strerror(failure.error));
    diagnostic.push_back('\n');
    if (placed) diagnostic.append(place.text).append("\n").append(caret_line(place)).append("\n");
    std::fwrite(diagnostic.data(), 1, diagnostic.size(), stderr);
    std::fflush(stderr);
}
