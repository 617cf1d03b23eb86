// The counted-copy expansion against the reference, both one count at a time and as the
// driver uses it: the block parsed once and its copies made for 0, 1, ..., count in turn, and
// one copy at a time with the recent lists kept between copies.
#include "counted_copy/token_expansion.h"
#include "fuzz_input.h"
#include "reference/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzInput input = fuzz_input(data, size, 0, 40);
    std::string expected, message;
    bool expanded = reference_counted_copy(input.text, input.count, expected, message);

    std::string copy;
    std::string fault = expand_counted_copy(input.text, input.count, copy);
    expect_same("fault", fault, expanded ? "" : message);
    if (expanded) expect_same("copy", copy, expected);

    CountedCopyBlock parsed = parse_counted_copy_block(input.text);
    expect_same("parsed fault", parsed.fault, fault);
    expect_same("fault found alone", counted_copy_fault(input.text), fault);
    if (!expanded) return 0;
    // The second round finds its lists among the recent ones, kept from the first.
    RecentLists recent;
    for (int round = 0; round < 2; ++round) {
        for (std::int32_t count = 0; count <= input.count; ++count) {
            std::string out;
            append_counted_copy(parsed, count, out);
            reference_counted_copy(input.text, count, expected, message);
            expect_same("copy for count " + std::to_string(count), out, expected);
            out.clear();
            ByteWriter writer = start_writing(out);
            write_counted_copy_once(input.text, count, recent, writer);
            finish_writing(writer);
            expect_same("single copy for count " + std::to_string(count), out, expected);
        }
    }
    return 0;
}
