/*
 * Gives tests a view of this process's children and threads, read afresh from the system at each
 * call, and a polling wait to use with such changing facts.
 */
#include "support/processes.hpp"

#include <test_support/processes.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace editor::testing {

std::set<pid_t> child_processes() {
    std::set<pid_t> children;
    for (const auto& process : test_support::processes()) {
        // A zombie has already ended and only waits to be collected, so it isn't listed.
        if (process.parent == ::getpid() && process.state != 'Z') {
            children.insert(process.pid);
        }
    }
    return children;
}

bool process_exists(pid_t pid) {
    // Signal 0 delivers nothing and only tests whether the process can be signalled.
    return ::kill(pid, 0) == 0;
}

std::set<std::string> thread_names() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (check()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last try after the deadline catches a condition that came true during the final sleep.
    return check();
}

} // namespace editor::testing
