#include "io/output.h"

namespace argforge {

Failure write_when_chunk_fills(Output& output) {
    output.complete = output.text.size();
    return output.complete < output_chunk_size ? Failure{} : write_complete_drop_rest(output);
}

Failure write_now(Output& output) {
    output.complete = output.text.size();
    return write_complete_drop_rest(output);
}

Failure write_complete_drop_rest(Output& output) {
    std::string_view complete(output.text.data(), output.complete);
    Failure failure;
    if (output.compares) failure = compare_with_file(output.comparison, output.file, complete);
    else if (std::fwrite(complete.data(), 1, complete.size(), output.file) != complete.size())
        failure = system_failure(FailureKind::write);
    output.text.clear();
    output.complete = 0;
    return failure;
}

}  // namespace argforge
