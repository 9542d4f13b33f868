#pragma once

#include <span>
#include <string>
#include <string_view>

namespace studio::docs::manual {

// One chapter of the manual: its Markdown template and what appends its generated part, if anything.
struct Chapter {
    std::string_view text;
    void (*generator)(std::string& out) = nullptr;
};

std::span<const Chapter> chapters();

} // namespace studio::docs::manual
