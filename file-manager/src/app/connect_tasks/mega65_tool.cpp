/*
 * Finds an executable mega65_ftp by trying the entries of PATH in order and then /usr/local/bin,
 * and returns an empty string when none has one.
 */
#include <file_manager/app/connect_tasks/mega65_tool.hpp>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace file_manager {

std::string default_mega65_tool(std::string_view path_variable) {
    std::vector<std::filesystem::path> places;
    std::size_t start = 0;
    // The bound is inclusive so that an empty tail ends the loop normally: "/a:" gives "/a", then
    // "" at start 3, then start 4 stops.
    while (start <= path_variable.size()) {
        const auto end = std::min(path_variable.find(':', start), path_variable.size());
        const std::filesystem::path entry(std::string(path_variable.substr(start, end - start)));
        // Dropping empty and relative entries keeps the result independent of the working
        // directory.
        if (entry.is_absolute()) {
            places.push_back(entry);
        }
        start = end + 1;
    }
    places.emplace_back("/usr/local/bin");
    for (const auto& place : places) {
        const auto candidate = place / "mega65_ftp";
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

std::string default_mega65_tool() {
    const char* path = std::getenv("PATH");
    return default_mega65_tool(path != nullptr ? path : "");
}

} // namespace file_manager
