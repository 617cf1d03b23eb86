// A whole family run on arbitrary template bytes against the reference run, and again with the
// option words the input picks. Inputs that could ask for huge outputs are skipped: a long
// number, a product, or a sum in a block's range. Only a range ("..") can ask for more copies
// or items than the count gives, so a template without one keeps its long numbers and products:
// the ends of the 64-bit range are met there.
#include "run_mode.h"
#include "reference/family_reference.h"

#include <algorithm>
#include <string_view>

namespace {

bool output_stays_small(std::string_view text) {
    if (text.find("..") == std::string_view::npos) return true;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        digits = text[i] >= '0' && text[i] <= '9' ? digits + 1 : 0;
        if (digits > 2) return false;
        if (text[i] == '*' && (i == 0 || text[i - 1] != '$')) return false;
    }
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = std::min(text.find('\n', line), text.size());
        std::string_view marker = text.substr(line, end - line);
        if (marker.starts_with("@VARARGS ") && marker.find('+') != std::string_view::npos) return false;
        line = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz_run::RunInput input = fuzz_run::run_input(data, size);
    if (!output_stays_small(input.input.text)) return 0;
    fuzz_run::compare_run("family", input, reference_family_run(input.input.text, input.input.count));
    return 0;
}
