#include "parameter_lists/parameter_list_mode.h"

#include "io/buffer_sizes.h"
#include "io/line_reader.h"
#include "parameter_lists/macro_expansion.h"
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
    if (gather_lines_until(reader, end_marker, block, line)) return {};
    return {reader.failed ? FailureKind::read : FailureKind::no_end_marker};
}

// A copy is made slice by slice, each a run of whole lines: no pattern of the macro table holds
// a line end, so each slice expands on its own, and the output is written as it fills instead
// of being held for a whole copy (large blocks about 20% faster, where a new page is dear).
Failure write_copy(std::string_view block, std::int32_t count, Output& output, ExpansionMemory& memory) {
    for (std::size_t position = 0; position < block.size();) {
        std::size_t slice_end = std::min(position + parameter_list_slice_size, block.size());
        std::size_t line_end = block.find('\n', slice_end - 1);
        std::size_t end = line_end == std::string_view::npos ? block.size() : line_end + 1;
        expand_parameter_lists(block.substr(position, end - position), count, output.text, memory);
        if (Failure failure = write_when_chunk_fills(output); failed(failure)) return failure;
        position = end;
    }
    return {};
}

// See the counted-copy mode's write_copies for why the two loops stay apart.
Failure write_copies(std::int32_t count_limit, std::string_view block, Output& output, ExpansionMemory& memory) {
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        output.text.append("//N=");
        append_decimal(output.text, count);
        output.text.push_back('\n');
        // An empty block makes no slice: its comment lines are written here.
        Failure failure = write_when_chunk_fills(output);
        if (!failed(failure)) failure = write_copy(block, static_cast<std::int32_t>(count), output, memory);
        if (failed(failure)) return failure;
    }
    return {};
}

}  // namespace

Failure run_parameter_list_mode(std::int32_t count_limit, ModeFiles& files) {
    LineReader reader = make_line_reader(files.input);
    std::string block;
    block.reserve(files.reservation);
    ExpansionMemory memory;
    Output& output = files.output;
    std::string_view line;
    for (;;) {
        // Runs of ordinary lines are taken whole; single lines only near markers and reads.
        if (std::string_view run = take_lines_not_starting_with(reader, start_marker); !run.empty()) {
            output.text.append(run);
        } else if (!read_line(reader, line)) {
            return {reader.failed ? FailureKind::read : FailureKind::none};
        } else if (!starts_with(line, start_marker)) {
            output.text.append(line);
        } else if (Failure failure = read_block(reader, block); failed(failure)) {
            return failure;
        } else if (count_limit >= 0) {
            if (failure = write_copies(count_limit, block, output, memory); failed(failure)) return failure;
        }
        if (Failure failure = write_when_chunk_fills(output); failed(failure)) return failure;
    }
}
