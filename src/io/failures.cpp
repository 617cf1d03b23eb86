/*
 * Prints a failure's message for the mode on standard output and returns the exit status, 0 when
 * nothing failed, else 1.
 */
#include "io/failures.h"

#include <cstdio>

int report_failure(Mode mode, const Failure& failure, std::string_view input_path, std::string_view output_path) {
    if (!failed(failure)) return 0;
    // none has no row, so kind k sits at index k-1.
    const MessageRow& row = messages[static_cast<std::size_t>(failure.kind) - 1];
    std::string_view subject;
    switch (row.subject) {
    case Subject::nothing: break;
    case Subject::input_path: subject = input_path; break;
    case Subject::output_path: subject = output_path; break;
    case Subject::token: subject = failure.token; break;
    }
    // Written in pieces: there may be no memory left to join them.
    const MessageText& text = message_text(mode, failure.kind);
    // A bad operand "x" in counted_copy mode prints "Bad operand in @x@" and a line end.
    for (std::string_view piece : {text.before, subject, text.after})
        if (!piece.empty()) std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fflush(stdout);
    return 1;
}

void print_message(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}
