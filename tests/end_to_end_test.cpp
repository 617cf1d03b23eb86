// Runs the built argforge on each case folder under fixtures/ and compares what it did with
// the folder's expectations:
//   args      the command line after the program name, in shell syntax
//   before/   the files in the working folder before the run (absent: an empty folder)
//   after/    every file expected in the working folder afterwards (absent: same as before/)
//   stdout    the exact standard output (absent: nothing)
//   status    the exit status (absent: 0)
// Standard error must stay empty.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Maps each path below root to its bytes, or to "-> target" for a symbolic link.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink()) files[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) files[name] = read_file(it->path());
        else if (it->is_directory()) files[name + "/"] = "";
    }
    return files;
}

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FIXTURES_DIR))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, MatchesGoldenFiles) {
    const fs::path fixture = fs::path(FIXTURES_DIR) / GetParam();
    const fs::path run = fs::path(WORK_DIR) / GetParam();
    const fs::path work = run / "work";
    fs::remove_all(run);
    fs::create_directories(work);
    if (fs::exists(fixture / "before"))
        fs::copy(fixture / "before", work, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    std::string command = "cd '" + work.string() + "' && '" ARGFORGE_BINARY "' " +
                          trimmed(read_file(fixture / "args")) + " >'" + (run / "stdout").string() +
                          "' 2>'" + (run / "stderr").string() + "'";
    int wait_status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(wait_status)) << command;

    std::string status = fs::exists(fixture / "status") ? trimmed(read_file(fixture / "status")) : "0";
    EXPECT_EQ(std::to_string(WEXITSTATUS(wait_status)), status);
    EXPECT_EQ(read_file(run / "stdout"), read_file(fixture / "stdout"));
    EXPECT_EQ(read_file(run / "stderr"), "");
    fs::path after = fs::exists(fixture / "after") ? fixture / "after" : fixture / "before";
    EXPECT_EQ(snapshot(work), snapshot(after));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EndToEnd, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
