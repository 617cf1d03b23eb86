// The counted-copy expansion against the reference, for every count from 0 to the one the
// input picks and back down, and then for a few counts of up to four digits in the order the
// input gives them, each copy appended behind what the output already holds.
#include "counted_copy/token_expansion.h"
#include "fuzz_input.h"
#include "reference/reference.h"
#include "report/messages.h"

#include <algorithm>
#include <vector>

namespace {

using namespace argforge;

// The first byte picks the highest count of the ramp (as fuzz_input), the second how many
// counts follow it, each from two bytes; the rest is the block. Lower counts after higher ones
// take their lists as prefixes of the grown ones, whose numbers must then be measured in every
// width.
constexpr std::size_t most_counts = 6;
constexpr int largest_count = 1100;

struct CountedCopyInput {
    FuzzInput ramp;
    std::vector<std::int32_t> counts;
};

CountedCopyInput counted_copy_input(const std::uint8_t* data, std::size_t size) {
    CountedCopyInput input;
    std::size_t counts = size > 1 ? data[1] % (most_counts + 1) : 0;
    counts = std::min(counts, (size - std::min<std::size_t>(size, 2)) / 2);
    for (std::size_t i = 0; i < counts; ++i)
        input.counts.push_back((data[2 + 2 * i] << 8 | data[3 + 2 * i]) % (largest_count + 1));
    std::size_t text_at = std::min<std::size_t>(size, 2 + 2 * counts);
    input.ramp = {data[0] % 40, std::string(reinterpret_cast<const char*>(data) + text_at, size - text_at)};
    return input;
}

// Expands the block for count behind what out holds and compares with the reference; false
// once the block has a fault, which every count shares.
bool expand_and_compare(const std::string& block, std::int32_t count, std::string& out, CountedCopyMemory& memory) {
    std::string expected, message;
    bool expanded = reference_counted_copy(block, count, expected, message);
    std::size_t before = out.size();
    Failure failure = expand_counted_copy(block, count, out, memory);
    std::string fault;
    if (failed(failure)) {
        const MessageText& text = message_text(Mode::counted_copy, failure.kind);
        fault = std::string(text.before) + failure.token + std::string(text.after);
    }
    expect_same("fault for count " + std::to_string(count), fault, expanded ? "" : message);
    expect_same("copy for count " + std::to_string(count), out.substr(before), expanded ? expected : "");
    // Long copies are not kept: only what stands in front of a copy matters.
    if (out.size() > (1 << 16)) out.resize(4);
    return expanded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    CountedCopyInput input = counted_copy_input(data, size);
    const std::string& block = input.ramp.text;
    std::string out = "kept";
    // One memory for all counts, as the driver shares it between the copies of a block.
    argforge::CountedCopyMemory memory;
    for (std::int32_t step = 0; step <= 2 * input.ramp.count; ++step) {
        std::int32_t count = step <= input.ramp.count ? step : 2 * input.ramp.count - step;
        if (!expand_and_compare(block, count, out, memory)) return 0;
    }
    for (std::int32_t count : input.counts)
        if (!expand_and_compare(block, count, out, memory)) return 0;
    return 0;
}
