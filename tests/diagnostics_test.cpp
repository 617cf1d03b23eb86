#include "report/diagnostics.h"

#include "io/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// While set, every allocation of the program fails as it does when memory has run out.
bool allocations_fail = false;

}  // namespace

// GCC takes free in a replacement operator delete for a mismatch with operator new, which it
// is not: the replacement operator new allocates with malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (allocations_fail) throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    operator delete(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    operator delete(memory);
}

namespace {

using namespace argforge;

std::string read_all(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    return text;
}

// The diagnostic for failure, with template as the open template the run read.
std::string diagnostic(const std::string& template_text, const Failure& failure) {
    std::FILE* input = std::tmpfile();
    std::FILE* out = std::tmpfile();
    EXPECT_TRUE(input && out);
    if (!input || !out) return "";
    std::fwrite(template_text.data(), 1, template_text.size(), input);
    std::fflush(input);
    report_diagnostic(Mode::counted_copy, failure, {input, seek_from_start, read_some}, "t.in", "t.out", out);
    std::string text = read_all(out);
    std::fclose(input);
    std::fclose(out);
    return text;
}

Failure bad_operand(std::string token, std::uint64_t at) {
    return {FailureKind::bad_operand, std::move(token), "no number", at, 0};
}

// The shown line is a piece of about 200 bytes around the place, on one screen line; the
// caret stands under the place as the line is shown.
TEST(Diagnostics, ShownLine) {
    const std::string wide(150, 'a');
    const std::string a100(100, 'a');
    const struct {
        std::string name;
        std::string text;
        std::uint64_t at;
        std::string expected;
    } cases[] = {
        {"a long line, cut on both sides", "@VARARGS@\n" + wide + "@$+x@" + wide + "\n", 160,
         "t.in:2:151: error: bad operand in \"@$+x@\": no number\n..." + a100 + "@$+x@" + std::string(95, 'a') +
             "...\n" + std::string(103, ' ') + "^\n"},
        {"control bytes shown as escapes", std::string("@VARARGS@\na\rb\0c\x1b\x7f\t@$+x@\r\n", 23), 18,
         "t.in:2:9: error: bad operand in \"@$+x@\": no number\na\\rb\\0c\\x1b\\x7f\t@$+x@\n" +
             std::string(15, ' ') + "\t^\n"},
        {"a UTF-8 character is one column", "@VARARGS@\ngr\xc3\xb6\xc3\x9f" "e_\xc3\xbc" "berall(@$+x@);\n", 27,
         "t.in:2:18: error: bad operand in \"@$+x@\": no number\ngr\xc3\xb6\xc3\x9f" "e_\xc3\xbc" "berall(@$+x@);\n" +
             std::string(14, ' ') + "^\n"},
        {"a line of UTF-8 cut between characters", "@VARARGS@\n" + std::string(" ") + [] {
             std::string s;
             for (int i = 0; i < 60; ++i) s += "\xc3\xb6";
             return s;
         }() + "@$+x@\n", 131,
         [] {
             std::string shown;
             for (int i = 0; i < 50; ++i) shown += "\xc3\xb6";
             return "t.in:2:122: error: bad operand in \"@$+x@\": no number\n..." + shown + "@$+x@\n" +
                    std::string(53, ' ') + "^\n";
         }()},
        {"a line of UTF-8 cut inside a character: the cut moves to the next one", "@VARARGS@\n" + [] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += "\xc3\xa9";
             return s;
         }() + "a@$+x@\n", 111,
         [] {
             std::string shown;
             for (int i = 0; i < 49; ++i) shown += "\xc3\xa9";
             return "t.in:2:102: error: bad operand in \"@$+x@\": no number\n..." + shown + "a@$+x@\n" +
                    std::string(53, ' ') + "^\n";
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnostic(c.text, bad_operand("$+x", c.at)), c.expected) << c.name;
}

// A token that spans lines or holds any byte keeps the message on one line, and a long one is cut.
TEST(Diagnostics, TokenInTheMessage) {
    EXPECT_EQ(diagnostic("@VARARGS@\n@$+\nx@\n@ENDARGS@\n", bad_operand("$+\nx", 10)),
              "t.in:2:1: error: bad operand in \"@$+\\nx@\": no number\n@$+\n^\n");
    const std::string token = "$+" + std::string(500, ' ') + "x";
    EXPECT_EQ(diagnostic("@VARARGS@\n@" + token + "@\n@ENDARGS@\n", bad_operand(token, 10)),
              "t.in:2:1: error: bad operand in \"@$+" + std::string(98, ' ') + "...@\": no number\n@$+" +
                  std::string(97, ' ') + "...\n^\n");
}

// Only a template that still holds the "@" of the place at its byte is shown with a place.
TEST(Diagnostics, NoPlaceWhereTheTemplateHoldsAnotherByte) {
    EXPECT_EQ(diagnostic("@VARARGS@\nno token here\n", bad_operand("$+x", 12)),
              "t.in: error: bad operand in \"@$+x@\": no number\n");
    EXPECT_EQ(diagnostic("short", bad_operand("$+x", 12)), "t.in: error: bad operand in \"@$+x@\": no number\n");
    EXPECT_EQ(diagnostic("", {FailureKind::no_end_marker, {}, {}, 0, 0}), "t.in: error: this block has no end marker (\"@ENDARGS@\" on a line of its own)\n");
}

// Out of memory, the diagnostic is written whole all the same: it needs none.
TEST(Diagnostics, WrittenWithoutMemory) {
    std::FILE* input = std::tmpfile();
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(input && out);
    const std::string text = "@VARARGS@\nf(@$+x@);\n";
    std::fwrite(text.data(), 1, text.size(), input);
    std::fflush(input);
    const Failure failure = bad_operand("$+x", 12);
    allocations_fail = true;
    bool threw = false;
    try {
        report_diagnostic(Mode::counted_copy, failure, {input, seek_from_start, read_some}, "t.in", "t.out", out);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    allocations_fail = false;
    EXPECT_FALSE(threw);
    EXPECT_EQ(read_all(out), "t.in:2:3: error: bad operand in \"@$+x@\": no number\nf(@$+x@);\n  ^\n");
    std::fclose(input);
    std::fclose(out);
}

}  // namespace
