#include <test_support/peak_memory.hpp>

#include <fstream>
#include <string>

namespace test_support {

std::uint64_t peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stoull(line.substr(6)) * 1024; // the kernel counts in kB
        }
    }
    return 0;
}

void reset_peak_memory() {
    // "5" resets the peak resident size to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace test_support
