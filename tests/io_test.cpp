#include "cli/command_line.h"
#include "driver/line_directives.h"
#include "io/output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace argforge;

TEST(LineDirectives, PathIsACStringLiteral) {
    const struct {
        std::string path;
        std::string directive;
    } cases[] = {
        {"t.in", "#line 7 \"t.in\"\n"},
        {"C:\\src\\t.in", "#line 7 \"C:\\\\src\\\\t.in\"\n"},
        {"a\"b", "#line 7 \"a\\\"b\"\n"},
        // no trigraph can form, and no control byte breaks the line
        {"tri?" "?/x?" "?=.in", "#line 7 \"tri\\?\\?/x\\?\\?=.in\"\n"},
        {"a\rb\nc\x1b\x7f\x01" "7", "#line 7 \"a\\015b\\012c\\033\\177\\0017\"\n"},
        {"gr\xc3\xb6\xc3\x9f" "e.in", "#line 7 \"gr\xc3\xb6\xc3\x9f" "e.in\"\n"},
    };
    for (const auto& c : cases) {
        std::string out = "kept\n";
        append_line_directive(out, 7, make_line_directives(true, c.path));
        EXPECT_EQ(out, "kept\n" + c.directive) << c.path;
    }
    std::string out;
    append_line_directive(out, 7, make_line_directives(false, "t.in"));
    EXPECT_EQ(out, "");
}

// A directive may stand only at a line start outside a continued line and a raw string
// literal; the text before it may come in several pieces, a line's end in a later one.
TEST(LineDirectives, PlaceOutsideContinuedLinesAndRawStrings) {
    constexpr std::size_t none = std::string_view::npos;
    const struct {
        std::string before;  // scanned first
        std::string text;
        std::size_t place;
    } cases[] = {
        {"", "a\nb\n", 0},
        {"#define M \\\n", "  x\ny\n", 4},
        {"#define M \\ \t\r\n", "  x \\\r\n  y\nz\n", 11},  // blanks behind the backslash
        {"#define M ?\?/\n", "  x\ny\n", 4},                    // the trigraph of a backslash
        {"a \\ b\n", "c\n", 0},
        {"s = R\"(one\n", "two\n)\";\nnext\n", 8},
        {"s = R\"(one)\";\n", "next\n", 0},
        {"s = u8R\"xy(one\n", ")\"\n)x\"\n)xy\";\nnext\n", 13},  // only its own delimiter ends it
        {"s = LR\"(\n", ")\" \\\n;\nnext\n", 7},              // continued behind the literal
        {"s = (uR\"(\n", ")\";\nnext\n", 4},
        {"s = FOOR\"(\n", "next\n", 0},          // an identifier and an ordinary literal
        {"s = u9R\"(\n", "next\n", 0},
        {"s = R\"abcdefghijklmnopq(\n", "next\n", 0},  // a delimiter of 17 bytes
        {"s = R\"a b(\n", "next\n", 0},
        {"s = R\"(\n", "never closed\n", none},
        {"f(\"R\");\n", "next\n", 0},
        {"x = 1;", "\ny\n", 1},                // a line ended in the next piece
        {"a ?\?/", "\nb\nc\n", 3},             // continued, and its line end comes later
        {"a \\", " \n", none},
    };
    for (const auto& c : cases) {
        CodeScan scan;
        scan_code(scan, c.before);
        EXPECT_EQ(scan_to_directive_place(scan, c.text), c.place) << c.before << c.text;
    }
}

TEST(CommandLine, OptionWordsAnywhereAfterTheFourArguments) {
    const char* none[] = {"argforge", "iter", "2", "--error-locations", "--line-directives"};
    RunOptions options = parse_options(5, none);
    EXPECT_FALSE(options.error_locations);  // the input and output paths, not options
    EXPECT_FALSE(options.line_directives);
    const char* both[] = {"argforge", "iter", "2", "in", "out", "x", "--line-directives", "--error-locations", "y"};
    options = parse_options(9, both);
    EXPECT_TRUE(options.error_locations);
    EXPECT_TRUE(options.line_directives);
}

// All the bytes written to file so far.
std::string bytes_of(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
    std::fseek(file, 0, SEEK_END);  // where the next write goes, after a read
    return bytes;
}

// Once a chunk has gathered, a write ends where one of the file's chunks does when a few bytes
// lie past that end, which wait for the next write; more are written at once. The file holds
// every byte in order either way.
TEST(Output, AWriteEndsWithAChunkOfTheFileWhenFewBytesLiePast) {
    const std::size_t few = most_kept_output / 2 + 1;
    struct Case {
        std::size_t ahead;     // bytes written before
        std::size_t appended;  // bytes appended then
        std::size_t written;   // of them, those the write takes
    };
    const Case cases[] = {
        {few, output_chunk_size, output_chunk_size - few},
        {0, output_chunk_size + most_kept_output, output_chunk_size},
        {0, output_chunk_size + most_kept_output + 1, output_chunk_size + most_kept_output + 1},
        {few, output_chunk_size - 1, 0},
    };
    for (const Case& c : cases) {
        Output output;
        output.file = std::tmpfile();
        ASSERT_TRUE(output.file);
        output.text.assign(c.ahead, '-');
        ASSERT_EQ(write_now(output).kind, FailureKind::none);
        std::string appended;
        for (std::size_t k = 0; k < c.appended; ++k) appended.push_back(static_cast<char>('a' + k % 26));
        output.text += appended;
        EXPECT_EQ(write_when_chunk_fills(output).kind, FailureKind::none);
        EXPECT_EQ(bytes_of(output.file).size(), c.ahead + c.written) << c.ahead << " " << c.appended;
        EXPECT_EQ(output.text, appended.substr(c.written));
        EXPECT_EQ(output.complete, output.text.size());
        ASSERT_EQ(write_now(output).kind, FailureKind::none);
        EXPECT_EQ(bytes_of(output.file), std::string(c.ahead, '-') + appended);
        std::fclose(output.file);
    }
}

}  // namespace

#ifndef _WIN32
#include "driver/block_driver.h"
#include "io/files.h"
#include "reference/reference.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace {

using namespace argforge;

std::atomic<int> signals_caught{0};

void count_signal(int) {
    signals_caught.fetch_add(1);
}

// A handler installed without SA_RESTART makes a read that waits on a pipe return EINTR when its
// signal comes; the template must be read on, not reported as unreadable.
TEST(TemplateReading, GoesOnAfterASignalInterruptsAWaitingRead) {
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = "a\n@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@\nb\n";
    const pthread_t reading = pthread_self();
    // Signals while the run waits on the empty pipe; the template only after them.
    std::thread writer([&] {
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(reading, SIGUSR1);
        }
        EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(ends[1]);
    });
    RunFiles files;
    files.input = fdopen(ends[0], "rb");
    files.output.file = std::tmpfile();
    ASSERT_TRUE(files.input && files.output.file);
    Failure failure = run_block_driver(Mode::counted_copy, 2, files, {}, "t");
    writer.join();
    EXPECT_EQ(failure.kind, FailureKind::none) << std::strerror(failure.error);
    EXPECT_GT(signals_caught.load(), 0);
    std::rewind(files.output.file);
    char written[256];
    std::size_t size = std::fread(written, 1, sizeof written, files.output.file);
    EXPECT_EQ(std::string(written, size), reference_counted_copy_run(text, 2).output);
    std::fclose(files.output.file);
    std::fclose(files.input);
    sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
#endif
