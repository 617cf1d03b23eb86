#include "cli/command_line.h"
#include "io/platform.h"

int main(int argc, char** argv) {
    reserve_standard_streams();
    ignore_broken_pipes();
    return run_argforge(argc, argv);
}
