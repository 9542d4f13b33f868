#pragma once

// A tab group as the layout records keep it; the strip that orders tabs into groups is ui::tabs::Strip.

#include <cstdint>
#include <optional>
#include <string>

namespace core::tabs {

using EntryId = std::uint64_t;
using GroupId = std::uint64_t;

struct Group {
    std::optional<EntryId> last_active;
    std::string name;
    GroupId id = 0;
    std::uint64_t color_slot = 0;
    bool collapsed = false;
    // A host's own mark, copied by snapshots; the strip never reads it.
    bool host_flag = false;

    bool operator==(const Group&) const = default;
};

} // namespace core::tabs
