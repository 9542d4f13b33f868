#pragma once

#include <cstdint>

namespace test_support {

// The test process's resident memory at its highest since the last reset (VmHWM), in bytes.
std::uint64_t peak_memory();
// Starts a new peak from the memory resident now, so a test measures only what it grows by.
void reset_peak_memory();

} // namespace test_support
