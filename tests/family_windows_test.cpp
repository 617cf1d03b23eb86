// A family block written for one or two counts is parsed a window at a time as its copies are
// written. Each row writes a block of many windows both ways, a window at a time and from the
// whole block's parse, and wants the same copies and the same failure: a fault anywhere in the
// block, a fault of value in either copy, a line condition whose line runs across windows.
#include "family/family_expansion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace argforge;

// Far more than a window, so that a block has many.
constexpr int units = 3000;

// units copies of unit(k), for k = 1, 2, ..., with extra in front of unit(at), if any.
std::string block_of(const std::function<std::string(std::string)>& unit, int at = 0, std::string_view extra = "") {
    std::string block;
    for (int k = 1; k <= units; ++k) {
        if (k == at) block += extra;
        block += unit(std::to_string(k));
    }
    return block;
}

struct WindowCase {
    std::string_view rule;
    std::string block;
    FailureKind fault = FailureKind::none;       // for counts 0 and 1
    FailureKind four_fault = FailureKind::none;  // for counts 0 to 3
    bool windowed = true;                        // whether a block for one or two counts is left to windows:
                                                 // not where its region lines do not match
};

using F = FailureKind;

const WindowCase window_cases[] = {
    {"tokens_of_every_kind_are_written_as_from_the_whole_parse",
     block_of([](std::string k) {
         return "a@=i+" + k + "@ @?i>" + k + "%2:x%@|y@ @[1.." + k + "%3]t%%|,@ @p%%|,@ @$+" + k + "@ @@ @[0..1]%{j*" + k +
                "+i}|;@ @x%{j-i}y|-@\n";
     })},
    {"a_token_written_again_is_written_as_from_the_whole_parse",
     block_of([](const std::string&) { return "a@=i+1@ @?i>0:x|y@ @[1..2]t%%|,@ @=N*2@;"; })},
    {"a_line_condition_skips_its_line_across_windows",
     block_of([](std::string k) { return "@?i==" + k + "%2@ line " + k + " @=i*" + k + "@ @[1..i]%%|,@\nplain\n"; })},
    {"a_condition_on_a_line_longer_than_a_window_keeps_its_line",
     "@?i==1@" + block_of([](std::string k) { return "@=" + k + "@ "; }) + "\nafter @=i@\n"},
    {"a_fault_late_in_the_block_is_reported_as_the_whole_parse_reports_it",
     block_of([](std::string k) { return "@=i+" + k + "@ "; }, units - 5, "@=(@ @=j@ "), F::bad_expression, F::bad_expression},
    {"a_misplaced_condition_late_in_the_block_is_reported",
     block_of([](std::string k) { return "x @=" + k + "@\n"; }, units - 5, "y @?i@\n"), F::misplaced_condition, F::misplaced_condition},
    {"an_unclosed_token_notes_the_first_token_across_a_line_end",
     block_of([](std::string k) { return "@=" + k + "@ "; }, 20, "@=i\n@ ") + "@=i", F::unclosed_token, F::unclosed_token},
    {"a_fault_of_value_in_the_first_copy_is_reported_after_all_faults_of_syntax",
     block_of([](std::string k) { return "@=i+" + k + "@ "; }, 100, "@=1/i@ ") + "@=1/(i-1)@", F::division_by_zero, F::division_by_zero},
    {"a_fault_of_syntax_behind_a_fault_of_value_in_the_first_copy_is_reported_first",
     block_of([](std::string k) { return "@=i+" + k + "@ "; }, 100, "@=1/i@ ") + "@=(@", F::bad_expression,
     F::bad_expression},
    {"a_fault_of_syntax_in_a_branch_behind_a_fault_of_value_is_reported_first",
     block_of([](std::string k) { return "@=i+" + k + "@\n"; }, 100, "@=1/i@\n") + "@IF i>9@\n@=(@\n@ENDIF@\n",
     F::bad_expression, F::bad_expression},
    {"a_fault_of_syntax_behind_a_fault_of_value_in_a_region_condition_is_reported_first",
     block_of([](std::string k) { return "@IF i>" + k + "%2@\n@=" + k + "@\n@ENDIF@\n"; }, 100,
              "@IF 1/i>0@\nx\n@ENDIF@\n") +
         "@?(@\n",
     F::bad_expression, F::bad_expression},
    {"a_fault_of_value_in_a_region_condition_of_the_first_copy_is_placed_at_its_line",
     block_of([](std::string k) { return "@IF i>" + k + "%2@\n@=" + k + "@\n@ENDIF@\n"; }, units - 5,
              "@IF 1/i>0@\nx\n@ENDIF@\n"),
     F::division_by_zero, F::division_by_zero},
    {"a_fault_of_value_in_the_second_copy_comes_after_the_first_copy",
     block_of([](std::string k) { return "@=i+" + k + "@ "; }, units - 5, "@=1/(i-1)@ "), F::division_by_zero, F::division_by_zero},
    {"a_fault_of_value_in_a_later_copy_comes_after_the_copies_before",
     block_of([](std::string k) { return "@=i+" + k + "@ @[1..i]%{" + k + "/(3-i)}|,@ "; }), F::none,
     F::division_by_zero},
    {"a_fault_of_value_that_depends_on_i_is_met_in_its_copy_alone",
     block_of([](std::string k) { return "@?i>" + k + "%3:x|%{" + k + "/(i+2+" + k + "%4)}@ "; }, units / 2,
              "@=1/(i-3)@ "),
     F::none, F::division_by_zero},
    {"an_expression_written_again_in_tokens_that_differ_is_worked_out_for_each_copy",
     block_of([](std::string k) { return "@?i>1@ a" + k + " @[1..i*2]%{j+" + k + "}|,@ @?i*2>" + k + "%5:x|y@\n"; })},
    {"a_second_copy_longer_than_the_block_is_written_again",
     block_of([](std::string k) { return "@[1..20*i+" + k + "%2]%%|,@\n"; })},
    {"a_block_of_iters_forms_alone_is_written_as_iter_writes_it",
     block_of([](std::string k) { return "@p%%|,@ @$+" + k + "@\n"; })},
    {"a_block_of_iters_forms_alone_whose_lists_write_line_ends_notes_its_shifts_once",
     block_of([](std::string k) { return "@p%%|,\n@ @$+" + k + "@\n"; })},
    {"a_block_with_region_lines_is_written_in_windows",
     block_of([](std::string k) { return "@IF i>" + k + "%2@\n@=" + k + "@\n@ENDIF@\n"; })},
    {"nested_regions_take_the_branches_of_each_copy",
     block_of([](std::string k) {
         return "@?i==" + k + "%2@ c" + k + "\n@IF i>" + k + "%2@\na@=" + k + "+i@\n@IF i==" + k +
                "%3@\n@[1..i]x%%|,@\n@ELSE@\n@?i>1@ y@=i@\n@ENDIF@\n@ELSE@\nb" + k + "\n@ENDIF@\n";
     })},
    {"a_region_longer_than_a_window_is_skipped_or_written_whole",
     "@IF i==1@\n" + block_of([](std::string k) { return "@=" + k + "+i@\n"; }) + "@ELSE@\n" +
         block_of([](std::string k) { return "@?i>0:" + k + "|-@\n"; }) + "@ENDIF@\nafter @=i@\n"},
    {"a_fault_in_a_branch_no_copy_takes_is_reported",
     block_of([](std::string k) { return "@IF i<9@\n@=" + k + "@\n@ELSE@\n" + k + "\n@ENDIF@\n"; }, units - 5,
              "@IF i>9@\n@IF 1@\n@=(@\n@ENDIF@\n@ENDIF@\n"),
     F::bad_expression, F::bad_expression},
    {"a_bad_condition_in_a_region_no_copy_reaches_is_reported",
     block_of([](std::string k) { return "@IF i<9@\n@=" + k + "@\n@ENDIF@\n"; }, units - 5,
              "@IF i>9@\n@IF (@\nx\n@ENDIF@\n@ENDIF@\n"),
     F::bad_expression, F::bad_expression},
    {"a_fault_of_syntax_ahead_of_an_unmatched_region_line_is_reported_first",
     block_of([](std::string k) { return "@IF i>" + k + "%2@\n@=" + k + "@\n@ENDIF@\n"; }, units / 2, "@=(@\n") +
         "@ENDIF@\n",
     F::bad_expression, F::bad_expression, false},
    {"an_else_without_its_if_counts_only_without_a_later_fault",
     "@ELSE@\n" + block_of([](std::string k) { return "@=" + k + "@\n"; }, units - 5, "@=(@\n"), F::bad_expression,
     F::bad_expression, false},
    {"a_marker_line_with_blanks_around_it_late_in_the_block_is_reported",
     block_of([](std::string k) { return "@IF i>" + k + "%2@\n@=" + k + "@\n@ENDIF@\n"; }, units - 5, " @ENDIF@\n"),
     F::blanks_around_marker, F::blanks_around_marker, false},
    {"an_unclosed_token_notes_no_token_across_a_line_end_ahead_of_its_region_line",
     block_of([](std::string k) { return "@=" + k + "@ "; }, 20, "@=i\n@ ") + "\n@IF 1@\nx\n@ENDIF@\n" +
         block_of([](std::string k) { return "@=" + k + "@ "; }) + "@=i",
     F::unclosed_token, F::unclosed_token},
    {"a_region_left_open_late_in_the_block_is_reported",
     block_of([](std::string k) { return "@IF i>" + k + "%2@\n@=" + k + "@\n@ENDIF@\n"; }, units - 5, "@IF 1@\n"),
     F::unmatched_region, F::unmatched_region, false},
    {"a_second_else_late_in_the_block_is_reported",
     block_of([](std::string k) { return "@IF i>" + k + "%2@\n@=" + k + "@\n@ENDIF@\n"; }, units - 5,
              "@IF 1@\n@ELSE@\n@ELSE@\n@ENDIF@\n"),
     F::unmatched_region, F::unmatched_region, false},
    {"a_fault_of_value_in_a_region_condition_of_a_later_copy_comes_after_the_copies_before",
     block_of([](std::string k) { return "@IF " + k + "/(3-i)>0@\n@=" + k + "@\n@ELSE@\nx\n@ENDIF@\n"; }),
     F::none, F::division_by_zero},
    {"a_region_line_at_the_blocks_end_without_a_line_end_passes_no_line",
     block_of([](std::string k) { return "@IF i>" + k + "%3@\n@?i==1@ a\n@ELSE@\nb\n@ENDIF@\n"; }) +
         "@IF i>0@\nx\n@ELSE@\ny\n@ENDIF@"},
};

