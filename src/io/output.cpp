#include "io/output.h"

Failure write_when_chunk_fills(Output& output) {
    output.complete = output.text.size();
    return output.complete < output_chunk_size ? Failure{} : write_complete_drop_rest(output);
}

Failure write_now(Output& output) {
    output.complete = output.text.size();
    return write_complete_drop_rest(output);
}

Failure write_complete_drop_rest(Output& output) {
    bool written = std::fwrite(output.text.data(), 1, output.complete, output.file) == output.complete;
    output.text.clear();
    output.complete = 0;
    return written ? Failure{} : system_failure(FailureKind::write);
}
