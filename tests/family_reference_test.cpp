// The family reference must give the hand-worked results before a fuzzer may trust it, and an
// iter template without the new forms must come out as iter makes it (a "%@" inside a token
// and a marker or region line with blanks or tabs around it are new forms).
#include "family_cases.h"
#include "reference/family_reference.h"
#include "reference/reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class FamilyReferenceCase : public testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyReferenceCase, GivesTheHandWorkedRun) {
    const FamilyCase& expected = GetParam();
    ReferenceRun run = reference_family_run(std::string(expected.input), expected.count_limit);
    ASSERT_FALSE(run.too_large);
    EXPECT_EQ(run.output, expected.output);
    EXPECT_EQ(run.messages, expected.messages);
    EXPECT_EQ(run.status, expected.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, FamilyReferenceCase, testing::ValuesIn(family_cases),
                         [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

TEST(FamilyReference, IterTemplatesGiveItersBytes) {
    const std::string templates[] = {
        "a\n@VARARGS@\nf(@int a%%|, @);\n@$+1@ @$*2@ @$*-1@ @$-1@ @$+@ @$5@ @$+ -2@ @$+7x@ @$+2|, @ @$+0x10@\n"
        "(@x%%|y|, @) (@T%%|, %%@) @a|b@ x@, const@y @%%%|@ @%%%%@ a@|@b @ $@ @p%%|@\n"
        "@int a%%;\n@\n@ENDARGS@\n@VARARGS@\n@ENDARGS@\nb",
        "a\r\n@VARARGS@\r\nf(@int a%%|, @);\r\n@ENDARGS@\r\nb\r\n",
        "@VARARGS@x\n@ENDARGS@\n@varargs@\n@IF x\n@ELSE@x\n@VARARGS@\n50%@x@\n@ENDARGS@",
        "@VARARGS@\n@$+2147483647@ @$*2147483647@ @a%%|@|\n@ENDARGS@\n",
        "",
        "x\n@VARARGS@\nok @$@\n@ENDARGS@\n@VARARGS@\na @b@ c @ d\n@ENDARGS@\nc\n",
        "x\n@VARARGS@\n@$*2@ @$+x@\n@ENDARGS@\n",
        "x\n@VARARGS@\nno end\n",
    };
    for (const std::string& input : templates) {
        EXPECT_FALSE(reference_family_run(input, 3).too_large) << input;
        for (std::int32_t count_limit : {-1, 0, 1, 3}) {
            // iter reports no fault in a block it never copies, which the family mode checks whole.
            if (count_limit < 0 && input.find("@$+x@") != std::string::npos) continue;
            if (count_limit < 0 && input.find("a @b@ c @ d") != std::string::npos) continue;
            ReferenceRun iter = reference_counted_copy_run(input, count_limit);
            ReferenceRun family = reference_family_run(input, count_limit);
            EXPECT_EQ(family.output, iter.output) << input << " N=" << count_limit;
            EXPECT_EQ(family.messages, iter.messages) << input << " N=" << count_limit;
            EXPECT_EQ(family.status, iter.status) << input << " N=" << count_limit;
        }
    }
}

// The fuzzer skips what the reference cannot check, so that flag must come quickly where a run
// is long and never where the rules give a short answer.
TEST(FamilyReference, RunsTooLargeToCheckStopAtOnceAndListsNoMachineHoldsAreOutOfMemory) {
    const std::string too_large[] = {
        "@VARARGS 0..9223372036854775807@\n@ENDARGS@\n",
        "@VARARGS -9223372036854775807-1..9223372036854775807@\nx\n@ENDARGS@\n",
        "@VARARGS 0..0@\n@[1..4611686018427387902]x|@\n@ENDARGS@\n",
        "@VARARGS 0..99@\n@[1..999]x|@\n@ENDARGS@\n",
        "@VARARGS 0..0@\n@[1..60000]xxxxxxxxxxxxxxxxxxxxxxxx@\n@ENDARGS@\n",
        "@VARARGS 0..3000@\nx\n@ENDARGS@\n@VARARGS 0..3000@\nx\n@ENDARGS@\n",
    };
    for (const std::string& input : too_large) EXPECT_TRUE(reference_family_run(input, 0).too_large) << input;

    const std::string out_of_memory[] = {
        "@VARARGS 0..0@\n@[1..4611686018427387904]x|@\n@ENDARGS@\n",
        "@VARARGS 0..0@\n@[-4611686018427387904..-1]x@\n@ENDARGS@\n",
        "@VARARGS -4611686018427387904..-4611686018427387904@\n@[i..0]%{j}@\n@ENDARGS@\n",
    };
    for (const std::string& input : out_of_memory) {
        ReferenceRun run = reference_family_run(input, 0);
        EXPECT_FALSE(run.too_large) << input;
        EXPECT_EQ(run.messages, "Out of memory.\n") << input;
    }
}

}  // namespace
