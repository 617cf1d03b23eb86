#include "counted_copy/counted_copy_mode.h"

#include "counted_copy/token_expansion.h"
#include "text/files.h"
#include "text/line_reader.h"
#include "text/text.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::string_view start_marker = "@VARARGS@";
constexpr std::string_view end_marker = "@ENDARGS@";

std::string quoted_path_message(std::string_view before, std::string_view path) {
    std::string message(before);
    message.append(" \"").append(path).append("\".\n");
    return message;
}

int fail(const std::string& message) {
    print_message(message);
    return 1;
}

// A marker line may keep the carriage return of a CRLF line end.
bool is_marker(std::string_view line, std::string_view marker) {
    if (line.size() == marker.size() + 1 && line.back() == '\r') line.remove_suffix(1);
    return line == marker;
}

// Reads the next line without its line end; false once the input is exhausted, which is also
// the case for the text after the last line end.
bool read_counted_copy_line(LineReader& reader, std::string_view& line) {
    read_line(reader, line);
    if (line.empty() || line.back() != '\n') return false;
    line.remove_suffix(1);
    return true;
}

// The lines of a block. A block larger than one part is read from the file again for each
// count, so that memory does not grow with the block; only a file that cannot seek has all
// of its parts held.
struct BlockLines {
    std::string part;                // the part being filled
    std::vector<std::string> held;   // the parts read so far, while the block is held
    std::size_t held_count = 0;      // held[0..held_count) belong to this block; the rest is spare memory
    std::vector<CountedCopyBlock> parsed;
    RecentLists recent;              // the lists lately expanded for a streamed block
    bool streamed = false;           // whether the block is read again for each count
    std::string fault;               // the first token fault of a streamed block
    std::int64_t start = 0;          // the file offset of the block's first line
    std::int64_t lines_end = 0;      // the file offset of its end marker line
    std::int64_t end = 0;            // the file offset just past its end marker line
    bool input_ends = false;         // whether the end marker line ends the input, without a line end
};

// Adds lines to block.part, first handing a full part to take() when no token is open at its end.
template <typename Take>
void add_block_lines(BlockLines& block, bool& token_open, std::string_view lines, Take take) {
    if (block.part.size() >= block_part_size && !token_open) {
        take();
        block.part.clear();
    }
    block.part.append(lines);
    if (std::count(lines.begin(), lines.end(), '@') % 2 == 1) token_open = !token_open;
}

void check_tokens(BlockLines& block, const std::string& part) {
    if (block.fault.empty()) block.fault = counted_copy_fault(part);
}

// Keeps block.part among the held parts, or, once a second part comes from a file that can
// seek, only checks the parts' tokens from then on.
void hold_part(BlockLines& block, const LineReader& reader) {
    if (block.streamed) {
        check_tokens(block, block.part);
        return;
    }
    if (block.held_count == block.held.size()) block.held.emplace_back();
    block.held[block.held_count++].swap(block.part);
    if (block.held_count == 2 && reader.seekable) {
        block.streamed = true;
        for (std::size_t i = 0; i < block.held_count; ++i) check_tokens(block, block.held[i]);
        block.held_count = 0;
        block.held.resize(1);  // one spare part is enough from now on
    }
}

// Reads the block after its start marker line, holding or checking its parts; returns "" or
// the message of a failure.
std::string read_block(LineReader& reader, const CountedCopyFiles& files, BlockLines& block) {
    block.held_count = 0;
    block.streamed = false;
    block.fault.clear();
    block.part.clear();
    block.start = line_reader_offset(reader);
    auto hold = [&] { hold_part(block, reader); };
    bool token_open = false;
    std::string_view line;
    for (;;) {
        // Runs of lines that cannot be the end marker are taken whole.
        std::string_view lines = take_lines_not_starting_with(reader, end_marker, block_part_size);
        if (!lines.empty()) {
            add_block_lines(block, token_open, lines, hold);
            continue;
        }
        block.lines_end = line_reader_offset(reader);
        bool complete = read_counted_copy_line(reader, line);
        if (reader.failed) return could_not_read_message(files.input_path);
        if (is_marker(line, end_marker)) {
            block.input_ends = !complete;
            break;
        }
        if (!complete) return std::string(no_matching_endargs_message);
        add_block_lines(block, token_open, {line.data(), line.size() + 1}, hold);  // with its line end
    }
    if (!block.part.empty()) hold();
    block.end = line_reader_offset(reader);
    return {};
}

bool write_when_full(ByteWriter& pending, CountedCopyFiles& files) {
    return bytes_written(pending) < output_chunk_size || write_pending(files.output, pending);
}

