#pragma once

// One entry of a folder listing as the explorer shows it, and the order entries are shown in.

#include <editor/fs_agent/protocol.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace editor::workspace {

// A path's last component as text (invalid UTF-8 replaced by U+FFFD); the whole path's text when it has
// no last name (the root, or a path ending in "..").
std::string display_name(const std::filesystem::path& path);

// How a listing's entries are shown. The workspace explorer lists a link to a folder as a folder and orders
// names equal in lower case by their raw names; another explorer may list such a link as a file, never opened,
// and keep those names in the order the listing gave them.
struct ListingRules {
    bool links_to_folders_are_folders = true;
    bool ties_by_raw_name = true;
};

struct Entry {
    std::filesystem::path path; // absolute
    std::string name;           // display text
    bool is_folder = false;
    // Its row's key, given once when the listing is taken in, so rebuilding the rows looks up no path.
    std::string key;

    // A folder, or (as the rules say) a link whose target is a folder, lists as a folder; everything else as
    // a file.
    static Entry from_fact(const fs_agent::DirEntryFact& fact, ListingRules rules = {});
    bool operator==(const Entry&) const = default;
};

// Folders first; then by the names lower-cased (full Unicode mapping) compared byte by byte; ties by the
// raw names, or as they came when the rules say so. Stable.
void sort_entries(std::vector<Entry>& entries, ListingRules rules = {});

} // namespace editor::workspace
