#pragma once

// The release notes built into the editor, and the short summary of the newest release that the
// start page shows.

#include <cstddef>
#include <string>
#include <string_view>

namespace editor::changelog {

struct Brief {
    std::string title;
    std::string body;
    friend bool operator==(const Brief&, const Brief&) = default;
};

// The built-in release notes (Markdown).
std::string_view text();

// The newest section's heading and its first `items` entries, with a count of the rest.
Brief latest_brief(std::size_t items);
Brief brief_of(std::string_view changelog, std::size_t items);

} // namespace editor::changelog
