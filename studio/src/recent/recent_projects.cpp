/*
 * Maintains the list of recent projects and the texts shown with it. `push_recent` keeps the list
 * newest first, and `openable_recent_projects` picks the entries that can be offered now.
 * `recent_selection` counts its index in that filtered list, not in the stored one, so a menu has
 * to show the same filtered entries for the choice to match.
 */
#include <studio/recent/recent_projects.hpp>

#include <studio/menus/chord_labels.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace studio::recent {

void push_recent(std::vector<std::filesystem::path>& recent, const std::filesystem::path& folder) {
    // An earlier entry for the folder goes first, so reopening a project moves it to the front
    // rather than listing it twice. Paths are compared as written: "a/b" and "a/b/" are different
    // entries.
    std::erase_if(recent, [&](const std::filesystem::path& entry) { return entry == folder; });
    recent.insert(recent.begin(), folder);
    if (recent.size() > max_recent_projects) {
        recent.resize(max_recent_projects);
    }
}

bool holds_project_file(const std::filesystem::path& folder) {
    std::error_code error;
    // Errors count as "no project file", so an unreachable folder is left out.
    return std::filesystem::is_regular_file(folder / "tamlore-project.json", error);
}

std::vector<std::filesystem::path> openable_recent_projects(const std::vector<std::filesystem::path>& recent,
                                                            const std::optional<std::filesystem::path>& open_project) {
    std::optional<std::filesystem::path> open;
    if (open_project) {
        std::error_code error;
        auto canonical = std::filesystem::canonical(*open_project, error);
        // The open project's path is made canonical, so one reached through a link still matches
        // an entry stored in canonical form. If that fails, it is compared as given.
        open = error ? *open_project : canonical;
    }
    std::vector<std::filesystem::path> openable;
    for (const auto& entry : recent) {
        if (open && entry == *open) {
            continue;
        }
        // Entries that fail the test are skipped here but stay in `recent`, so a folder that is
        // unreachable for a while is offered again later.
        if (holds_project_file(entry)) {
            openable.push_back(entry);
        }
    }
    return openable;
}

std::optional<std::filesystem::path> recent_selection(const std::vector<std::filesystem::path>& recent,
                                                      const std::optional<std::filesystem::path>& open_project,
                                                      std::size_t index) {
    auto openable = openable_recent_projects(recent, open_project);
    if (openable.empty()) {
        return std::nullopt;
    }
    // An index past the end picks the last entry: 5 in a list of three becomes 2. The empty case
    // has to be handled first, or `size() - 1` would wrap around.
    return openable[std::min(index, openable.size() - 1)];
}

std::string recent_label(const std::filesystem::path& folder) {
    auto name = folder.filename();
    if (name.empty()) {
        name = folder.parent_path().filename(); // "a/b/" names b
    }
    // A root folder has no name at either step, so its whole path is shown instead of an empty
    // label.
    return core::utf8::to_lossy(name.empty() ? folder.native() : name.native());
}

StartTexts start_texts() {
    using menus::studio_chord;
    const std::string open = studio_chord("⇧⌘O");
    return {
        fmt::format("No recent projects yet — press {} to open one.", open),
        fmt::format(
            "{} opens a project (a folder with tamlore-project.json).\n{} builds · {} runs · {} next diagnostic.", open,
            studio_chord("⌘B"), studio_chord("⌘R"), studio_chord("⌘E")),
        fmt::format("{} new   ·   {} open   ·   {} preferences", studio_chord("⇧⌘N"), open, studio_chord("⌘,")),
    };
}

} // namespace studio::recent
