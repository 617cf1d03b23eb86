// Shared by the fuzz targets: how an input becomes a count and a text, and how a
// disagreement ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

struct FuzzInput {
    std::int32_t count;
    std::string text;
};

/// The first byte picks a count from lowest on, the rest is the text.
inline FuzzInput fuzz_input(const std::uint8_t* data, std::size_t size, int lowest, int counts) {
    return {lowest + data[0] % counts, std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

/// Aborts, showing both sides, when argforge and the reference disagree.
inline void expect_same(const std::string& what, const std::string& argforge, const std::string& reference) {
    if (argforge == reference) return;
    std::fprintf(stderr, "%s differs\n--- argforge (%zu bytes):\n%s\n--- reference (%zu bytes):\n%s\n",
                 what.c_str(), argforge.size(), argforge.c_str(), reference.size(), reference.c_str());
    std::abort();
}
