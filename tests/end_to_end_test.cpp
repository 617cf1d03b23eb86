// Runs the built argforge through the shell where a case needs more than a golden folder
// gives: the README's examples, large blocks from a file and from a pipe, and the limits of
// memory and of closed standard streams. The golden folders under fixtures/ are run by
// cmake/golden_case.cmake on every platform.
#include "family_cases.h"
#include "reference/reference.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty working folder of the test's own.
fs::path fresh_folder(const std::string& name) {
    const fs::path work = fs::path(WORK_DIR) / name;
    fs::remove_all(work);
    fs::create_directories(work);
    return work;
}

// Runs command with the shell in work; returns the exit status.
int run_in_shell(const fs::path& work, const std::string& command) {
    std::string line = "cd '" + work.string() + "' && " + command;
    int wait_status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(wait_status)) << line;
    return WEXITSTATUS(wait_status);
}

const std::string argforge = "'" ARGFORGE_BINARY "' ";

// Each "<!-- example: MODE N -->" in the README is followed by two fenced blocks: a template
// and the output that argforge writes for it.
std::vector<std::string> fenced_blocks_after(const std::string& text, std::size_t position, int count) {
    std::vector<std::string> blocks;
    while (static_cast<int>(blocks.size()) < count) {
        std::size_t open = text.find("\n```", position);
        if (open == std::string::npos) break;
        std::size_t start = text.find('\n', open + 4) + 1;
        std::size_t close = text.find("\n```", start - 1);
        blocks.push_back(text.substr(start, close + 1 - start));
        position = close + 4;
    }
    return blocks;
}

TEST(Readme, ExamplesAreWhatArgforgeWrites) {
    const std::string readme = read_file(README_PATH);
    const fs::path work = fresh_folder("readme");
    int examples = 0;
    const std::string marker = "<!-- example: ";
    for (std::size_t at = readme.find(marker); at != std::string::npos; at = readme.find(marker, at + 1)) {
        std::size_t end = readme.find(" -->", at);
        std::string arguments = readme.substr(at + marker.size(), end - at - marker.size());
        std::vector<std::string> blocks = fenced_blocks_after(readme, end, 2);
        ASSERT_EQ(blocks.size(), 2u) << arguments;
        std::ofstream(work / "template", std::ios::binary) << blocks[0];
        // A run that does not end is stopped, and the test ends with it, naming the example.
        int status = run_in_shell(work, "timeout -k 5 20 " + argforge + arguments + " template output >stdout 2>&1");
        ASSERT_NE(status, 124) << arguments << ": argforge did not end within 20 s";
        EXPECT_EQ(status, 0) << arguments;
        EXPECT_EQ(read_file(work / "output"), blocks[1]) << arguments;
        ++examples;
    }
    EXPECT_EQ(examples, 8);
}

}  // namespace

