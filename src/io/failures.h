// What can go wrong in a run, the words each mode has for it, and the one place that says it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

/// The two modes, each with its own words for a failure.
enum class Mode : std::uint8_t { counted_copy, parameter_lists };

/// What can go wrong in a run; kinds stays last and counts the others.
enum class FailureKind : std::uint8_t {
    none, open_input, same_file, open_output, read, write,
    no_end_marker, unclosed_token, bad_operand, out_of_memory,
    kinds,
};

/// A failure's place when it has none in the template.
inline constexpr std::uint64_t no_place = ~std::uint64_t{0};

/// A failure: its kind, the token of a bad operand, the byte of the template where it arose
/// (a block's start marker, a token's opening "@"), and the system's error number.
struct Failure {
    FailureKind kind = FailureKind::none;
    std::string token = {};
    std::uint64_t at = no_place;
    int error = 0;
};

/// True unless failure is none.
inline bool failed(const Failure& failure) {
    return failure.kind != FailureKind::none;
}

/// A failure of kind with the system's reason for the call that just failed.
inline Failure system_failure(FailureKind kind) {
    return {kind, {}, no_place, errno};
}

/// What a message names between its two texts.
enum class Subject : std::uint8_t { nothing, input_path, output_path, token };

/// A message: its text ahead of the subject, and behind it.
struct MessageText {
    std::string_view before;
    std::string_view after;
};

/// One failure kind, its message in each mode, and what a diagnostic on standard error says.
struct MessageRow {
    FailureKind kind;
    Subject subject;
    MessageText counted_copy;
    MessageText parameter_lists;
    std::string_view diagnostic;
};

/// The messages, one row for each kind but none, in the order of FailureKind.
inline constexpr MessageRow messages[] = {
    {FailureKind::open_input, Subject::input_path,
     {"Could not open file \"", "\".\n"}, {"Error, can't open ", "\n"},
     "cannot open the template"},
    {FailureKind::same_file, Subject::output_path,
     {"Input and output are the same file \"", "\".\n"}, {"Error, input and output are the same file ", "\n"},
     "the template and the output are the same file"},
    {FailureKind::open_output, Subject::output_path,
     {"Could not open file \"", "\".\n"}, {"Error, can't open ", "\n"},
     "cannot open the output"},
    {FailureKind::read, Subject::input_path,
     {"Could not read file \"", "\".\n"}, {"Error, can't read ", "\n"},
     "cannot read the template"},
    {FailureKind::write, Subject::output_path,
     {"Could not write file \"", "\".\n"}, {"Error, can't write ", "\n"},
     "cannot write the output"},
    {FailureKind::no_end_marker, Subject::nothing,
     {"No matching @ENDARGS@ !\n", ""}, {"No matching @ENDVAR !!??\n", ""},
     "this block has no end marker"},
    // parlex has no tokens and never meets these two; they have words all the same, so that
    // no failure can end a run without a message.
    {FailureKind::unclosed_token, Subject::nothing,
     {"No ending @", ""}, {"Error, no ending @\n", ""},
     "this \"@\" is never closed"},
    {FailureKind::bad_operand, Subject::token,
     {"Bad operand in @", "@\n"}, {"Error, bad operand in @", "@\n"},
     "bad operand in "},
    {FailureKind::out_of_memory, Subject::nothing,
     {"Out of memory.\n", ""}, {"Error, out of memory\n", ""},
     "out of memory"},
};

/// Whether messages has a row for every kind but none, in order, each with words in both modes
/// and for a diagnostic.
constexpr bool every_failure_has_words() {
    constexpr std::size_t kinds = static_cast<std::size_t>(FailureKind::kinds);
    if (std::size(messages) != kinds - 1) return false;
    for (std::size_t i = 0; i < std::size(messages); ++i) {
        const MessageRow& row = messages[i];
        if (static_cast<std::size_t>(row.kind) != i + 1) return false;
        if (row.counted_copy.before.empty() || row.parameter_lists.before.empty() || row.diagnostic.empty())
            return false;
    }
    return true;
}
static_assert(every_failure_has_words());

/// The row of messages for kind (not none).
constexpr const MessageRow& message_row(FailureKind kind) {
    return messages[static_cast<std::size_t>(kind) - 1];
}

/// The message texts for a failure of kind (not none) in mode.
constexpr const MessageText& message_text(Mode mode, FailureKind kind) {
    const MessageRow& row = message_row(kind);
    return mode == Mode::counted_copy ? row.counted_copy : row.parameter_lists;
}

/// True when the message for a failure of kind (not none) in mode ends with a line end; iter's
/// "No ending @" does not.
constexpr bool message_ends_line(Mode mode, FailureKind kind) {
    const MessageText& text = message_text(mode, kind);
    return (text.after.empty() ? text.before : text.after).ends_with('\n');
}

/// Prints the message for failure in mode, naming the path or token it concerns; returns the exit status.
int report_failure(Mode mode, const Failure& failure, std::string_view input_path, std::string_view output_path);

/// Makes a run that lacks the memory even to raise an exception end with mode's out-of-memory
/// message and status 1 instead of an abort.
void report_out_of_memory_at_terminate(Mode mode);

/// Writes message to standard output and flushes it.
void print_message(std::string_view message);
