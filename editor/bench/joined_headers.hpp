#pragma once

// Every C header under /usr/include in byte order of its path, joined and cut after 200,000 lines: as
// found (a few headers are Latin-1, so the whole is not UTF-8) and with those headers made UTF-8. The
// large C file of the editor's benchmarks.

#include <core/utf8.hpp>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace editor::bench {

inline constexpr std::size_t joined_lines = 200'000;

struct JoinedHeaders {
    std::string as_found;
    std::string utf8;
};

inline JoinedHeaders joined_headers() {
    std::vector<std::string> headers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/include"))
        if (entry.is_regular_file() && !entry.is_symlink() && entry.path().extension() == ".h")
            headers.push_back(entry.path().string());
    std::ranges::sort(headers);
    JoinedHeaders joined;
    std::size_t lines = 0;
    for (const auto& header : headers) {
        std::ifstream in(header, std::ios::binary);
        std::stringstream read;
        read << in.rdbuf();
        std::string bytes = read.str();
        const bool utf8 = core::utf8::is_valid(bytes);
        for (char c : bytes) {
            joined.as_found.push_back(c);
            if (utf8)
                joined.utf8.push_back(c);
            else
                core::utf8::append(joined.utf8, static_cast<unsigned char>(c));
            if (c == '\n' && ++lines == joined_lines)
                return joined;
        }
    }
    throw std::runtime_error("the C headers hold fewer than 200,000 lines");
}

} // namespace editor::bench
