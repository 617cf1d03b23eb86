#include "io/platform.h"

#ifdef _WIN32

// Windows gives a process without standard handles no descriptors that a file could take.
void reserve_standard_streams() {}

// A write to a pipe without a reader fails there already; no signal is sent.
void ignore_broken_pipes() {}

#else

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void reserve_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free descriptor, which is this one: the lower ones are open.
        int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened != descriptor && opened != -1) close(opened);
    }
}

void ignore_broken_pipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

#endif
