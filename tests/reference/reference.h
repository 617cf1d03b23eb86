// Straightforward versions of argforge's expansions and of its two modes over text in memory,
// written to be obviously right rather than fast; the tests and fuzzers compare argforge's
// results with them.
#pragma once

#include <cstdint>
#include <string>

/// What a whole run gives: the output file's bytes, standard output, and the exit status.
struct ReferenceRun {
    std::string output;
    std::string messages;
    int status = 0;
    bool too_large = false;  // the run asks for more than a test writes, and the rest means nothing
};

/// Replaces each occurrence of pattern from left to right, in place, searching on after the
/// inserted text.
void reference_replace_all(std::string& text, const std::string& pattern, const std::string& replacement);

/// The text of the number token (the text between its two "@") for count; false when its
/// operand cannot be read.
bool reference_number_token(const std::string& token, std::int32_t count, std::string& text);

/// The counted copy of block for count, made by editing a working copy token by token;
/// on a fault returns false with the message in message.
bool reference_counted_copy(const std::string& block, std::int32_t count, std::string& copy,
                            std::string& message);

/// The block copy rewritten for count by the 25 macro rows, one at a time.
std::string reference_parameter_lists(std::string copy, std::int32_t count);

/// The iter mode run on input for the count limit.
ReferenceRun reference_counted_copy_run(const std::string& input, std::int32_t count_limit);

/// The parlex mode run on input for the count limit.
ReferenceRun reference_parameter_list_run(const std::string& input, std::int32_t count_limit);
