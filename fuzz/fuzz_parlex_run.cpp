// A whole parlex run on arbitrary template bytes against the reference run.
#include "run_mode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzInput input = fuzz_input(data, size, -2, 24);
    fuzz_run::compare_run("parlex", input, reference_parameter_list_run(input.text, input.count));
    return 0;
}
