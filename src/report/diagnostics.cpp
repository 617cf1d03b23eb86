#include "report/diagnostics.h"

#include "text/text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace argforge {

namespace {

// How much of the template line is shown on each side of the place: a choice, enough for the
// code around a token, so that a line of megabytes gives a diagnostic of one screen line.
constexpr std::size_t shown_before = 100;
constexpr std::size_t shown_after = 100;
// How much of a token the message shows.
constexpr std::size_t shown_token = 100;
// The most that a shown byte can take escaped ("\x1b"), and room for a UTF-8 character to end.
constexpr std::size_t widest_escape = 4;
constexpr std::size_t utf8_tail = 3;

// The diagnostic is gathered here and written in a few pieces. It holds no memory of its own,
// so that a run out of memory still reports where it failed.
struct Writer {
    std::FILE* out;
    char buffer[1024];
    std::size_t size = 0;
};

void flush(Writer& writer) {
    std::fwrite(writer.buffer, 1, writer.size, writer.out);
    writer.size = 0;
}

void put(Writer& writer, std::string_view text) {
    while (!text.empty()) {
        if (writer.size == sizeof writer.buffer) flush(writer);
        std::size_t taken = std::min(text.size(), sizeof writer.buffer - writer.size);
        std::memcpy(writer.buffer + writer.size, text.data(), taken);
        writer.size += taken;
        text.remove_prefix(taken);
    }
}

void put_repeated(Writer& writer, char c, std::size_t count) {
    for (; count > 0; --count) put(writer, {&c, 1});
}

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// A control byte shown as an escape, so that it can neither move the terminal's cursor nor end
// the line; a tab stays, and the caret line keeps it, which puts the caret under it.
std::string_view escape(char c, char (&room)[widest_escape]) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || (byte >= 0x20 && byte != 0x7f)) return {};
    if (c == '\0') return "\\0";
    if (c == '\r') return "\\r";
    if (c == '\n') return "\\n";
    constexpr char hex[] = "0123456789abcdef";
    room[0] = '\\';
    room[1] = 'x';
    room[2] = hex[byte >> 4];
    room[3] = hex[byte & 15];
    return {room, 4};
}

void put_shown(Writer& writer, std::string_view text) {
    for (char c : text) {
        char room[widest_escape];
        std::string_view escaped = escape(c, room);
        put(writer, escaped.empty() ? std::string_view(&c, 1) : escaped);
    }
}

// The caret line: a blank for each column that text takes as shown (a UTF-8 character one
// column, an escape as wide as it is), its tabs kept.
void put_caret_line(Writer& writer, std::string_view text) {
    for (char c : text) {
        char room[widest_escape];
        if (c == '\t') put(writer, "\t");
        else if (!is_utf8_continuation(c)) put_repeated(writer, ' ', std::max<std::size_t>(escape(c, room).size(), 1));
    }
    put(writer, "^\n");
}

// Where text may be cut at or after position: not inside a UTF-8 character.
std::size_t character_start(std::string_view text, std::size_t position) {
    std::size_t limit = std::min(text.size(), position + utf8_tail);
    while (position < limit && is_utf8_continuation(text[position])) ++position;
    return position;
}

// The place of a failure: its line and column (1-based, the column in bytes), and the piece
// of its line that is shown, with whether it was cut at either end.
struct Place {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    char bytes[shown_before + shown_after + widest_escape + utf8_tail];
    std::string_view shown;
    std::size_t caret = 0;  // the place within shown
    bool cut_before = false;
    bool cut_after = false;
};

// Reads up to size bytes at offset of input; returns how many it got.
std::size_t read_at(const TemplateReader& input, std::uint64_t offset, char* bytes, std::size_t size) {
    if (!input.seek_from_start(input.file, offset)) return 0;
    std::size_t got = 0;
    for (std::ptrdiff_t part; got < size && (part = input.read_some(input.file, bytes + got, size - got)) > 0;)
        got += static_cast<std::size_t>(part);
    return got;
}

// Whether a place may start with byte: every place starts with an "@", but that of a marker
// line with blanks or tabs around it, which may start with a blank or a tab.
bool may_start_place(FailureKind kind, char byte) {
    return byte == '@' || (kind == FailureKind::blanks_around_marker && (byte == ' ' || byte == '\t'));
}

// Finds the place of byte at in the template the run read, read again from its start: worked
// out only for a failure, so that a run that succeeds pays nothing for it. A template that
// cannot seek, or that no longer holds the byte that the place of a failure of kind starts with
// (it was written in place), has no place it could show: false then.
bool find_place(const TemplateReader& input, FailureKind kind, std::uint64_t at, Place& place) {
    if (!input.file || !input.seek_from_start(input.file, 0)) return false;
    char chunk[1 << 12];
    std::uint64_t line_start = 0;
    for (std::uint64_t offset = 0; offset < at;) {
        std::ptrdiff_t got = input.read_some(input.file, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, at - offset)));
        if (got <= 0) return false;
        std::string_view text(chunk, static_cast<std::size_t>(got));
        for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', end + 1)) {
            ++place.line;
            line_start = offset + end + 1;
        }
        offset += static_cast<std::uint64_t>(got);
    }
    place.column = at - line_start + 1;
    std::uint64_t first = at - std::min<std::uint64_t>(at - line_start, shown_before);
    std::size_t before = static_cast<std::size_t>(at - first);
    std::size_t got = read_at(input, first, place.bytes, sizeof place.bytes);
    if (got <= before || !may_start_place(kind, place.bytes[before])) return false;
    std::string_view bytes(place.bytes, got);
    place.cut_before = first > line_start;
    std::size_t start = place.cut_before ? character_start(bytes, 0) : 0;
    std::size_t end = bytes.find('\n', before);
    place.cut_after = end == std::string_view::npos && got == sizeof place.bytes;
    if (place.cut_after) end = character_start(bytes, before + shown_after);
    if (end == std::string_view::npos) end = got;
    // The carriage return of a CRLF line end is no part of the line.
    if (!place.cut_after && end > before && bytes[end - 1] == '\r') --end;
    place.shown = bytes.substr(start, end - start);
    place.caret = before - start;
    return true;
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