namespace {

// Large blocks are held whole, from a file and from a pipe alike; both must write what the
// rules give.
std::string template_with_large_block(bool counted_copy) {
    std::string text = "first line\n";
    text += counted_copy ? "@VARARGS@\n" : "@VARARGS\n";
    for (int i = 0; i < 12000; ++i) {
        text += counted_copy ? "f@$@_" + std::to_string(i) + "(@T%% t%%|, @) @$*3@ @x@\n"
                             : "template <@CLASSARGS> void f" + std::to_string(i) + "(int a,@FUNCARGS);\n";
        if (counted_copy && i % 997 == 0) text += "@x\ny@\n";  // a token spanning lines
    }
    text += counted_copy ? "@ENDARGS@\nmiddle\n@VARARGS@\n@$@\n@ENDARGS@\n" : "@ENDVAR\nmiddle\n@VARARGS\n@NUM\n@ENDVAR\n";
    return text + "last line";
}
// Where two long texts first differ, or "" when they are equal; a whole diff would be huge.
std::string first_difference(const std::string& actual, const std::string& expected) {
    if (actual == expected) return "";
    auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    std::size_t offset = static_cast<std::size_t>(at.first - actual.begin());
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(offset) + ": \"" + actual.substr(offset, 40) +
           "\" where \"" + expected.substr(offset, 40) + "\" was expected";
}

TEST(LargeBlocks, FromAFileAndFromAPipeGiveTheReferenceOutput) {
    const fs::path work = fresh_folder("large_blocks");
    struct Case {
        std::string mode;
        std::string text;
        int status;
    };
    const std::string counted = template_with_large_block(true);
    const std::size_t middle = counted.find("\nf", counted.size() / 2) + 1;  // a line start, no token open
    const Case cases[] = {
        {"iter", counted, 0},
        {"parlex", template_with_large_block(false), 0},
        // a fault far into the large block: nothing of the block is written
        {"iter", counted.substr(0, middle) + "@$+x@\n" + counted.substr(middle), 1},
    };
    for (const Case& c : cases) {
        std::ofstream(work / "template", std::ios::binary) << c.text;
        ReferenceRun expected = c.mode == "iter" ? reference_counted_copy_run(c.text, 3) : reference_parameter_list_run(c.text, 3);
        ASSERT_EQ(expected.status, c.status);
        for (std::string input : {"template", "/dev/stdin"}) {
            std::string command = (input == "template" ? "" : "cat template | ") + argforge + c.mode + " 3 " + input +
                                  " output >stdout";
            EXPECT_EQ(run_in_shell(work, command), expected.status) << command;
            EXPECT_EQ(read_file(work / "stdout"), expected.messages) << command;
            EXPECT_EQ(first_difference(read_file(work / "output"), expected.output), "") << command;
        }
    }
}

}  // namespace

namespace {

// Out of memory is reported in the mode's words, and what came before stays in the output.
TEST(Limits, OutOfMemoryIsReported) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator reserves more address space than the limit allows";
#endif
    const fs::path work = fresh_folder("out_of_memory");
    const struct {
        std::string mode;
        std::string message;
    } cases[] = {{"iter", "Out of memory.\n"}, {"parlex", "Error, out of memory\n"}};
    for (const auto& c : cases) {
        for (std::string option : {"", " --error-locations"}) {
            // A template with one endless line, behind an ordinary one; a limit well above what
            // the program needs to start, yet soon reached.
            std::string command = "{ printf 'head\\n'; cat /dev/zero; } | (ulimit -v 65536; exec " + argforge + c.mode +
                                  " 1 /dev/stdin output" + option + " >stdout 2>stderr)";
            EXPECT_EQ(run_in_shell(work, command), 1) << command;
            EXPECT_EQ(read_file(work / "stdout"), c.message) << command;
            EXPECT_EQ(read_file(work / "stderr"), option.empty() ? "" : "argforge: error: out of memory\n") << command;
            EXPECT_EQ(read_file(work / "output"), "head\n") << command;
        }
    }
}

// A family list longer than the memory is Out of memory before it is written, not after it
// has filled the memory: room for it is asked for whole.
TEST(Limits, AListLongerThanTheMemoryFailsAtOnce) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator aborts on an allocation this large";
#endif
    const fs::path work = fresh_folder("list_longer_than_memory");
    std::ofstream(work / "template", std::ios::binary) << "head\n@VARARGS 0..0@\n@[1..1000000000000000]x%{j}|,@\n@ENDARGS@\n";
    std::string command = "(ulimit -v 1000000; exec timeout 2 " + argforge + "family 0 template output >stdout 2>stderr)";
    EXPECT_EQ(run_in_shell(work, command), 1);
    EXPECT_EQ(read_file(work / "stdout"), "Out of memory.\n");
    EXPECT_EQ(read_file(work / "stderr"), "");
    EXPECT_EQ(read_file(work / "output"), "head\n");
}

// With standard input and output closed, the template and the output would otherwise take
// their descriptors and the message would land in the output.
TEST(Limits, ClosedStandardStreamsTakeNoFile) {
    const fs::path work = fresh_folder("closed_streams");
    std::ofstream(work / "template", std::ios::binary) << "a\n@VARARGS@\n@\n@ENDARGS@\n";
    EXPECT_EQ(run_in_shell(work, argforge + "iter 2 template output <&- >&- 2>&-"), 1);
    EXPECT_EQ(read_file(work / "output"), "a\n");
    EXPECT_EQ(read_file(work / "template"), "a\n@VARARGS@\n@\n@ENDARGS@\n");
}

}  // namespace

