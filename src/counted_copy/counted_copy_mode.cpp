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

// Appends a block line to the block's last part, or to a new part once the last one is full
// and no token is open at its end: a part then expands on its own, and no copy of a large
// block is ever held whole.
void collect_block_line(std::vector<std::string>& parts, bool& token_open, std::string_view line) {
    if (parts.empty() || (parts.back().size() >= output_chunk_size && !token_open)) {
        parts.emplace_back();
        // Later parts are known to be large: growing them step by step touches more memory.
        if (parts.size() > 1) parts.back().reserve(output_chunk_size + line.size() + 1);
    }
    parts.back().append(line).push_back('\n');
    if (std::count(line.begin(), line.end(), '@') % 2 == 1) token_open = !token_open;
}

// Appends the copies for every count to pending, writing it out as it fills; returns "" or
// the message of the first failure.
std::string write_copies(std::int32_t count_limit, const std::vector<std::string>& parts,
                         CountedCopyFiles& files, std::string& pending) {
    if (count_limit < 0) return {};
    std::vector<CountedCopyBlock> parsed;
    for (const std::string& part : parts) {
        parsed.push_back(parse_counted_copy_block(part));
        if (!parsed.back().fault.empty()) return parsed.back().fault;
    }
    for (std::int64_t count = 0; count <= count_limit; ++count) {
        for (CountedCopyBlock& part : parsed) {
            append_counted_copy(part, static_cast<std::int32_t>(count), pending);
            if (pending.size() >= output_chunk_size && !write_pending(files.output, pending))
                return could_not_write_message(files.output_path);
        }
    }
    return {};
}

// Runs the line loop, leaving in pending what is not written yet; returns "" or the message
// of the first failure.
std::string copy_lines(std::int32_t count_limit, CountedCopyFiles& files, std::string& pending) {
    LineReader reader = make_line_reader(files.input);
    std::string_view line;
    std::vector<std::string> parts;
    bool exhausted = false;
    while (!exhausted) {
        exhausted = !read_counted_copy_line(reader, line);
        if (reader.failed) return could_not_read_message(files.input_path);
        if (!is_marker(line, start_marker)) {
            // Each ordinary line reaches the file as soon as it is read.
            pending.append(line).push_back('\n');
            if (!write_pending(files.output, pending) || std::fflush(files.output) != 0)
                return could_not_write_message(files.output_path);
            continue;
        }
        parts.clear();
        bool token_open = false;
        for (;;) {
            if (exhausted) return std::string(no_matching_endargs_message);
            exhausted = !read_counted_copy_line(reader, line);
            if (reader.failed) return could_not_read_message(files.input_path);
            if (is_marker(line, end_marker)) break;
            collect_block_line(parts, token_open, line);
        }
        if (std::string message = write_copies(count_limit, parts, files, pending); !message.empty())
            return message;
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
    std::string pending;  // copies gathered for one large write
    pending.reserve(2 * output_chunk_size);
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
