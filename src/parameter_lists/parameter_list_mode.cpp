#include "parameter_lists/parameter_list_mode.h"

#include "parameter_lists/macro_expansion.h"
#include "text/files.h"
#include "text/line_reader.h"
#include "text/text.h"

#include <cstdio>
#include <vector>

namespace {

constexpr std::string_view start_marker = "@VARARGS";
constexpr std::string_view end_marker = "@ENDVAR";

int fail(const std::string& message) {
    print_message(message);
    return 1;
}

std::string error_message(std::string_view what, std::string_view path) {
    std::string message(what);
    message.append(path).push_back('\n');
    return message;
}

bool starts_with(std::string_view line, std::string_view marker) {
    return line.substr(0, marker.size()) == marker;
}

// A block's lines. A block larger than one part is read from the file again for each count,
// so that memory does not grow with the block; only a file that cannot seek has all of its
// parts held. The memory of earlier blocks' parts is used again.
struct BlockParts {
    std::vector<std::string> parts;  // parts[0..count) belong to this block while it is held
    std::size_t count = 0;
    std::vector<ParameterListBlock> prepared;
    bool streamed = false;           // whether the block is read again for each count
    std::int64_t start = 0;          // the file offset of the block's first line
    std::int64_t lines_end = 0;      // the file offset of its end marker line
    std::int64_t end = 0;            // the file offset just past its end marker line
};

// Appends block lines to the block's last part, or to a new part once the last one is full:
// no macro spans a line end, so each part expands on its own and no copy of a large block is
// ever held whole.
void collect_block_lines(BlockParts& block, std::string_view lines, bool seekable) {
    if (block.streamed) return;
    if (block.count == 0 || block.parts[block.count - 1].size() >= block_part_size) {
        if (block.count == 1 && seekable) {
            block.streamed = true;
            return;
        }
        if (block.count == block.parts.size()) block.parts.emplace_back();
        block.parts[block.count++].clear();
    }
    block.parts[block.count - 1].append(lines);
}

// Reads the block after its start marker line; false when its end marker never comes.
bool read_block(LineReader& reader, BlockParts& block) {
    block.count = 0;
    block.streamed = false;
    block.start = line_reader_offset(reader);
    std::string_view line;
    for (;;) {
        // Runs of lines that cannot be the end marker are taken whole.
        std::string_view lines = take_lines_not_starting_with(reader, end_marker, block_part_size);
        if (!lines.empty()) {
            collect_block_lines(block, lines, reader.seekable);
            continue;
        }
        block.lines_end = line_reader_offset(reader);
        if (!read_line(reader, line)) return false;
        if (starts_with(line, end_marker)) break;
        collect_block_lines(block, line, reader.seekable);
    }
    block.end = line_reader_offset(reader);
    return true;
}

void write_count_line(ByteWriter& pending, std::int64_t count) {
    write_bytes(pending, "//N=");
    write_decimal(pending, count);
    write_bytes(pending, "\n");
}

bool write_when_full(std::FILE* output, ByteWriter& pending) {
    return bytes_written(pending) < output_chunk_size || write_pending(output, pending);
}

// Writes the comment line and the expanded copy for every count from 0 to count_limit.
bool write_held_copies(std::int32_t count_limit, BlockParts& block, ParameterLists& lists, std::FILE* output,
                       ByteWriter& pending) {
    write_count_line(pending, 0);
    block.prepared.resize(block.count);
    for (std::size_t i = 0; i < block.count; ++i) {
        prepare_parameter_list_block(block.parts[i], pending, block.prepared[i]);
        if (!write_when_full(output, pending)) return false;
    }
    for (std::int64_t count = 1; count <= count_limit; ++count) {
        write_count_line(pending, count);
        for (const ParameterListBlock& part : block.prepared) {
            write_parameter_list_copy(part, lists, static_cast<std::int32_t>(count), pending);
            if (!write_when_full(output, pending)) return false;
        }
    }
    return true;
}

// The same for a streamed block, read again from the file for each count; returns "" or the
// message of the first failure.
std::string write_streamed_copies(std::int32_t count_limit, LineReader& reader, BlockParts& block,
                                  ParameterLists& lists, std::FILE* output, const std::string& input_path,
                                  const std::string& output_path, ByteWriter& pending) {
    if (block.parts.empty()) block.parts.emplace_back();
    if (block.prepared.empty()) block.prepared.emplace_back();
    std::string& part = block.parts[0];
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        write_count_line(pending, count);
        bool written = true;
        auto expand = [&] {
            write_parameter_list_copy_once(part, lists, static_cast<std::int32_t>(count), pending, block.prepared[0]);
            written = written && write_when_full(output, pending);
            part.clear();
        };
        part.clear();
        bool read = reread_lines(reader, block.start, block.lines_end, block_part_size, [&](std::string_view lines) {
            part.append(lines);
            if (part.size() >= block_part_size) expand();
        });
        if (!read) return cant_read_message(input_path);
        if (!part.empty()) expand();
        if (!written) return cant_write_message(output_path);
    }
    if (!seek_line_reader(reader, block.end)) return cant_read_message(input_path);
    return {};
}

