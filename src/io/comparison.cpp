#include "io/comparison.h"

#include <algorithm>

namespace argforge {

namespace {

// How much of the file one read takes, and of the output one piece: a choice, large enough
// that the cost of a call vanishes; test builds make it tiny, so that small files meet every
// boundary.
#ifdef ARGFORGE_SMALL_BUFFERS
constexpr std::size_t piece_size = 17;
#else
constexpr std::size_t piece_size = 1 << 17;
#endif

// Appends bytes to out without the carriage return of each CRLF line end; a carriage return
// at the end waits in cr_waiting for the byte behind it.
void append_without_crlf(std::string_view bytes, bool& cr_waiting, std::string& out) {
    while (!bytes.empty()) {
        if (cr_waiting && bytes.front() != '\n') out.push_back('\r');
        cr_waiting = false;
        std::size_t cr = bytes.find('\r');
        out.append(bytes.substr(0, cr));
        if (cr == std::string_view::npos) return;
        cr_waiting = true;
        bytes.remove_prefix(cr + 1);
    }
}

// Reads the file until there are bytes to compare or the file ends.
Failure read_file_bytes(Comparison& comparison, std::FILE* file) {
    comparison.file_bytes.clear();
    comparison.file_at = 0;
    comparison.read.resize(piece_size);
    while (comparison.file_bytes.empty()) {
        std::size_t got = std::fread(comparison.read.data(), 1, piece_size, file);
        if (got == 0) {
            if (std::ferror(file)) return system_failure(FailureKind::read_output);
            if (comparison.file_cr) comparison.file_bytes.push_back('\r');
            comparison.file_cr = false;
            return {};
        }
        append_without_crlf(std::string_view(comparison.read).substr(0, got), comparison.file_cr, comparison.file_bytes);
    }
    return {};
}

// Adds bytes of a line to what is shown of it.
void extend(ShownLine& line, std::string_view bytes) {
    std::size_t kept = std::min(bytes.size(), shown_line_size - std::min(shown_line_size, line.text.size()));
    line.text.append(bytes.substr(0, kept));
    line.more += bytes.size() - kept;
}

// Follows the lines of bytes that are the same on both sides.
void pass_equal(Comparison& comparison, std::string_view equal) {
    if (std::size_t last = equal.rfind('\n'); last != std::string_view::npos) {
        comparison.line += static_cast<std::uint64_t>(std::count(equal.begin(), equal.begin() + last + 1, '\n'));
        comparison.line_start.clear();
        comparison.line_length = 0;
        equal.remove_prefix(last + 1);
    }
    comparison.line_length += equal.size();
    if (comparison.line_start.size() < shown_line_size)
        comparison.line_start.append(equal.substr(0, shown_line_size - comparison.line_start.size()));
}

// The sides differ at the file's next byte: both lines begin with what they share, and the
// file's is read to its end.
Failure begin_difference(Comparison& comparison, std::FILE* file) {
    comparison.differs = true;
    ShownLine shared{comparison.line_start, comparison.line_length - comparison.line_start.size(), false};
    comparison.committed = shared;
    comparison.generated = shared;
    for (;;) {
        if (comparison.file_at == comparison.file_bytes.size())
            if (Failure failure = read_file_bytes(comparison, file); failed(failure)) return failure;
        std::string_view ahead = std::string_view(comparison.file_bytes).substr(comparison.file_at);
        if (ahead.empty()) return {};
        std::size_t end = ahead.find('\n');
        extend(comparison.committed, ahead.substr(0, end));
        if (end != std::string_view::npos) {
            comparison.committed.ended = true;
            return {};
        }
        comparison.file_at = comparison.file_bytes.size();
    }
}

// Gathers the output's line where the sides differ, up to its line end.
void gather_output_line(Comparison& comparison, std::string_view output) {
    if (comparison.output_line_done) return;
    std::size_t end = output.find('\n');
    extend(comparison.generated, output.substr(0, end));
    comparison.generated.ended = end != std::string_view::npos;
    comparison.output_line_done = comparison.generated.ended;
}

// Compares output, without its CRLF line ends, with the file's next bytes.
Failure compare_piece(Comparison& comparison, std::FILE* file, std::string_view output) {
    while (!comparison.differs && !output.empty()) {
        if (comparison.file_at == comparison.file_bytes.size())
            if (Failure failure = read_file_bytes(comparison, file); failed(failure)) return failure;
        std::string_view ahead = std::string_view(comparison.file_bytes).substr(comparison.file_at);
        std::size_t size = std::min(ahead.size(), output.size());
        std::size_t equal = static_cast<std::size_t>(
            std::mismatch(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(size), ahead.begin()).first -
            output.begin());
        pass_equal(comparison, output.substr(0, equal));
        comparison.file_at += equal;
        output.remove_prefix(equal);
        // The file ended, or a byte differs.
        if (equal == size && !ahead.empty()) continue;
        if (Failure failure = begin_difference(comparison, file); failed(failure)) return failure;
    }
    if (comparison.differs) gather_output_line(comparison, output);
    return {};
}

}  // namespace

Failure compare_with_file(Comparison& comparison, std::FILE* file, std::string_view text) {
    while (!text.empty() && !comparison.output_line_done) {
        std::string_view piece = text.substr(0, piece_size);
        text.remove_prefix(piece.size());
        comparison.output_piece.clear();
        append_without_crlf(piece, comparison.output_cr, comparison.output_piece);
        if (Failure failure = compare_piece(comparison, file, comparison.output_piece); failed(failure)) return failure;
    }
    return {};
}

Failure finish_comparison(Comparison& comparison, std::FILE* file) {
    if (comparison.output_cr) {
        comparison.output_cr = false;
        if (Failure failure = compare_piece(comparison, file, "\r"); failed(failure)) return failure;
    }
    comparison.output_line_done = true;
    if (comparison.differs) return {};
    if (comparison.file_at == comparison.file_bytes.size())
        if (Failure failure = read_file_bytes(comparison, file); failed(failure)) return failure;
    if (comparison.file_at == comparison.file_bytes.size()) return {};
    return begin_difference(comparison, file);
}

}  // namespace argforge
