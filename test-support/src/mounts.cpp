/*
 * Reads the mount table of the current process from the kernel and looks a path up in it. Paths
 * are compared as written, so a relative path or one that goes through a symlink does not match
 * its mount point.
 */
#include <test_support/mounts.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

std::vector<std::filesystem::path> mount_points() {
    std::vector<std::filesystem::path> points;
    std::ifstream info("/proc/self/mountinfo");
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point))
            continue;
        std::string plain;
        for (std::size_t i = 0; i < point.size(); ++i) {
            // The kernel writes a space in a path as \040: the three octal digits give 32, and i
            // then skips them.
            if (point[i] == '\\' && i + 3 < point.size()) {
                plain += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                plain += point[i];
            }
        }
        points.emplace_back(std::move(plain));
    }
    return points;
}

bool is_mount_point(const std::filesystem::path& point) {
    const auto points = mount_points();
    return std::ranges::find(points, point) != points.end();
}

} // namespace test_support
