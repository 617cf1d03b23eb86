/*
 * Prepares the standard streams, then hands the command line to argforge.
 */
#include "cli/command_line.h"
#include "io/platform.h"

int main(int argc, char** argv) {
    argforge::reserve_standard_streams();
    argforge::make_refused_writes_fail();
    return argforge::run_argforge(argc, argv);
}
