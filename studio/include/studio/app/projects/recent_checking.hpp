#pragma once

// Which recent projects still hold their project file is asked of a job, never of the file system by a view:
// the folders may sit on a slow or hung mount. At the end of every update a list that changed since the last
// answer (or that the Open Recent Project dialog wants checked again) goes to a job; its answer is kept in the
// state, and the start page, the File menu and the dialog read it.

#include <studio/app/message.hpp>

#include <gui/task.hpp>

#include <filesystem>
#include <optional>
#include <vector>

namespace studio::app {

struct StudioApp;
using Task = gui::Task<Message>;

namespace recent_checking {

struct State {
    // The list the last job was asked about, and of its entries those that held their project file.
    std::optional<std::vector<std::filesystem::path>> asked;
    std::vector<std::filesystem::path> holding;
};

// Starts a check when the recent list differs from the one last asked about.
Task follow(StudioApp& app);
// The next update checks the list again, changed or not.
void check_again(StudioApp& app);
void checked(StudioApp& app, msg::RecentChecked answer);

// The recent projects that can be opened now, as last checked: in the list's order, not the open project.
std::vector<std::filesystem::path> openable(const StudioApp& app);

} // namespace recent_checking
} // namespace studio::app
