// What can go wrong in a run.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace argforge {

/// What can go wrong in a run; kinds stays last and counts the others.
enum class FailureKind : std::uint8_t {
    none, open_input, same_file, open_output, read, write,
    no_end_marker, unclosed_token, bad_operand, out_of_memory,
    bad_expression, bad_start_marker, nested_block, unmatched_region, misplaced_region, misplaced_condition,
    overflow, division_by_zero, blanks_around_marker,
    missing_output, read_output,
    kinds,
};

/// A failure's place when it has none in the template.
inline constexpr std::uint64_t no_place = ~std::uint64_t{0};

/// A failure: its kind, the token or line it concerns and why it is wrong, the byte of the
/// template where it arose (a block's start marker, a token's opening "@", a marker or region
/// line's first byte), the system's error number, and for an "@" never closed the opening "@"
/// of the first token ahead of it that runs across a line end, whose closing "@" may be missing.
struct [[nodiscard]] Failure {
    FailureKind kind = FailureKind::none;
    std::string token = {};
    std::string_view reason = {};
    std::uint64_t at = no_place;
    int error = 0;
    std::uint64_t note_at = no_place;
};

/// True unless failure is none.
inline bool failed(const Failure& failure) {
    return failure.kind != FailureKind::none;
}

/// A failure of kind about subject (a token or a line) for reason, at byte at of the text it was found in.
inline Failure fault_at(FailureKind kind, std::string_view subject, std::string_view reason, std::uint64_t at) {
    return {kind, std::string(subject), reason, at};
}

/// A failure of kind with the system's reason for the call that just failed.
inline Failure system_failure(FailureKind kind) {
    return {kind, {}, {}, no_place, errno};
}

}  // namespace argforge
