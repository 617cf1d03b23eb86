// The one place that calls the operating system beyond the standard library.
#pragma once

/// Opens the null device on standard input, output or error when one is closed, so that no
/// file argforge opens takes its place.
void reserve_standard_streams();

/// Makes a write to a pipe or FIFO whose reader has gone fail like any other write, instead of
/// ending the process.
void ignore_broken_pipes();
