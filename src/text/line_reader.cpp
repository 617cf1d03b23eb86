#include "text/line_reader.h"

#include <cstring>

namespace {

// Test builds read in small chunks, so that small inputs meet every boundary.
#ifdef ARGFORGE_SMALL_BUFFERS
constexpr std::size_t chunk_size = 13;
#else
constexpr std::size_t chunk_size = 1 << 17;
#endif

bool refill(LineReader& reader) {
    reader.buffer.resize(chunk_size);
    std::size_t got = std::fread(reader.buffer.data(), 1, chunk_size, reader.file);
    reader.buffer.resize(got);
    reader.position = 0;
    if (got == 0 && std::ferror(reader.file)) reader.failed = true;
    return got > 0;
}

// Takes the buffered bytes up to and including the next line end, or all of them.
std::string_view take_up_to_line_end(LineReader& reader, bool& complete) {
    const char* start = reader.buffer.data() + reader.position;
    std::size_t left = reader.buffer.size() - reader.position;
    const void* end = std::memchr(start, '\n', left);
    complete = end != nullptr;
    std::size_t length = complete ? static_cast<std::size_t>(static_cast<const char*>(end) - start) + 1 : left;
    reader.position += length;
    return {start, length};
}

// Where the first line of text (which starts a line) that begins with prefix starts. The
// search runs on the prefix's first byte, which for the markers ("@") is rare in text.
std::size_t find_line_starting_with(std::string_view text, std::string_view prefix) {
    for (std::size_t at = text.find(prefix[0]); at != std::string_view::npos; at = text.find(prefix[0], at + 1)) {
        if ((at == 0 || text[at - 1] == '\n') && text.substr(at, prefix.size()) == prefix) return at;
    }
    return std::string_view::npos;
}

}  // namespace

LineReader make_line_reader(std::FILE* file) {
    LineReader reader;
    reader.file = file;
    return reader;
}

std::string_view take_lines_not_starting_with(LineReader& reader, std::string_view prefix) {
    std::string_view rest = std::string_view(reader.buffer).substr(reader.position);
    std::size_t end = find_line_starting_with(rest, prefix);
    if (end == std::string_view::npos) {
        // The line cut off at the end of the buffer is left to read_line.
        std::size_t last_line_end = rest.rfind('\n');
        end = last_line_end == std::string_view::npos ? 0 : last_line_end + 1;
    }
    reader.position += end;
    return rest.substr(0, end);
}

bool read_line(LineReader& reader, std::string_view& line) {
    bool complete = false;
    if (reader.position < reader.buffer.size()) {
        line = take_up_to_line_end(reader, complete);
        if (complete) return true;
    } else {
        line = {};
    }
    // The line goes on past this chunk: gather it until its line end or the end of the input.
    reader.carried.assign(line);
    while (!complete && refill(reader)) reader.carried.append(take_up_to_line_end(reader, complete));
    line = reader.carried;
    return !line.empty() && !reader.failed;
}
