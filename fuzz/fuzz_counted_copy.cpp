// The counted-copy expansion against the reference, for every count from 0 to the one the
// input picks and back down, each copy appended behind what the output already holds.
#include "counted_copy/token_expansion.h"
#include "fuzz_input.h"
#include "reference/reference.h"
#include "report/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzInput input = fuzz_input(data, size, 0, 40);
    std::string out = "kept";
    CountedCopyMemory memory;
    // Counts up and then down again, with the memory shared as the driver shares it.
    for (std::int32_t step = 0; step <= 2 * input.count; ++step) {
        std::int32_t count = step <= input.count ? step : 2 * input.count - step;
        std::string expected, message;
        bool expanded = reference_counted_copy(input.text, count, expected, message);
        std::size_t before = out.size();
        Failure failure = expand_counted_copy(input.text, count, out, memory);
        std::string fault;
        if (failed(failure)) {
            const MessageText& text = message_text(Mode::counted_copy, failure.kind);
            fault = std::string(text.before) + failure.token + std::string(text.after);
        }
        expect_same("fault for count " + std::to_string(count), fault, expanded ? "" : message);
        expect_same("copy for count " + std::to_string(count), out.substr(before), expanded ? expected : "");
        if (!expanded) break;
    }
    return 0;
}
