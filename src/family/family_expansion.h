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

/// Appends the copy of the parsed block for count to out, as expand_family_pieces does; iter's
/// expansion writes a block of iter's forms, with counted_copy, the memory the driver keeps for
/// it. Inline, since a call more for each copy of a small block shows ("many blocks" family
/// row: about 2% of its instructions).
inline Failure expand_family(std::string_view block, std::int64_t count, std::int32_t count_limit, std::string& out,
                             FamilyMemory& memory, CountedCopyMemory& counted_copy, std::vector<LineShift>* shifts) {
    if (memory.plain && count >= 0 && count <= INT32_MAX)
        return expand_counted_copy(block, static_cast<std::int32_t>(count), out, counted_copy, shifts);
    return expand_family_pieces(block, count, count_limit, out, memory, shifts);
}

}  // namespace argforge
