/*
 * Decides what the Explorer's folder actions do and describes the result as an Outcome for the
 * caller to carry out. detachable picks the root a removal would target, update applies the action
 * through the folders functions, and touches_files tells beforehand whether update would get as
 * far as attaching or detaching.
 */
#include <studio/project/explorer_folders.hpp>

#include <algorithm>

namespace studio::project::explorer_folders {

std::optional<std::filesystem::path> detachable(bool explorer_shown, const Project* project,
                                                const std::optional<SelectedRow>& selected) {
    // Depth 0 marks a root row; a folder nested under a root cannot be detached.
    if (!explorer_shown || !project || !selected || selected->depth != 0) {
        return std::nullopt;
    }
    if (selected->path == project->root) {
        return std::nullopt;
    }
    return selected->path;
}

Outcome update(Project* project, bool settings_open, const std::optional<std::filesystem::path>& detach,
               const Action& action) {
    const auto* picked = std::get_if<Picked>(&action);
    // A cancelled picker is dropped before the Settings check, so cancelling raises no notice.
    if (picked && !picked->folder) {
        return {};
    }
    if (settings_open) {
        return {build::Notice{"close Settings before changing the Explorer's folders", build::Tone::Attention}};
    }
    Outcome outcome;
    if (std::holds_alternative<Add>(action)) {
        if (!project) {
            return {};
        }
        // A relative root such as "game" has an empty parent path, so the picker then starts in
        // the root itself.
        const auto parent = project->root.parent_path();
        outcome.picker = PickerRequest{PickerRequest::Kind::Folder, "Add folder to Explorer",
                                       parent.empty() ? project->root : parent, 0};
        return outcome;
    }
    if (picked) {
        // The project can change while the picker is open; the folder must not land in a different
        // one.
        if (!project || project->root != picked->project_folder) {
            return {build::Notice{"the folder picker belonged to a project that is no longer open; nothing was added",
                                  build::Tone::Attention}};
        }
        // attach stores a resolved path that may be spelled differently from the pick, so the new
        // root is found by comparing the lists before and after.
        const auto before = folders::roots(*project);
        if (auto attached = folders::attach(*project, *picked->folder); !attached) {
            return {build::Notice{attached.error(), build::Tone::Failure}};
        }
        const auto after = folders::roots(*project);
        auto added = std::find_if(after.begin(), after.end(), [&](const std::filesystem::path& root) {
            return std::find(before.begin(), before.end(), root) == before.end();
        });
        outcome.refresh = true;
        std::string name;
        if (added != after.end()) {
            outcome.select_root = *added;
            name = folders::folder_name(*added);
        }
        outcome.notice = build::Notice{"added " + name + " to the Explorer", build::Tone::Good};
        outcome.show_explorer = true;
        return outcome;
    }
    if (!detach || !project) {
        return {};
    }
    if (auto detached = folders::detach(*project, *detach); !detached) {
        return {build::Notice{detached.error(), build::Tone::Failure}};
    }
    outcome.forget_expansion = *detach;
    outcome.refresh = true;
    outcome.focus_sidebar = true;
    outcome.notice = build::Notice{
        "removed " + folders::folder_name(*detach) + " from the Explorer; no files were deleted", build::Tone::Good};
    return outcome;
}

// These conditions mirror the early returns of update and must change with them. Add gives false
// because it merely asks for a picker.
bool touches_files(const Project* project, bool settings_open, const std::optional<std::filesystem::path>& detach,
                   const Action& action) {
    if (!project || settings_open)
        return false;
    if (const auto* picked = std::get_if<Picked>(&action))
        return picked->folder && project->root == picked->project_folder;
    return std::holds_alternative<Remove>(action) && detach.has_value();
}

} // namespace studio::project::explorer_folders
