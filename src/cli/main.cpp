#include "cli/command_line.h"
#include "io/platform.h"

int main(int argc, char** argv) {
    reserve_standard_streams();
    make_refused_writes_fail();
    return run_argforge(argc, argv);
}