// What the copies of a block gave.
struct Copies {
    std::string out;
    Failure failure;
    bool windowed = false;
    std::vector<std::size_t> shifts;  // for each copy written whole: its count, then each shift's two places
};

// Writes block for the counts of range, from the whole block's parse or as the driver prepares
// it, with the line shifts when asked for, stopping at the first failure.
Copies write_copies(std::string_view block, CountRange range, bool windows, bool with_shifts) {
    Copies copies;
    FamilyMemory memory;
    CountedCopyMemory counted_copy;
    copies.failure = windows ? prepare_family_block(block, range, memory) : parse_family_block(block, range, memory);
    copies.windowed = memory.windowed;
    std::vector<LineShift> shifts;
    for (std::int64_t count = range.first; count <= range.last && !failed(copies.failure); ++count) {
        shifts.clear();
        copies.failure = expand_family(block, count, 3, copies.out, memory, counted_copy, with_shifts ? &shifts : nullptr);
        if (failed(copies.failure) || !with_shifts) continue;
        copies.shifts.push_back(static_cast<std::size_t>(count));
        for (const LineShift& shift : shifts) copies.shifts.insert(copies.shifts.end(), {shift.copy_at, shift.block_at});
    }
    return copies;
}

class FamilyWindows : public testing::TestWithParam<std::size_t> {};