// What the diagnostic says: the table's text; for a block without end marker the marker looked
// for, since the modes differ there; for a failure of a token or line that token or line, shown
// on the message's one line however long it is and whatever it holds, and why it is wrong.
void put_diagnostic_text(Writer& writer, Mode mode, const Failure& failure) {
    put(writer, message_row(failure.kind).diagnostic);
    if (failure.kind == FailureKind::no_end_marker) {
        const BlockDescription& blocks = mode_row(mode).blocks;
        put(writer, blocks.markers_are_prefixes ? " (a line that begins with \"" : " (\"");
        put(writer, blocks.end_marker);
        put(writer, blocks.markers_are_prefixes ? "\")" : "\" on a line of its own)");
    }
    Subject subject = message_row(failure.kind).subject;
    if (subject != Subject::token && subject != Subject::line) return;
    std::string_view quote = subject == Subject::token ? "@" : "";
    std::string_view shown = failure.token;
    bool cut = shown.size() > shown_token;
    put(writer, "\"");
    put(writer, quote);
    put_shown(writer, shown.substr(0, cut ? character_start(shown, shown_token) : shown.size()));
    if (cut) put(writer, "...");
    put(writer, quote);
    put(writer, "\"");
    if (failure.reason.empty()) return;
    put(writer, ": ");
    put(writer, failure.reason);
}

// Writes the piece of the place's line that is shown and a caret under the place.
void put_place_lines(Writer& writer, const Place& place) {
    std::string_view before_caret = place.shown.substr(0, place.caret);
    if (place.cut_before) put(writer, "...");
    put_shown(writer, place.shown);
    if (place.cut_after) put(writer, "...");
    put(writer, "\n");
    if (place.cut_before) put(writer, "   ");
    put_caret_line(writer, before_caret);
}

// Writes "PATH:LINE:COLUMN: KIND: " for a place.
void put_place_head(Writer& writer, std::string_view path, const Place& place, std::string_view kind) {
    put(writer, path);
    put(writer, ":");
    put(writer, decimal_text(static_cast<std::int64_t>(place.line)).view());
    put(writer, ":");
    put(writer, decimal_text(static_cast<std::int64_t>(place.column)).view());
    put(writer, kind);
}

// One side's line where a check found a difference; a line with no byte at the file's end is
// the end of the file.
void put_shown_line(Writer& writer, std::string_view label, const ShownLine& line) {
    put(writer, label);
    if (line.text.empty() && !line.ended) {
        put(writer, "(end of file)\n");
        return;
    }
    put_shown(writer, line.text);
    if (line.more > 0) {
        put(writer, " ... (");
        put(writer, decimal_text(static_cast<std::int64_t>(line.more)).view());
        put(writer, " more bytes)");
    }
    if (!line.ended) put(writer, " (no line end)");
    put(writer, "\n");
}

}  // namespace

void report_diagnostic(Mode mode, const Failure& failure, const TemplateReader& input, const char* input_path,
                       const char* output_path, std::FILE* out) {
    if (!failed(failure)) return;
    Writer writer{out, {}, 0};
    std::string_view path = diagnostic_path(failure, input_path, output_path);
    Place place;
    bool placed = failure.at != no_place && find_place(input, failure.kind, failure.at, place);
    if (placed) {
        put_place_head(writer, path, place, ": error: ");
    } else {
        put(writer, path);
        put(writer, ": error: ");
    }
    put_diagnostic_text(writer, mode, failure);
    if (failure.error != 0) {
        put(writer, ": ");
        put(writer, std::strerror(failure.error));
    }
    put(writer, "\n");
    if (placed) put_place_lines(writer, place);
    // In the form of a compiler's note, which editors show beside the error.
    Place note;
    if (failure.note_at != no_place && find_place(input, FailureKind::unclosed_token, failure.note_at, note)) {
        put_place_head(writer, path, note, ": note: ");
        put(writer, "this token runs across a line end; its closing \"@\" may be missing\n");
        put_place_lines(writer, note);
    }
    flush(writer);
    std::fflush(out);
}

void report_difference(std::uint64_t line, const ShownLine& committed, const ShownLine& generated,
                       const char* input_path, const char* output_path, std::FILE* out) {
    Writer writer{out, {}, 0};
    put(writer, output_path);
    put(writer, ":");
    put(writer, decimal_text(static_cast<std::int64_t>(line)).view());
    put(writer, ": error: ");
    put(writer, difference_text);
    put(writer, input_path);
    put(writer, "\n");
    put_shown_line(writer, committed_label, committed);
    put_shown_line(writer, generated_label, generated);
    flush(writer);
    std::fflush(out);
}

}  // namespace argforge
