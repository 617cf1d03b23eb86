// A whole family run on arbitrary template bytes against the reference run, and again with the
// option words the input picks. A run the reference finds too large to check (more copies,
// list items or output bytes than a test writes) is skipped before argforge runs it; a list
// that no machine holds is no such run, and argforge must say "Out of memory." at once.
#include "run_mode.h"
#include "reference/family_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz_run::RunInput input = fuzz_run::run_input(data, size);
    ReferenceRun reference = reference_family_run(input.input.text, input.input.count);
    if (reference.too_large) return 0;
    fuzz_run::compare_run("family", input, reference);
    return 0;
}