// Writes the copies of a held block for every count to pending, writing it out as it fills;
// returns "" or the message of the first failure.
std::string write_held_copies(std::int32_t count_limit, BlockLines& block, CountedCopyFiles& files,
                              ByteWriter& pending) {
    block.parsed.resize(block.held_count);
    for (std::size_t i = 0; i < block.held_count; ++i) {
        parse_counted_copy_block(block.held[i], block.parsed[i]);
        if (!block.parsed[i].fault.empty()) return block.parsed[i].fault;
    }
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        for (CountedCopyBlock& part : block.parsed) {
            write_counted_copy(part, static_cast<std::int32_t>(count), pending);
            if (!write_when_full(pending, files)) return could_not_write_message(files.output_path);
        }
    }
    return {};
}

// The same for a streamed block, read again from the file for each count.
std::string write_streamed_copies(std::int32_t count_limit, LineReader& reader, BlockLines& block,
                                  CountedCopyFiles& files, ByteWriter& pending) {
    if (!block.fault.empty()) return block.fault;
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        bool written = true;
        auto expand = [&] {
            write_counted_copy_once(block.part, static_cast<std::int32_t>(count), block.recent, pending);
            written = written && write_when_full(pending, files);
        };
        bool token_open = false;
        block.part.clear();
        bool read = reread_lines(reader, block.start, block.lines_end, block_part_size, [&](std::string_view lines) {
            add_block_lines(block, token_open, lines, expand);
        });
        if (!read) return could_not_read_message(files.input_path);
        if (!block.part.empty()) expand();
        if (!written) return could_not_write_message(files.output_path);
    }
    if (!seek_line_reader(reader, block.end)) return could_not_read_message(files.input_path);
    return {};
}

// Runs the line loop, leaving in pending what is not written yet; returns "" or the message
// of the first failure.
std::string copy_lines(std::int32_t count_limit, CountedCopyFiles& files, ByteWriter& pending) {
    LineReader reader = make_line_reader(files.input);
    BlockLines block;
    std::string_view line;
    for (bool complete = true; complete;) {
        complete = read_counted_copy_line(reader, line);
        if (reader.failed) return could_not_read_message(files.input_path);
        if (!is_marker(line, start_marker)) {
            // Each ordinary line reaches the file as soon as it is read.
            write_bytes(pending, line);
            write_bytes(pending, "\n");
            if (!write_pending(files.output, pending) || std::fflush(files.output) != 0)
                return could_not_write_message(files.output_path);
            continue;
        }
        if (!complete) return std::string(no_matching_endargs_message);
        if (std::string message = read_block(reader, files, block); !message.empty()) return message;
        complete = !block.input_ends;
        if (count_limit < 0) continue;
        std::string message = block.streamed ? write_streamed_copies(count_limit, reader, block, files, pending)
                                             : write_held_copies(count_limit, block, files, pending);
        if (!message.empty()) return message;
    }
    return {};
}

}  // namespace

std::string could_not_open_message(std::string_view path) {
    return quoted_path_message("Could not open file", path);
}

std::string same_file_message(std::string_view output_path) {
    return quoted_path_message("Input and output are the same file", output_path);
}

std::string could_not_write_message(std::string_view path) {
    return quoted_path_message("Could not write file", path);
}

std::string could_not_read_message(std::string_view path) {
    return quoted_path_message("Could not read file", path);
}

bool open_counted_copy_files(const std::string& input_path, const std::string& output_path,
                             CountedCopyFiles& files) {
    files.input_path = input_path;
    files.output_path = output_path;
    files.input = open_input_file(input_path);
    if (!files.input) {
        print_message(could_not_open_message(input_path));
        return false;
    }
    // Checked before the output is opened, since opening it empties it.
    std::string message;
    if (same_existing_file(input_path, output_path)) {
        message = same_file_message(output_path);
    } else if (files.output = open_output_file(output_path); !files.output) {
        message = could_not_open_message(output_path);
    }
    if (message.empty()) return true;
    std::fclose(files.input);
    files.input = nullptr;
    print_message(message);
    return false;
}

int run_counted_copy_mode(std::int32_t count_limit, CountedCopyFiles& files) {
    std::string pending_bytes;  // copies gathered for one large write
    pending_bytes.reserve(2 * output_chunk_size);  // reserved, not touched, until written
    ByteWriter pending = start_writing(pending_bytes);
    std::string message = copy_lines(count_limit, files, pending);
    // What came before a failure stays in the output.
    bool written = write_pending(files.output, pending) && std::fflush(files.output) == 0;
    if (message.empty() && !written) message = could_not_write_message(files.output_path);
    if (message.empty()) return 0;
    return fail(message);
}

int close_counted_copy_files(CountedCopyFiles& files, int status) {
    bool closed = std::fclose(files.output) == 0;
    std::fclose(files.input);
    files.output = files.input = nullptr;
    if (!closed && status == 0) return fail(could_not_write_message(files.output_path));
    return status;
}
