// The token language of the counted-copy mode: a block turned into its copy for a count.
#pragma once

#include "report/failures.h"
#include "text/text.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace argforge {

/// Reads an int as stream input does (blanks, sign, digits); false without digits or out of range.
bool read_operand(std::string_view text, std::int32_t& value);

/// Appends the value of a number token (its text starts with "$") for count; false when its
/// operand cannot be read.
bool append_number(std::string& out, std::string_view token, std::int32_t count);

/// Why the operand of a number token (its text starts with "$") cannot be read: "no number" or
/// "out of the 32-bit range"; empty when it can, or when the token takes none.
std::string_view number_token_fault(std::string_view token);

/// Where the first token of block, its "@" paired from the start, that runs across a line end
/// opens, when it opens before end; no_place without.
std::uint64_t first_token_across_lines(std::string_view block, std::size_t end);

/// The first fault of block, from left to right, that expand_counted_copy meets for any count:
/// unclosed_token, with the first token ahead of it that runs across a line end, or bad_operand
/// with its token and why, each at its opening "@"; none without.
Failure find_counted_copy_fault(std::string_view block);

/// Appends the items first..last (first 1 or more) of iter's list of an item that holds "%%":
/// each item with its number for each "%%", and separator ahead of each but item 1. An item
/// without "%%" is the caller's to write once, as it stands, for any count over 0.
void append_numbered_items(std::string& out, std::string_view item, std::string_view separator, std::int64_t first,
                           std::int64_t last);

/// A numbered list token and its list as built for the highest count so far.
struct GrownList {
    std::string_view token;
    std::string text;
    std::int32_t count = 0;
};

/// Memory that expand_counted_copy uses again from copy to copy of one block, for counts in any
/// order: for the list tokens whose item holds "%%", in the block's order (a token that repeats
/// the one before it counted once), each one's list for the highest count so far, of which a
/// lower count's list is a prefix. It holds no more than the largest copy, and views of the
/// block: it lives no longer than the block. The block's last copy, of last_count, uses the
/// lists but grows and makes none.
struct CountedCopyMemory {
    std::vector<GrownList> lists;
    std::int32_t last_count = INT32_MAX;  // the block's last copy's, whose lists no copy grows from
    bool stop_at_family_forms = false;  // a family block not yet known to hold iter's forms alone
    bool stopped = false;               // a copy of it met a form beyond iter's
};

/// Appends block's copy for count (0 or more) to out, and its line shifts to shifts when given;
/// on the first fault, from left to right, appends nothing and returns it: unclosed_token, or
/// bad_operand with its token, each at its opening "@". Where memory says stop_at_family_forms,
/// a block that holds "%{", or an "@" that the family mode may read otherwise (one with "=",
/// "?", "[", "@", "I" or "E" behind it, or a closing one behind "%"), unless a fault comes
/// first, sets stopped and appends nothing to out; a copy written clears stop_at_family_forms,
/// since every copy of the block reads as it does.
Failure expand_counted_copy(std::string_view block, std::int32_t count, std::string& out, CountedCopyMemory& memory,
                            std::vector<LineShift>* shifts = nullptr);

}  // namespace argforge
