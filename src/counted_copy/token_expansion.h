// The token language of the counted-copy mode: one block turned into its copy for one count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The message for an "@" that no later "@" closes; it has no line end.
inline constexpr std::string_view no_ending_at_message = "No ending @";

/// The message for a "+" or "*" number token whose operand is no signed 32-bit number.
std::string bad_operand_message(std::string_view token);

/// Reads a whole number as formatted stream input does (white space, one sign, decimal digits,
/// the rest ignored); false when no digit follows or the value is outside the 32-bit range.
bool read_operand(std::string_view text, std::int32_t& value);

/// Replaces copy by the block expanded for count; returns "" or the message of the first fault,
/// left to right, in which case copy holds no usable text.
std::string expand_counted_copy(std::string_view block, std::int32_t count, std::string& copy);
