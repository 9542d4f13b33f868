#pragma once

// Small text helpers the documentation catalog and the autodoc reader share.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace studio::docs::detail {

// ASCII letters lowered; search in the catalog ignores only their case.
inline std::string lowered(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

inline bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Lines without their breaks (a CR before the LF goes too); a text ending in a break ends with an empty line.
inline std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (true) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Lines [from, to) joined with line feeds.
inline std::string joined(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            out += '\n';
        out += lines[i];
    }
    return out;
}

} // namespace studio::docs::detail
