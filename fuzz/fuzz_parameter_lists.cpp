// The parameter-list expansion against the reference, both one count at a time and as the
// driver uses it: the block prepared once and its copies made for 0, 1, ..., count, and
// each copy made on its own as for a part read again from the file.
#include "fuzz_input.h"
#include "parameter_lists/macro_expansion.h"
#include "reference/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzInput input = fuzz_input(data, size, 0, 40);
    std::string copy = input.text;
    expand_parameter_lists(copy, input.count);
    expect_same("copy", copy, reference_parameter_lists(input.text, input.count));

    std::string count_zero;
    ParameterListBlock prepared = prepare_parameter_list_block(input.text, count_zero);
    expect_same("copy for count 0", count_zero, reference_parameter_lists(input.text, 0));
    ParameterLists lists;
    ParameterListBlock work;
    for (std::int32_t count = 1; count <= input.count; ++count) {
        std::string expected = reference_parameter_lists(input.text, count);
        std::string out;
        append_parameter_list_copy(prepared, lists, count, out);
        expect_same("copy for count " + std::to_string(count), out, expected);
        out.clear();
        ByteWriter writer = start_writing(out);
        write_parameter_list_copy_once(input.text, lists, count, writer, work);
        finish_writing(writer);
        expect_same("single copy for count " + std::to_string(count), out, expected);
    }
    return 0;
}
