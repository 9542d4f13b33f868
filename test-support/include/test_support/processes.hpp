#pragma once

#include <vector>

#include <sys/types.h>

namespace test_support {

// One process of the system as /proc shows it.
struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = 0; // 'R', 'S', 'Z', ...
};

std::vector<ProcessEntry> processes();
// Every process below `root` in the process tree.
std::vector<pid_t> descendants(pid_t root);

} // namespace test_support
