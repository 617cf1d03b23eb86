// The family mode as the driver calls it: a start marker's range, and a block's copy for a count
// written by iter's expansion or by the family mode's own writer.
#pragma once

#include "counted_copy/token_expansion.h"
#include "family/block_parse.h"
#include "family/copy_writer.h"
#include "report/failures.h"
#include "text/text.h"

#include <cstdint>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace argforge {

/// Works out the range of a start marker line without its line end: "@VARARGS@" is 0..N,
/// "@VARARGS FROM..TO@" has bounds over N; a fault has no place yet.
Failure parse_block_range(std::string_view line, std::int32_t count_limit, CountRange& range);

/// Makes memory ready to write block for the counts of range, as parse_family_block does, and
/// returns the same fault; but a block written for one or two counts, or for more where its
/// whole parse gives up on too many records, is left to expand_family_windows, which parses it a
/// window at a time for each copy, its region lines mapped here, unless it has region lines and
/// fits a window; one without copies whose whole parse gives up is looked at for faults a window
/// at a time.
Failure prepare_family_block(std::string_view block, CountRange range, FamilyMemory& memory);

/// Appends the copy for count of a block left to windows by prepare_family_block, whose counts
/// are asked for in order, to out, and its line shifts to shifts when given (from the whole
/// parse for a block that fits a window); fails as
/// expand_family would after parse_family_block, having appended nothing.
Failure expand_family_windows(std::string_view block, std::int64_t count, std::int32_t count_limit, std::string& out,
                              FamilyMemory& memory, CountedCopyMemory& counted_copy, std::vector<LineShift>* shifts);

/// Appends the copy of the prepared block for count to out, as expand_family_pieces does; iter's
/// expansion writes a block of iter's forms, with counted_copy, the memory the driver keeps for
/// it. Inline, since a call more for each copy of a small block shows ("many blocks" family
/// row: about 2% of its instructions).
inline Failure expand_family(std::string_view block, std::int64_t count, std::int32_t count_limit, std::string& out,
                             FamilyMemory& memory, CountedCopyMemory& counted_copy, std::vector<LineShift>* shifts) {
    if (memory.plain && count >= 0 && count <= INT32_MAX)
        return expand_counted_copy(block, static_cast<std::int32_t>(count), out, counted_copy, shifts);
    if (memory.windowed) return expand_family_windows(block, count, count_limit, out, memory, counted_copy, shifts);
    return expand_family_pieces(block, count, count_limit, out, memory, shifts);
}

}  // namespace argforge
