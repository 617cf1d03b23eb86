#include "io/output.h"

namespace argforge {

namespace {

// Writes bytes to the file, or compares them with its next bytes.
Failure pass_on(Output& output, std::string_view bytes) {
    output.passed += bytes.size();
    if (output.compares) return compare_with_file(output.comparison, output.file, bytes);
    if (std::fwrite(bytes.data(), 1, bytes.size(), output.file) != bytes.size())
        return system_failure(FailureKind::write);
    return {};
}

}  // namespace

Failure write_when_chunk_fills(Output& output) {
    output.complete = output.text.size();
    if (output.complete < output_chunk_size) return {};
    // A write that ends where one of the file's chunks does takes the system less work than one
    // cut where a copy ends ("short conditions" family row, processor time in 41 runs in turn:
    // 21.9 ms with writes of 512 KB cut at copies, 20.8 ms at the file's chunks); the few bytes
    // past that end wait for the next write, moved to the front, and more are written now, lest
    // moving them cost more than it saves. A check compares all it has at once, as a difference
    // is found the sooner.
    const std::size_t rest = static_cast<std::size_t>((output.passed + output.complete) % output_chunk_size);
    const std::size_t kept = output.compares || rest > most_kept_output ? 0 : rest;
    const Failure failure = pass_on(output, {output.text.data(), output.complete - kept});
    output.text.erase(0, output.complete - kept);
    output.complete = kept;
    return failure;
}

Failure write_now(Output& output) {
    output.complete = output.text.size();
    return write_complete_drop_rest(output);
}

Failure write_complete_drop_rest(Output& output) {
    const Failure failure = pass_on(output, {output.text.data(), output.complete});
    output.text.clear();
    output.complete = 0;
    return failure;
}

}  // namespace argforge
