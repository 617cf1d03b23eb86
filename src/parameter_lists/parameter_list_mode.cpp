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

// What a run keeps from line to line.
struct ParameterListRun {
    std::int32_t count_limit;
    LineReader reader;
    Output& output;
    LineDirectives directives;
    std::string block = {};
    ExpansionMemory memory = {};
};

// Reads the lines after the start marker at marker_at up to the end marker into the block,
// line ends included.
Failure read_block(ParameterListRun& run, std::uint64_t marker_at) {
    run.block.clear();
    std::string_view line;
    if (gather_lines_until(run.reader, end_marker, run.block, line)) {
        count_template_lines(run.directives, run.block);
        count_template_lines(run.directives, line);
        return {};
    }
    return run.reader.failed ? read_failure(run.reader) : Failure{FailureKind::no_end_marker, {}, marker_at};
}

// A copy is made slice by slice, each a run of whole lines: no pattern of the macro table holds
// a line end, so each slice expands on its own, and the output is written as it fills instead
// of being held for a whole copy (large blocks about 20% faster, where a new page is dear).
Failure write_copy(ParameterListRun& run, std::int32_t count) {
    std::string_view block = run.block;
    for (std::size_t position = 0; position < block.size();) {
        std::size_t slice_end = std::min(position + parameter_list_slice_size, block.size());
        std::size_t line_end = block.find('\n', slice_end - 1);
        std::size_t end = line_end == std::string_view::npos ? block.size() : line_end + 1;
        expand_parameter_lists(block.substr(position, end - position), count, run.output.text, run.memory);
        if (Failure failure = write_when_chunk_fills(run.output); failed(failure)) return failure;
        position = end;
    }
    return {};
}

// See the counted-copy mode's write_copies for why the two loops stay apart.
Failure write_copies(ParameterListRun& run, std::uint64_t first_line) {
    for (std::int64_t count = 0; count <= run.count_limit; ++count) {
        run.output.text.append("//N=");
        append_decimal(run.output.text, count);
        run.output.text.push_back('\n');
        append_line_directive(run.output.text, first_line, run.directives);
        // An empty block makes no slice: its comment lines are written here.
        Failure failure = run.block.empty() ? write_when_chunk_fills(run.output)
                                            : write_copy(run, static_cast<std::int32_t>(count));
        if (failed(failure)) return failure;
    }
    return {};
}

// Reads the block behind the start marker at marker_at and writes its copies.
Failure read_and_write_block(ParameterListRun& run, std::uint64_t marker_at) {
    std::uint64_t first_line = run.directives.line;
    if (Failure failure = read_block(run, marker_at); failed(failure)) return failure;
    if (run.count_limit >= 0)
        if (Failure failure = write_copies(run, first_line); failed(failure)) return failure;
    append_line_directive(run.output.text, run.directives.line, run.directives);
    return {};
}

}  // namespace

Failure run_parameter_list_mode(std::int32_t count_limit, ModeFiles& files, LineDirectives directives) {
    ParameterListRun run{count_limit, make_line_reader(files.input), files.output, std::move(directives)};
    run.block.reserve(files.reservation);
    append_line_directive(run.output.text, 1, run.directives);
    for (;;) {
        std::uint64_t line_at = reader_offset(run.reader);
        std::string_view line;
        // Runs of ordinary lines are taken whole; single lines only near markers and reads.
        if (std::string_view lines = take_lines_not_starting_with(run.reader, start_marker); !lines.empty()) {
            count_template_lines(run.directives, lines);
            run.output.text.append(lines);
        } else if (!read_line(run.reader, line)) {
            return run.reader.failed ? read_failure(run.reader) : Failure{};
        } else {
            count_template_lines(run.directives, line);
            if (!starts_with(line, start_marker)) {
                run.output.text.append(line);
            } else if (Failure failure = read_and_write_block(run, line_at); failed(failure)) {
                return failure;
            }
        }
        if (Failure failure = write_when_chunk_fills(run.output); failed(failure)) return failure;
    }
}
