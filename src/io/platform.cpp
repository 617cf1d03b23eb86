#include "io/platform.h"

#ifdef _WIN32

#include <io.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace argforge {

// Windows gives a process without standard handles no descriptors that a file could take.
void reserve_standard_streams() {}

// The file was opened in binary mode: _read translates nothing.
std::ptrdiff_t read_some(std::FILE* file, char* buffer, std::size_t size) {
    return _read(_fileno(file), buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

bool seek_from_start(std::FILE* file, std::uint64_t offset) {
    return offset <= INT64_MAX && _lseeki64(_fileno(file), static_cast<__int64>(offset), SEEK_SET) != -1;
}

// A write to a pipe without a reader fails there already, and Windows has no limit on file
// sizes that sends a signal.
void make_refused_writes_fail() {}

}  // namespace argforge

#else

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace argforge {

void reserve_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free descriptor, which is this one: the lower ones are open.
        int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened != descriptor && opened != -1) close(opened);
    }
}

std::ptrdiff_t read_some(std::FILE* file, char* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = read(fileno(file), buffer, size);
    } while (got == -1 && errno == EINTR);
    return got;
}

// lseek fails with ESPIPE on a pipe or FIFO.
bool seek_from_start(std::FILE* file, std::uint64_t offset) {
    const auto position = static_cast<off_t>(offset);
    return position >= 0 && static_cast<std::uint64_t>(position) == offset && lseek(fileno(file), position, SEEK_SET) != -1;
}

// Ignored, both signals leave the write to fail with EPIPE or EFBIG, which the run reports as
// a failed write; only the signals a user sends end a run.
void make_refused_writes_fail() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace argforge

#endif
