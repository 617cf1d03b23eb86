// The parameter-list expansion against the 25 rows applied one by one, for the counts from 0
// to the one the input picks and back down, with the expansion's memory shared between them
// as the driver shares it.
#include "fuzz_input.h"
#include "parameter_lists/macro_expansion.h"
#include "reference/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzInput input = fuzz_input(data, size, 0, 40);
    argforge::ExpansionMemory memory;
    for (std::int32_t step = 0; step <= 2 * input.count; ++step) {
        std::int32_t count = step <= input.count ? step : 2 * input.count - step;
        std::string out = "kept";
        argforge::expand_parameter_lists(input.text, count, out, memory);
        expect_same("copy for count " + std::to_string(count), out, "kept" + reference_parameter_lists(input.text, count));
    }
    return 0;
}
