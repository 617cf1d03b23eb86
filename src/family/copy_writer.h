// The writing of a parsed block's copy for one count.
#pragma once

#include "family/block_parse.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace argforge {

/// The failure of a fault of value met at a token, named by token (its text between its "@"),
/// at at in its block, with reason.
Failure value_failure(ValueFault fault, std::string_view token, std::string_view reason, std::size_t at);

/// Appends the copy of a parsed block that uses forms beyond iter's for count to out, and its
/// line shifts to shifts when given; on the first error of value appends nothing and returns it.
Failure expand_family_pieces(std::string_view block, std::int64_t count, std::int32_t count_limit, std::string& out,
                             FamilyMemory& memory, std::vector<LineShift>* shifts);

}  // namespace argforge
