#include "report/messages.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace argforge {

int report_failure(Mode mode, const Failure& failure, std::string_view input_path, std::string_view output_path) {
    if (!failed(failure)) return 0;
    std::string_view subject;
    switch (message_row(failure.kind).subject) {
    case Subject::nothing: break;
    case Subject::input_path: subject = input_path; break;
    case Subject::output_path: subject = output_path; break;
    case Subject::token: case Subject::line: subject = failure.token; break;
    }
    // Written in pieces: there may be no memory left to join them.
    const MessageText& text = message_text(mode, failure.kind);
    for (std::string_view piece : {text.before, subject, text.after})
        if (!piece.empty()) std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fflush(stdout);
    return 1;
}

namespace {

// The runtime terminates when it cannot allocate an exception; in this program only a bad_alloc
// is ever thrown, so that means memory ran out. The files are unbuffered: what was written
// stays.
// A terminate handler takes no argument: the mode is a template argument.
template <Mode mode>
[[noreturn]] void out_of_memory() {
    report_failure(mode, {FailureKind::out_of_memory}, {}, {});
    std::_Exit(1);
}

// In the order of Mode.
constexpr void (*out_of_memory_handlers[])() = {out_of_memory<Mode::counted_copy>,
                                                out_of_memory<Mode::parameter_lists>, out_of_memory<Mode::family>};
static_assert(std::size(out_of_memory_handlers) == std::size(modes));

}  // namespace

void report_out_of_memory_at_terminate(Mode mode) {
    std::set_terminate(out_of_memory_handlers[static_cast<std::size_t>(mode)]);
}

void print_message(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}

int print_usage() {
    for (std::string_view rest = usage_text; !rest.empty();) {
        std::size_t end = rest.find('\n') + 1;
        print_message(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return 1;
}

}  // namespace argforge
