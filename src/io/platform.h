// The one place that calls the operating system beyond the standard library.
#pragma once

/// Opens the null device on standard input, output or error when one is closed, so that no
/// file argforge opens takes its place.
void reserve_standard_streams();
