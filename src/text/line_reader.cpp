#include "text/line_reader.h"

#include <cstring>

namespace {

constexpr std::size_t chunk_size = 1 << 16;

bool refill(LineReader& reader) {
    reader.buffer.resize(chunk_size);
    std::size_t got = std::fread(reader.buffer.data(), 1, chunk_size, reader.file);
    reader.buffer.resize(got);
    reader.position = 0;
    if (got == 0 && std::ferror(reader.file)) reader.failed = true;
    return got > 0;
}

}  // namespace

LineReader make_line_reader(std::FILE* file) {
    LineReader reader;
    reader.file = file;
    return reader;
}

bool read_line(LineReader& reader, std::string& line) {
    bool got_bytes = false;
    for (;;) {
        if (reader.position == reader.buffer.size() && !refill(reader))
            return got_bytes && !reader.failed;
        const char* start = reader.buffer.data() + reader.position;
        std::size_t left = reader.buffer.size() - reader.position;
        const void* end = std::memchr(start, '\n', left);
        std::size_t take = end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) + 1 : left;
        line.append(start, take);
        reader.position += take;
        got_bytes = true;
        if (end) return true;
    }
}