TEST_P(FamilyWindows, FollowsItsRule) {
    const WindowCase& row = window_cases[GetParam()];
    // Counts that iter knows, and a count that it does not; two counts, one, four and none.
    for (CountRange range : {CountRange{0, 1}, CountRange{1, 1}, CountRange{-1, 0}, CountRange{0, 3}, CountRange{-1, 2},
                             CountRange{1, 0}}) {
        for (bool with_shifts : {false, true}) {
            SCOPED_TRACE("counts " + std::to_string(range.first) + ".." + std::to_string(range.last) +
                         (with_shifts ? ", line shifts" : ""));
            const Copies whole = write_copies(row.block, range, false, with_shifts);
            const Copies windows = write_copies(row.block, range, true, with_shifts);
            if (range.first == 0) {
                EXPECT_EQ(whole.failure.kind, range.last == 1 ? row.fault : row.four_fault);
            }
            // A block for more counts is left to windows where its whole parse gives up.
            if ((range.first <= range.last && range.last - range.first <= 1) || !row.windowed) {
                EXPECT_EQ(windows.windowed, row.windowed);
            }
            EXPECT_EQ(windows.out, whole.out);
            EXPECT_EQ(windows.failure.kind, whole.failure.kind);
            EXPECT_EQ(windows.failure.token, whole.failure.token);
            EXPECT_EQ(windows.failure.reason, whole.failure.reason);
            EXPECT_EQ(windows.failure.at, whole.failure.at);
            EXPECT_EQ(windows.failure.note_at, whole.failure.note_at);
            EXPECT_EQ(windows.shifts, whole.shifts);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FamilyWindows, testing::Range(std::size_t{0}, std::size(window_cases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(window_cases[info.param].rule);
                         });

// A block of tokens that all differ holds the records of one window at a time, not of the block,
// even where every line has a condition, for two counts as for more.
TEST(FamilyWindowsMemory, a_block_of_distinct_tokens_holds_the_records_of_one_window) {
    const std::string block =
        block_of([](std::string k) { return "@?i>" + k + "%2@ @=i+" + k + "@ @?i>" + k + ":a|b@\n"; });
    for (std::int64_t last : {1, 4}) {
        SCOPED_TRACE("counts 0.." + std::to_string(last));
        FamilyMemory memory;
        CountedCopyMemory counted_copy;
        ASSERT_FALSE(failed(prepare_family_block(block, {0, last}, memory)));
        std::string out;
        for (std::int64_t count = 0; count <= last; ++count)
            ASSERT_FALSE(failed(expand_family(block, count, 1, out, memory, counted_copy, nullptr)));
        EXPECT_TRUE(memory.windowed);
        EXPECT_LT(memory.values.size(), units / 4u);
        EXPECT_LT(memory.choices.size(), units / 4u);
    }
}

// A fault met in windows is found with the records of one window, as a whole parse would
// report it: a fault of syntax behind the copy, of value in either copy or in a region
// condition, of region lines, and in a block without copies.
TEST(FamilyWindowsMemory, a_fault_is_found_with_the_records_of_one_window) {
    const auto distinct = [](std::string k) { return "a@=i+" + k + "@ @?i>" + k + ":x|y@\n"; };
    const struct {
        std::string_view rule;
        std::string block;
        CountRange range;
        FailureKind fault;
    } rows[] = {
        {"syntax at the end", block_of(distinct) + "@=(@\n", {0, 1}, F::bad_expression},
        {"value in the first copy", block_of(distinct, units - 5, "@=1/i@\n"), {0, 1}, F::division_by_zero},
        {"value in the second copy", block_of(distinct, units - 5, "@=1/(i-1)@\n"), {0, 1}, F::division_by_zero},
        {"value in a later copy", block_of(distinct, units - 5, "@=1/(i-3)@\n"), {0, 3}, F::division_by_zero},
        {"value in a region condition", "@IF 1@\n" + block_of(distinct) + "@ENDIF@\n@IF 1/i@\nx\n@ENDIF@\n", {0, 1},
         F::division_by_zero},
        {"an unmatched region line", block_of(distinct) + "@ENDIF@\n", {0, 1}, F::unmatched_region},
        {"no copies", block_of(distinct) + "@=(@\n", {3, 2}, F::bad_expression},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        FamilyMemory memory;
        CountedCopyMemory counted_copy;
        std::string out;
        Failure failure = prepare_family_block(row.block, row.range, memory);
        for (std::int64_t count = row.range.first; count <= row.range.last && !failed(failure); ++count)
            failure = expand_family(row.block, count, 3, out, memory, counted_copy, nullptr);
        EXPECT_EQ(failure.kind, row.fault);
        EXPECT_LT(memory.values.size(), units / 4u);
        EXPECT_LT(memory.pieces.size(), units / 2u);
        const Copies whole = write_copies(row.block, row.range, false, false);
        EXPECT_EQ(out, whole.out);
        EXPECT_EQ(failure.kind, whole.failure.kind);
        EXPECT_EQ(failure.token, whole.failure.token);
        EXPECT_EQ(failure.at, whole.failure.at);
    }
}

// A long list ahead of a fault of syntax is never written: the whole parse would report the fault
// at once, and the list could take long or more memory than there is.
TEST(FamilyWindowsMemory, a_long_list_ahead_of_a_fault_is_never_written) {
    const std::string block =
        "@[1..20000000]x|,@\n" + block_of([](std::string k) { return "@=i+" + k + "@\n"; }) + "@=(@\n";
    FamilyMemory memory;
    CountedCopyMemory counted_copy;
    ASSERT_FALSE(failed(prepare_family_block(block, {0, 1}, memory)));
    std::string out;
    EXPECT_EQ(expand_family(block, 0, 1, out, memory, counted_copy, nullptr).kind, FailureKind::bad_expression);
    EXPECT_EQ(out, "");
    EXPECT_LT(out.capacity(), std::size_t{1} << 20);
}

}  // namespace
