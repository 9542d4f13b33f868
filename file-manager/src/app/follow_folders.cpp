#include <file_manager/app/app.hpp>

namespace file_manager::app {

void App::watch_shown_folders() {
    FolderWatch::Folders folders;
    for (const PaneId side : {PaneId::Left, PaneId::Right}) {
        const PaneState& state = pane(side);
        // Only folders on this computer's disks: asking about one on a network mount could hang.
        if (state.location.id.provider != local->id() || state.location.kind != LocationKind::Local) {
            continue;
        }
        auto& shown = folders[static_cast<std::size_t>(side)];
        shown.insert(state.location.id.opaque);
        for (const EntryId& folder : state.expanded) {
            if (folder.provider() == local->id()) {
                shown.insert(folder.opaque);
            }
        }
    }
    folder_watch.follow(folders);
}

Task App::follow_folders() {
    watch_shown_folders();
    const auto changed = folder_watch.take_changes();
    std::vector<Task> reloads;
    for (const PaneId side : {PaneId::Left, PaneId::Right}) {
        const auto index = static_cast<std::size_t>(side);
        folder_changed[index] = folder_changed[index] || changed[index];
        // While a copy keeps changing the folder, one listing at a time: the next starts once it is back.
        if (!folder_changed[index] || following[index]) {
            continue;
        }
        folder_changed[index] = false;
        following[index] = true;
        reloads.push_back(reload(side));
    }
    if (reloads.empty()) {
        return Task::none();
    }
    return Task::batch(std::move(reloads));
}

} // namespace file_manager::app
