#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include <sys/types.h>

namespace editor::testing {

// Processes whose parent is this test process.
std::set<pid_t> child_processes();
// True while the process exists (a zombie counts until it is collected).
bool process_exists(pid_t pid);
// The system names of this process's threads.
std::set<std::string> thread_names();
// Calls `check` until it holds or the time is up; gives whether it held.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace editor::testing
