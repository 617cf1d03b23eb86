#include "parameter_lists/parameter_list_mode.h"

#include "parameter_lists/macro_expansion.h"
#include "text/line_reader.h"
#include "text/text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view start_marker = "@VARARGS";
constexpr std::string_view end_marker = "@ENDVAR";

bool starts_with(std::string_view line, std::string_view marker) {
    return line.substr(0, marker.size()) == marker;
}

// Reads the lines after a start marker up to the end marker into block, line ends included.
Failure read_block(LineReader& reader, std::string& block) {
    block.clear();
    std::string_view line;
    for (;;) {
        // Runs of lines that cannot be the end marker are taken whole.
        if (std::string_view lines = take_lines_not_starting_with(reader, end_marker); !lines.empty()) {
            block.append(lines);
            continue;
        }
        if (!read_line(reader, line)) return reader.failed ? Failure::read : Failure::no_end_marker;
        if (starts_with(line, end_marker)) return Failure::none;
        block.append(line);
    }
}

// A copy is made slice by slice, each a run of whole lines: no pattern of the macro table holds
// a line end, so each slice expands on its own, and the output is written as it fills instead
// of being held for a whole copy (large blocks about 20% faster, where a new page is dear).
#ifdef ARGFORGE_SMALL_BUFFERS  // test builds, so that small inputs meet every boundary
constexpr std::size_t slice_size = 7;
#else
constexpr std::size_t slice_size = 1 << 12;
#endif

Failure write_copy(std::string_view block, std::int32_t count, ModeFiles& files, ExpansionMemory& memory) {
    for (std::size_t position = 0; position < block.size();) {
        std::size_t line_end = block.find('\n', std::min(position + slice_size, block.size()) - 1);
        std::size_t end = line_end == std::string_view::npos ? block.size() : line_end + 1;
        expand_parameter_lists(block.substr(position, end - position), count, files.pending, memory);
        if (Failure failure = keep_output(files); failure != Failure::none) return failure;
        position = end;
    }
    return Failure::none;
}

Failure write_copies(std::int32_t count_limit, std::string_view block, ModeFiles& files, ExpansionMemory& memory) {
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        files.pending.append("//N=");
        append_decimal(files.pending, count);
        files.pending.push_back('\n');
        if (Failure failure = write_copy(block, static_cast<std::int32_t>(count), files, memory);
            failure != Failure::none)
            return failure;
    }
    return Failure::none;
}

}  // namespace

Failure run_parameter_list_mode(std::int32_t count_limit, ModeFiles& files) {
    LineReader reader = make_line_reader(files.input);
    std::string block;
    block.reserve(large_reservation);
    ExpansionMemory memory;
    std::string_view line;
    for (;;) {
        // Runs of ordinary lines are taken whole; single lines only near markers and reads.
        if (std::string_view run = take_lines_not_starting_with(reader, start_marker); !run.empty()) {
            files.pending.append(run);
        } else if (!read_line(reader, line)) {
            return reader.failed ? Failure::read : Failure::none;
        } else if (!starts_with(line, start_marker)) {
            files.pending.append(line);
        } else if (Failure failure = read_block(reader, block); failure != Failure::none) {
            return failure;
        } else if (count_limit >= 0) {
            if (failure = write_copies(count_limit, block, files, memory); failure != Failure::none) return failure;
        }
        if (Failure failure = keep_output(files); failure != Failure::none) return failure;
    }
}