// Runs the piece loop, leaving in pending what is not written yet; returns "" or the message
// of the first failure.
std::string copy_pieces(std::int32_t count_limit, std::FILE* input, std::FILE* output,
                        const std::string& input_path, const std::string& output_path, ByteWriter& pending) {
    LineReader reader = make_line_reader(input);
    ParameterLists lists;
    std::string_view line;
    BlockParts block;
    for (;;) {
        // Runs of ordinary lines are taken whole; single lines only near markers and reads.
        if (std::string_view run = take_lines_not_starting_with(reader, start_marker); !run.empty()) {
            write_bytes(pending, run);
            if (!write_when_full(output, pending))
                return cant_write_message(output_path);
            continue;
        }
        if (!read_line(reader, line)) break;
        if (starts_with(line, start_marker)) {
            bool ended = read_block(reader, block);
            if (reader.failed) return cant_read_message(input_path);
            if (!ended) return std::string(no_matching_endvar_message);
            if (count_limit < 0) continue;
            if (block.streamed) {
                std::string message = write_streamed_copies(count_limit, reader, block, lists, output, input_path,
                                                            output_path, pending);
                if (!message.empty()) return message;
            } else if (!write_held_copies(count_limit, block, lists, output, pending)) {
                return cant_write_message(output_path);
            }
        } else {
            write_bytes(pending, line);
        }
        if (!write_when_full(output, pending))
            return cant_write_message(output_path);
    }
    if (reader.failed) return cant_read_message(input_path);
    return {};
}

int copy_and_expand(std::int32_t count_limit, std::FILE* input, std::FILE* output,
                    const std::string& input_path, const std::string& output_path) {
    std::string pending_bytes;  // output gathered for one large write
    pending_bytes.reserve(2 * output_chunk_size);  // reserved, not touched, until written
    ByteWriter pending = start_writing(pending_bytes);
    std::string message = copy_pieces(count_limit, input, output, input_path, output_path, pending);
    // What came before a failure stays in the output.
    bool written = write_pending(output, pending) && std::fflush(output) == 0;
    if (message.empty() && !written) message = cant_write_message(output_path);
    if (message.empty()) return 0;
    return fail(message);
}

}  // namespace

std::string cant_open_message(std::string_view path) {
    return error_message("Error, can't open ", path);
}

std::string same_file_error_message(std::string_view output_path) {
    return error_message("Error, input and output are the same file ", output_path);
}

std::string cant_write_message(std::string_view path) {
    return error_message("Error, can't write ", path);
}

std::string cant_read_message(std::string_view path) {
    return error_message("Error, can't read ", path);
}

int run_parameter_list_mode(std::int32_t count_limit, const std::string& input_path,
                            const std::string& output_path) {
    std::FILE* input = open_input_file(input_path);
    if (!input) return fail(cant_open_message(input_path));
    // Checked before the output is opened, since opening it empties it.
    if (same_existing_file(input_path, output_path)) {
        std::fclose(input);
        return fail(same_file_error_message(output_path));
    }
    std::FILE* output = open_output_file(output_path);
    if (!output) {
        std::fclose(input);
        return fail(cant_open_message(output_path));
    }
    int status = copy_and_expand(count_limit, input, output, input_path, output_path);
    bool closed = std::fclose(output) == 0;
    std::fclose(input);
    if (!closed && status == 0) return fail(cant_write_message(output_path));
    return status;
}
