/*
 * Builds locations and entries for pane tests without touching the disk, so two calls with the
 * same folder and name give equal ids, and prints rows indented two spaces per depth.
 */
#pragma once

#include <file_manager/pane/pane_state.hpp>

#include <string>
#include <vector>

namespace file_manager::pane_testing {

inline Location place(const std::string& path) {
    Location out;
    out.id = LocationId::make(ProviderId::make("local"), path);
    out.name = path;
    out.display_path = path;
    return out;
}

inline Entry item(const std::string& folder, const std::string& name, EntryKind kind = EntryKind::File,
                  bool hidden = false) {
    Entry out;
    // The path holds the folder too, so equal names in different folders stay apart.
    out.id = EntryId{LocationId::make(ProviderId::make("local"), folder), folder + "/" + name};
    out.name = name;
    out.host_name = name;
    out.kind = kind;
    out.hidden = hidden;
    return out;
}

inline std::vector<std::string> row_names(const PaneState& pane) {
    std::vector<std::string> out;
    for (const Row& row : pane.rows()) {
        out.push_back(std::string(row.depth * 2, ' ') + row.entry->name);
    }
    return out;
}

} // namespace file_manager::pane_testing
