/*
 * Takes a snapshot of the process table from /proc and follows the parent links down from one
 * process. Nothing is kept between calls, and processes may start or end during the reading, so
 * the result can already be out of date.
 */
#include <test_support/processes.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace test_support {

std::vector<ProcessEntry> processes() {
    std::vector<ProcessEntry> out;
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = item.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(item.path() / "stat");
        std::string line;
        // A process that ended after the folder was listed has no line to read and is left out.
        if (!std::getline(stat, line))
            continue;
        // The command name in parentheses may hold spaces and parentheses itself.
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size())
            continue;
        // Skips the parenthesis and the space after it: "7 (a) b) S 1" leaves "S 1", the state and
        // the parent.
        std::istringstream rest(line.substr(close + 2));
        ProcessEntry entry;
        entry.pid = static_cast<pid_t>(std::stol(name));
        rest >> entry.state >> entry.parent;
        out.push_back(entry);
    }
    return out;
}

std::vector<pid_t> descendants(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const ProcessEntry& entry : processes())
        children[entry.parent].push_back(entry.pid);
    std::vector<pid_t> out;
    std::vector<pid_t> work{root};
    // The root itself is not in the result, and a parent comes before its own children.
    while (!work.empty()) {
        const pid_t at = work.back();
        work.pop_back();
        for (pid_t child : children[at]) {
            out.push_back(child);
            work.push_back(child);
        }
    }
    return out;
}

} // namespace test_support
