// The words each mode has for a failure, the usage text, and the one place that prints them.
#pragma once

#include "report/failures.h"
#include "report/modes.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace argforge {

/// The four usage lines. The last says "filename.our": it always has, and scripts may match it.
inline constexpr std::string_view usage_text =
    "Usage:\n"
    "   argforge [iter/parlex] ...\n"
    "   argforge iter [num-of-args] filename.in filename.out\n"
    "   argforge parlex [num-of-args] filename.in filename.our\n";

/// What a message names between its two texts.
enum class Subject : std::uint8_t { nothing, input_path, output_path, token, line };

/// A message: its text ahead of the subject, and behind it.
struct MessageText {
    std::string_view before;
    std::string_view after;
};

/// One failure kind, its message in each column of words (a mode's row in the mode table says
/// which it uses), and what a diagnostic on standard error says.
struct MessageRow {
    FailureKind kind;
    Subject subject;
    MessageText sentences;
    MessageText error_lines;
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
    // Only the family mode meets the kinds below; parlex has words for them all the same.
    {FailureKind::bad_expression, Subject::token,
     {"Bad expression in @", "@\n"}, {"Error, bad expression in @", "@\n"},
     "bad expression in "},
    {FailureKind::bad_start_marker, Subject::line,
     {"Bad start marker \"", "\".\n"}, {"Error, bad start marker ", "\n"},
     "bad start marker "},
    {FailureKind::nested_block, Subject::line,
     {"Start marker inside a block \"", "\".\n"}, {"Error, start marker inside a block ", "\n"},
     "blocks do not nest: a start marker inside a block "},
    {FailureKind::unmatched_region, Subject::line,
     {"Unmatched region line \"", "\".\n"}, {"Error, unmatched region line ", "\n"},
     "unmatched region line "},
    {FailureKind::misplaced_region, Subject::token,
     {"Region token @", "@ must stand alone on its line.\n"}, {"Error, region token not alone on its line @", "@\n"},
     "a region token must stand alone on its line: "},
    {FailureKind::misplaced_condition, Subject::token,
     {"Line condition @", "@ must begin its line; inline, write @?EXPR:THEN|ELSE@.\n"},
     {"Error, line condition not at a line start @", "@\n"},
     "a line condition must begin its line (inline, write @?EXPR:THEN|ELSE@): "},
    {FailureKind::overflow, Subject::token,
     {"Overflow in @", "@\n"}, {"Error, overflow in @", "@\n"},
     "overflow in "},
    {FailureKind::division_by_zero, Subject::token,
     {"Division by zero in @", "@\n"}, {"Error, division by zero in @", "@\n"},
     "division by zero in "},
    {FailureKind::blanks_around_marker, Subject::line,
     {"Blanks around marker line \"", "\".\n"}, {"Error, blanks around marker line ", "\n"},
     "blanks or tabs around a marker line: "},
    // Only a check meets these two: it reads the output file it compares with.
    {FailureKind::missing_output, Subject::output_path,
     {"Nothing to compare: file \"", "\" does not exist.\n"}, {"Error, nothing to compare: ", " does not exist\n"},
     "does not exist, so there is nothing to compare"},
    {FailureKind::read_output, Subject::output_path,
     {"Could not read file \"", "\".\n"}, {"Error, can't read ", "\n"},
     "cannot read the output"},
};

/// What a check says of an output file that is not what the run makes, behind "OUTPUT:LINE:
/// error: " and ahead of the template's path; each side's line follows behind its label.
inline constexpr std::string_view difference_text = "differs from what argforge makes of ";
inline constexpr std::string_view committed_label = "  committed: ";
inline constexpr std::string_view generated_label = "  generated: ";

/// Whether messages has a row for every kind but none, in order, each with words in both columns
/// and for a diagnostic.
constexpr bool every_failure_has_words() {
    constexpr std::size_t kinds = static_cast<std::size_t>(FailureKind::kinds);
    if (std::size(messages) != kinds - 1) return false;
    for (std::size_t i = 0; i < std::size(messages); ++i) {
        const MessageRow& row = messages[i];
        if (static_cast<std::size_t>(row.kind) != i + 1) return false;
        if (row.sentences.before.empty() || row.error_lines.before.empty() || row.diagnostic.empty())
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
    return mode_row(mode).messages == MessageColumn::error_lines ? row.error_lines : row.sentences;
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

/// Prints the usage text, each line flushed on its own as every message line is; returns 1.
int print_usage();

}  // namespace argforge
