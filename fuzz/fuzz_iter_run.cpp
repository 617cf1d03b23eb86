// A whole iter run on arbitrary template bytes against the reference run, and again with the
// option words the input picks.
#include "run_mode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz_run::RunInput input = fuzz_run::run_input(data, size);
    fuzz_run::compare_run("iter", input, reference_counted_copy_run(input.input.text, input.input.count));
    return 0;
}
