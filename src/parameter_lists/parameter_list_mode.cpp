#include "parameter_lists/parameter_list_mode.h"

#include "parameter_lists/macro_expansion.h"
#include "text/file_checks.h"
#include "text/line_reader.h"
#include "text/text.h"

#include <cstdio>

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

// Writes the comment line and the expanded copy for every count from 0 to count_limit.
bool write_copies(std::int32_t count_limit, std::string block, ParameterLists& lists, std::FILE* output,
                  std::string& pending) {
    if (count_limit < 0) return true;
    ParameterListBlock prepared = prepare_parameter_list_block(std::move(block));
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        pending.append("//N=");
        append_decimal(pending, count);
        pending.push_back('\n');
        append_parameter_list_copy(prepared, lists, static_cast<std::int32_t>(count), pending);
        if (pending.size() >= output_chunk_size && !write_pending(output, pending)) return false;
    }
    return true;
}

int copy_and_expand(std::int32_t count_limit, std::FILE* input, std::FILE* output,
                    const std::string& input_path, const std::string& output_path) {
    LineReader reader = make_line_reader(input);
    ParameterLists lists;
    std::string_view line;
    std::string block;
    std::string pending;
    while (read_line(reader, line)) {
        if (starts_with(line, start_marker)) {
            block.clear();
            bool ended = false;
            while (!ended && read_line(reader, line)) {
                ended = starts_with(line, end_marker);
                if (!ended) block.append(line);
            }
            if (reader.failed) break;
            // What came before the block stays in the output.
            if (!ended) return write_pending(output, pending) ? fail(std::string(no_matching_endvar_message))
                                                             : fail(cant_write_message(output_path));
            if (!write_copies(count_limit, std::move(block), lists, output, pending))
                return fail(cant_write_message(output_path));
        } else {
            pending.append(line);
        }
        if (pending.size() >= output_chunk_size && !write_pending(output, pending))
            return fail(cant_write_message(output_path));
    }
    if (!write_pending(output, pending) || std::fflush(output) != 0) return fail(cant_write_message(output_path));
    if (reader.failed) return fail(cant_read_message(input_path));
    return 0;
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