namespace {

// Under a tight limit on memory a run ends with status 0, or with status 1 and the mode's
// message for a lack of memory (or for a template it could not open); never with an abort or
// a word on standard error. Limits at which the program cannot even be loaded, where it does
// not print its usage either, are not its own: the least limit that loads it is found by
// halving, and every limit from there on is tried until a run passes.
TEST(Limits, TightMemoryEndsInTheModesWords) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reserves more address space than the limit allows";
#endif
    const fs::path work = fresh_folder("tight_memory");
    const struct {
        std::string mode;
        std::string text;
        std::string out_of_memory;
        std::string cannot_open;
    } cases[] = {
        {"iter", "a\n@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@\n", "Out of memory.\n",
         "Could not open file \"a-template-with-a-long-name.in\".\n"},
        {"parlex", "a\n@VARARGS\nf(@FUNCARGS);\n@ENDVAR\n", "Error, out of memory\n",
         "Error, can't open a-template-with-a-long-name.in\n"},
    };
    auto loads_at = [&](int limit) {
        return run_in_shell(work, "(ulimit -v " + std::to_string(limit) + "; exec " + argforge + ") >stdout 2>stderr") ==
                   1 &&
               read_file(work / "stderr") == "";
    };
    // In steps of 16 KB: the least limit is loads_at(low + 16) with !loads_at(low).
    int low = 1024;
    int high = 65536;
    ASSERT_FALSE(loads_at(low));
    ASSERT_TRUE(loads_at(high));
    while (high - low > 16) {
        int middle = low + (high - low) / 32 * 16;
        (loads_at(middle) ? high : low) = middle;
    }
    const int first_limit = high;
    for (const auto& c : cases) {
        // Names longer than a string holds in place, so that even they need memory.
        std::ofstream(work / "a-template-with-a-long-name.in", std::ios::binary) << c.text;
        int runs = 0;
        bool passed = false;
        int limit = first_limit;
        for (; limit <= 65536 && !passed; limit += 16) {
            std::string ulimit = "(ulimit -v " + std::to_string(limit) + "; exec ";
            int status = run_in_shell(work, ulimit + argforge + c.mode +
                                                " 3 a-template-with-a-long-name.in an-output-with-a-long-name.out)"
                                                " >stdout 2>stderr");
            std::string messages = read_file(work / "stdout");
            ++runs;
            passed = status == 0;
            EXPECT_EQ(read_file(work / "stderr"), "") << c.mode << " at " << limit << " KB";
            if (!passed) {
                EXPECT_EQ(status, 1) << c.mode << " at " << limit << " KB";
                EXPECT_TRUE(messages == c.out_of_memory || messages == c.cannot_open)
                    << c.mode << " at " << limit << " KB: " << messages;
            }
        }
        EXPECT_TRUE(passed) << c.mode;
        EXPECT_GT(runs, 1) << c.mode;
        // A small template needs little more than the program itself.
        EXPECT_LT(limit - first_limit, 4096) << c.mode << " passed only at " << limit << " KB";
    }
}

// A reader that goes away makes the write fail like any other: one message, status 1.
TEST(Limits, AReaderThatGoesAwayIsAFailedWrite) {
    const fs::path work = fresh_folder("reader_goes_away");
    std::ofstream plain(work / "plain.in", std::ios::binary);
    for (int i = 0; i < 100000; ++i) plain << "ordinary line " << i << "\n";
    plain.close();
    const struct {
        std::string mode;
        std::string message;
    } cases[] = {{"iter", "Could not write file \"f\".\n"}, {"parlex", "Error, can't write f\n"}};
    for (const auto& c : cases) {
        std::string command = "rm -f f && mkfifo f && { head -c 10 <f >/dev/null & } && timeout 60 " + argforge +
                              c.mode + " 1 plain.in f >stdout 2>stderr";
        EXPECT_EQ(run_in_shell(work, command), 1) << c.mode;
        EXPECT_EQ(read_file(work / "stdout"), c.message) << c.mode;
        EXPECT_EQ(read_file(work / "stderr"), "") << c.mode;
    }
    // The message itself has no reader: it is lost, and the status still says what happened.
    run_in_shell(work, "{ " + argforge + "iter 1 missing.in o 2>stderr; echo $? >status; } | true");
    EXPECT_EQ(read_file(work / "status"), "1\n");
    EXPECT_EQ(read_file(work / "stderr"), "");
}

// A write beyond the limit on file sizes fails like any other: one message, status 1, and the
// run is not ended by the signal that the system sends for it by default. The signal is reset
// in the child, which would otherwise inherit whatever the test runner set.
TEST(Limits, AWriteBeyondTheFileSizeLimitIsAFailedWrite) {
    const fs::path work = fresh_folder("file_size_limit");
    constexpr rlim_t limit = 4096;
    const struct {
        std::string mode;
        std::string text;
        std::string message;
    } cases[] = {
        {"iter", "a\n@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@\n", "Could not write file \"out\".\n"},
        {"parlex", "a\n@VARARGS\nf(@FUNCARGS);\n@ENDVAR\n", "Error, can't write out\n"},
        {"family", "a\n@VARARGS@\nf(@[1..i]int a%%|, @) @=N-i@;\n@ENDARGS@\n", "Could not write file \"out\".\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(work / "in", std::ios::binary) << c.text;
        fs::remove(work / "out");
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            int out = open((work / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((work / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            rlimit file_size{limit, limit};
            if (out == -1 || err == -1 || chdir(work.c_str()) != 0 || dup2(out, 1) == -1 || dup2(err, 2) == -1 ||
                setrlimit(RLIMIT_FSIZE, &file_size) != 0 || std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR)
                _exit(127);
            execl(ARGFORGE_BINARY, ARGFORGE_BINARY, c.mode.c_str(), "2000", "in", "out", static_cast<char*>(nullptr));
            _exit(127);
        }
        int wait_status = 0;
        ASSERT_EQ(waitpid(child, &wait_status, 0), child);
        EXPECT_FALSE(WIFSIGNALED(wait_status)) << c.mode << ": ended by signal " << WTERMSIG(wait_status);
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 1) << c.mode;
        EXPECT_EQ(read_file(work / "stdout"), c.message) << c.mode;
        EXPECT_EQ(read_file(work / "stderr"), "") << c.mode;
        EXPECT_LE(fs::file_size(work / "out"), limit) << c.mode;
    }
}

// A closed standard input reads as the null device: /dev/stdin is then an empty template.
TEST(Limits, ClosedStandardInputIsAnEmptyTemplate) {
    const fs::path work = fresh_folder("closed_stdin");
    EXPECT_EQ(run_in_shell(work, argforge + "iter 1 /dev/stdin out <&- >stdout 2>stderr"), 0);
    EXPECT_EQ(read_file(work / "stdout"), "");
    EXPECT_EQ(read_file(work / "stderr"), "");
    EXPECT_EQ(read_file(work / "out"), "\n");
}

}  // namespace

namespace {

// In iter mode an ordinary line reaches a reader of the output as soon as argforge has it: the
// template is a FIFO written one line at a time, and the first line is read from the output
// before the second is written to the template.
TEST(OrdinaryLines, ReachAReaderOfTheOutputAtOnce) {
    const fs::path work = fresh_folder("ordinary_lines_at_once");
    std::ofstream(work / "script", std::ios::binary)
        << "rm -f template output && mkfifo template output\n"
           "timeout 60 " << argforge << "iter 1 template output >stdout 2>stderr &\n"
           "exec 3>template 4<output\n"
           "printf 'line one\\n' >&3\n"
           "IFS= read -t 10 -r first <&4 || first='nothing within 10 s'\n"
           "printf '%s\\n' \"$first\" >first\n"
           "printf 'line two\\n' >&3\n"
           "exec 3>&-\n"
           "cat <&4 >rest\n"
           "wait $!\n";
    EXPECT_EQ(run_in_shell(work, "bash script"), 0);
    EXPECT_EQ(read_file(work / "first"), "line one\n");
    EXPECT_EQ(read_file(work / "rest"), "line two\n\n");
    EXPECT_EQ(read_file(work / "stdout"), "");
    EXPECT_EQ(read_file(work / "stderr"), "");
}

// A block's copies reach a reader of the output as soon as the end marker has arrived, before
// the template's next line is sent: a producer that waits for them would otherwise wait for ever.
TEST(BlockCopies, ReachAReaderOfTheOutputBeforeTheNextLine) {
    const struct {
        const char* mode;
        const char* block;
        int lines;
        const char* copies;
        const char* rest;
    } cases[] = {
        {"iter", "@VARARGS@\\nx@$@\\n@ENDARGS@\\n", 2, "x0\nx1\n", "after\n\n"},
        {"parlex", "@VARARGS\\nx@NUM\\n@ENDVAR\\n", 4, "//N=0\nx0\n//N=1\nx1\n", "after\n"},
    };
    for (const auto& c : cases) {
        const fs::path work = fresh_folder(std::string("block_copies_at_once_") + c.mode);
        std::ofstream(work / "script", std::ios::binary)
            << "rm -f template output && mkfifo template output\n"
               "timeout 60 " << argforge << c.mode << " 1 template output >stdout 2>stderr &\n"
               "exec 3>template 4<output\n"
               "printf '" << c.block << "' >&3\n"
               "for k in $(seq " << c.lines << "); do\n"
               "  IFS= read -t 10 -r line <&4 || line='nothing within 10 s'\n"
               "  printf '%s\\n' \"$line\" >>copies\n"
               "done\n"
               "printf 'after\\n' >&3\n"
               "exec 3>&-\n"
               "cat <&4 >rest\n"
               "wait $!\n";
        EXPECT_EQ(run_in_shell(work, "bash script"), 0) << c.mode;
        EXPECT_EQ(read_file(work / "copies"), c.copies) << c.mode;
        EXPECT_EQ(read_file(work / "rest"), c.rest) << c.mode;
        EXPECT_EQ(read_file(work / "stdout"), "") << c.mode;
    }
}

}  // namespace

namespace {

// The family mode gives each hand-worked run of the table: the output file's bytes, standard
// output and the status.
class FamilyCaseRun : public testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyCaseRun, GivesTheHandWorkedRun) {
    const FamilyCase& expected = GetParam();
    const fs::path work = fresh_folder("family_" + std::string(expected.name));
    std::ofstream(work / "in", std::ios::binary) << expected.input;
    // Every row ends at once; a run that hangs fails here before it takes the machine's memory.
    int status = run_in_shell(work, "timeout 10 " + argforge + "family " + std::to_string(expected.count_limit) +
                                        " in out >stdout 2>stderr");
    EXPECT_EQ(status, expected.status);
    EXPECT_EQ(read_file(work / "stdout"), expected.messages);
    EXPECT_EQ(read_file(work / "out"), expected.output);
    EXPECT_EQ(read_file(work / "stderr"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, FamilyCaseRun, testing::ValuesIn(family_cases),
                         [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A template that is no regular file cannot be read again to find the place of a failure: the
// diagnostic names it without line and column, and the run ends instead of waiting for a
// second writer of the FIFO that never comes.
TEST(ErrorLocations, AFifoTemplateIsNamedWithoutAPlace) {
    const struct {
        std::string mode;
        std::string text;
        std::string message;
    } cases[] = {
        {"iter", "a\\n@VARARGS@\\nx\\n", "No matching @ENDARGS@ !\n"},
        {"parlex", "a\\n@VARARGS\\nx\\n", "No matching @ENDVAR !!??\n"},
    };
    for (const auto& c : cases) {
        const fs::path work = fresh_folder("error_location_fifo_" + c.mode);
        std::string command = "mkfifo t && { timeout 60 sh -c \"printf '" + c.text + "' >t\" & } && timeout 20 " +
                              argforge + c.mode + " 1 t o --error-locations >stdout 2>stderr";
        EXPECT_EQ(run_in_shell(work, command), 1) << c.mode;
        EXPECT_EQ(read_file(work / "stdout"), c.message) << c.mode;
        std::string diagnostic = read_file(work / "stderr");
        EXPECT_TRUE(diagnostic.starts_with("t: error: ")) << c.mode << ": " << diagnostic;
        // One line: no template line shown beneath it.
        EXPECT_EQ(std::count(diagnostic.begin(), diagnostic.end(), '\n'), 1) << c.mode << ": " << diagnostic;
        EXPECT_TRUE(diagnostic.ends_with('\n')) << c.mode << ": " << diagnostic;
        EXPECT_EQ(read_file(work / "o"), "a\n") << c.mode;
    }
}

// The place of a failure far into the template, behind several reads of it, counts every byte
// read before.
TEST(ErrorLocations, PlaceBehindManyReads) {
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "ordinary line " + std::to_string(10000 + i) + "\n";  // 400 KB
    const struct {
        std::string mode;
        std::string block;
        std::string message;
        std::string place;
    } cases[] = {
        {"iter", "@VARARGS@\n  f(@$+x@);\n@ENDARGS@\n", "Bad operand in @$+x@\n", "t.in:20002:5: error: "},
        {"parlex", "@VARARGS\nf(@FUNCARGS);\n", "No matching @ENDVAR !!??\n", "t.in:20001:1: error: "},
    };
    for (const auto& c : cases) {
        const fs::path work = fresh_folder("error_location_far_" + c.mode);
        std::ofstream(work / "t.in", std::ios::binary) << lines << c.block;
        EXPECT_EQ(run_in_shell(work, argforge + c.mode + " 1 t.in o --error-locations >stdout 2>stderr"), 1) << c.mode;
        EXPECT_EQ(read_file(work / "stdout"), c.message) << c.mode;
        std::string diagnostic = read_file(work / "stderr");
        EXPECT_EQ(diagnostic.substr(0, c.place.size()), c.place) << c.mode << ": " << diagnostic;
        EXPECT_EQ(read_file(work / "o"), lines) << c.mode;
    }
}

}  // namespace

namespace {

// An editor that saves a new template (write, then rename) while a run is going changes
// nothing of what its diagnostic says: the place is found in the template the run read. The
// output is a FIFO that nobody reads until the template is replaced, and the ordinary lines
// before the fault are more than a pipe holds, so the run is still going then.
TEST(ErrorLocations, FoundInTheTemplateTheRunRead) {
    const fs::path work = fresh_folder("error_location_after_rename");
    std::string old_template;
    for (int i = 0; i < 5000; ++i) old_template += "ordinary line " + std::to_string(10000 + i) + "\n";
    old_template += "@VARARGS@\nf(@$+x@);\n@ENDARGS@\n";
    std::ofstream(work / "t.in", std::ios::binary) << old_template;
    std::ofstream new_template(work / "new.in", std::ios::binary);
    for (int i = 0; i < 30000; ++i) new_template << "no token\n";
    new_template.close();
    std::ofstream(work / "script", std::ios::binary)
        << "rm -f out && mkfifo out\n"
           "timeout 60 " << argforge << "iter 1 t.in out --error-locations >stdout 2>stderr &\n"
           "exec 4<out\n"
           "mv new.in t.in\n"
           "cat <&4 >/dev/null\n"
           "wait $!\n";
    EXPECT_EQ(run_in_shell(work, "bash script"), 1);
    EXPECT_EQ(read_file(work / "stdout"), "Bad operand in @$+x@\n");
    EXPECT_EQ(read_file(work / "stderr"),
              "t.in:5002:3: error: bad operand in \"@$+x@\": no number\nf(@$+x@);\n  ^\n");
}

// A template that cannot seek is named without a place rather than with a wrong one.
TEST(ErrorLocations, ATemplateThatCannotSeekHasNoPlace) {
    const fs::path work = fresh_folder("error_location_pipe");
    std::ofstream(work / "t.in", std::ios::binary) << "@VARARGS@\nf(@$+x@);\n@ENDARGS@\n";
    EXPECT_EQ(run_in_shell(work, "cat t.in | " + argforge + "iter 1 /dev/stdin out --error-locations >stdout 2>stderr"),
              1);
    EXPECT_EQ(read_file(work / "stderr"), "/dev/stdin: error: bad operand in \"@$+x@\": no number\n");
}

// A template that is no regular file has no size to go by: it starts small instead of
// reserving what a large template may, so that a piped template runs where a small file does.
TEST(Limits, APipedTemplateNeedsLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reserves more address space than the limit allows";
#endif
    const fs::path work = fresh_folder("piped_template_memory");
    // The least memory with which argforge starts at all and prints its usage.
    int least = 1024;
    for (; least <= 65536; least += 128)
        if (run_in_shell(work, "(ulimit -v " + std::to_string(least) + "; exec " + argforge +
                                   ") >stdout 2>stderr") == 1 &&
            read_file(work / "stderr").empty())
            break;
    ASSERT_LE(least, 65536);
    // Plenty for a small template, yet less than half of what a large one reserves for its block and output.
    const std::string limit = std::to_string(least + 8192);
    const struct {
        std::string mode;
        std::string text;
        std::string output;
    } cases[] = {
        {"iter", "a\n@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@\n", "a\nf();\nf(int a1);\nf(int a1, int a2);\n\n"},
        {"parlex", "a\n@VARARGS\nf(@FUNCARGS);\n@ENDVAR\n",
         "a\n//N=0\nf();\n//N=1\nf(Param1 p1);\n//N=2\nf(Param1 p1, Param2 p2);\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(work / "small.in", std::ios::binary) << c.text;
        std::string command = "cat small.in | (ulimit -v " + limit + "; exec " + argforge + c.mode +
                              " 2 /dev/stdin o) >stdout 2>stderr";
        EXPECT_EQ(run_in_shell(work, command), 0) << command;
        EXPECT_EQ(read_file(work / "stdout"), "") << command;
        EXPECT_EQ(read_file(work / "o"), c.output) << command;
    }
}

}  // namespace

namespace {

// "--check" compares what the run makes with the output file, line ends aside, and never
// writes, empties or makes that file. Each case: the committed file (none when absent), the
// words behind "MODE 2 t.in c.h", and what the run prints and ends with.
TEST(Check, ComparesWithTheOutputFileAndNeverWritesIt) {
    using namespace std::string_literals;
    const fs::path work = fresh_folder("check");
    const std::string calls = "// calls\n@VARARGS@\nf(@int a%%|, @);\n@ENDARGS@\n";
    const std::string made = "// calls\nf();\nf(int a1);\nf(int a1, int a2);\n\n";
    const std::string crlf_made = "// calls\r\nf();\r\nf(int a1);\r\nf(int a1, int a2);\r\n\r\n";
    const std::string differs = "c.h:3: error: differs from what argforge makes of t.in\n";
    const std::string long_line(400, 'x');
    const std::string shown_long = std::string(300, 'x') + " ... (100 more bytes)";
    const std::string usage = "Usage:\n   argforge [iter/parlex] ...\n   argforge iter [num-of-args] filename.in "
                              "filename.out\n   argforge parlex [num-of-args] filename.in filename.our\n";
    const struct {
        std::string name;
        std::string mode;
        std::string template_text;
        bool exists;
        std::string committed;
        std::string words;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"equal", "iter", calls, true, made, "--check", 0, "", ""},
        {"equal in other words' company", "iter", calls, true, made, "x --check --error-locations", 0, "", ""},
        {"a line in the middle", "iter", calls, true, "// calls\nf();\nf(long a1);\nf(int a1, int a2);\n\n", "--check", 1,
         "", differs + "  committed: f(long a1);\n  generated: f(int a1);\n"},
        {"the last byte", "iter", calls, true, made.substr(0, made.size() - 1) + "x", "--check", 1, "",
         "c.h:5: error: differs from what argforge makes of t.in\n  committed: x (no line end)\n  generated: \n"},
        {"a byte short", "iter", calls, true, made.substr(0, made.size() - 1), "--check", 1, "",
         "c.h:5: error: differs from what argforge makes of t.in\n  committed: (end of file)\n  generated: \n"},
        {"a byte more", "iter", calls, true, made + "x", "--check", 1, "",
         "c.h:6: error: differs from what argforge makes of t.in\n  committed: x (no line end)\n  generated: (end of file)\n"},
        {"CRLF line ends in the file", "iter", calls, true, crlf_made, "--check", 0, "", ""},
        {"CRLF line ends in the template", "iter", "// calls\r\n@VARARGS@\r\nf(@int a%%|, @);\r\n@ENDARGS@\r\n", true, made,
         "--check", 0, "", ""},
        {"a zero byte and a lone carriage return", "iter", calls, true,
         "// calls\nf();\nf(int\0 a1);\r\r\nf(int a1, int a2);\n\n"s, "--check", 1, "",
         differs + "  committed: f(int\\0 a1);\\r\n  generated: f(int a1);\n"},
        {"a long line", "iter", long_line + "\n", true, std::string(350, 'x') + "y" + std::string(49, 'x') + "\n\n",
         "--check", 1, "", "c.h:1: error: differs from what argforge makes of t.in\n  committed: " + shown_long +
                               "\n  generated: " + shown_long + "\n"},
        {"a missing file", "iter", calls, false, "", "--check", 1, "Nothing to compare: file \"c.h\" does not exist.\n", ""},
        {"a missing file, parlex", "parlex", "@VARARGS\n@ENDVAR\n", false, "", "--check --error-locations", 1,
         "Error, nothing to compare: c.h does not exist\n", "c.h: error: does not exist, so there is nothing to compare\n"},
        {"a template error", "iter", "@VARARGS@\nf(@int a%%|, );\n@ENDARGS@\n", true, made, "--check", 1, "No ending @", ""},
        {"a template error where the file's start is what the run makes", "iter", "// calls\n@VARARGS@\n@\n@ENDARGS@\n",
         true, "// calls\n", "--check", 1, "No ending @", ""},
        {"with directives", "iter", calls, true,
         "#line 1 \"t.in\"\n// calls\n#line 3 \"t.in\"\nf();\n#line 3 \"t.in\"\nf(int a1);\n#line 3 \"t.in\"\n"
         "f(int a1, int a2);\n#line 5 \"t.in\"\n\n",
         "--line-directives --check", 0, "", ""},
        {"without the directives the run makes", "iter", calls, true, made, "--check --line-directives", 1, "",
         "c.h:1: error: differs from what argforge makes of t.in\n  committed: // calls\n  generated: #line 1 \"t.in\"\n"},
        {"a misspelt check", "iter", calls, true, "stale\n", "--chek", 1, usage,
         "argforge: error: unknown option \"--chek\"; did you mean \"--check\"? Nothing was run\n"},
        {"a misspelt check with one dash", "family", calls, true, "stale\n", "-check", 1, usage,
         "argforge: error: unknown option \"-check\"; did you mean \"--check\"? Nothing was run\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(work / "t.in", std::ios::binary) << c.template_text;
        fs::remove(work / "c.h");
        if (c.exists) std::ofstream(work / "c.h", std::ios::binary) << c.committed;
        EXPECT_EQ(run_in_shell(work, argforge + c.mode + " 2 t.in c.h " + c.words + " >stdout 2>stderr"), c.status) << c.name;
        EXPECT_EQ(read_file(work / "stdout"), c.out) << c.name;
        EXPECT_EQ(read_file(work / "stderr"), c.err) << c.name;
        EXPECT_EQ(fs::exists(work / "c.h"), c.exists) << c.name;
        if (c.exists) {
            EXPECT_EQ(read_file(work / "c.h"), c.committed) << c.name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), c.exists ? 4 : 3) << c.name;
    }
}

// A check holds a piece of each side at a time: an output of tens of megabytes is compared to
// its last byte under a limit of memory that it could not be held in.
TEST(Check, MemoryDoesNotFollowTheOutputsSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reserves more address space than the limit allows";
#endif
    const fs::path work = fresh_folder("check_memory");
    std::ofstream(work / "t.in", std::ios::binary) << "@VARARGS@\n@$@ " << std::string(1000, 'x') << "\n@ENDARGS@\nend\n";
    ASSERT_EQ(run_in_shell(work, argforge + "iter 40000 t.in c.h"), 0);
    ASSERT_GT(fs::file_size(work / "c.h"), 40000000u);
    const std::string limited = "(ulimit -v 24576; exec " + argforge + "iter 40000 t.in c.h --check) >stdout 2>stderr";
    EXPECT_EQ(run_in_shell(work, limited), 0);
    EXPECT_EQ(read_file(work / "stderr"), "");
    std::ofstream(work / "c.h", std::ios::binary | std::ios::app) << "more\n";
    EXPECT_EQ(run_in_shell(work, limited), 1);
    EXPECT_EQ(read_file(work / "stderr"),
              "c.h:40004: error: differs from what argforge makes of t.in\n  committed: more\n  generated: (end of file)\n");
}

}  // namespace
