#pragma once

// What the project messages do: opening, switching and closing projects, the active target and the answers of their
// jobs.

#include <studio/app/update.hpp>

namespace studio::app::projects {

struct Handler {
    StudioApp& app;

    Task operator()(msg::OpenProject);
    Task operator()(msg::ProjectPicked m);
    Task operator()(msg::OpenRecentProject m);
    Task operator()(msg::CloseProject);
    Task operator()(msg::NextTarget);
    Task operator()(msg::UseActiveFileAsEntry);
    Task operator()(msg::RecentChecked m);
    Task operator()(msg::ProjectRead m);
    Task operator()(msg::SwitchRead m);
    Task operator()(msg::ProjectFileWritten m);
};

} // namespace studio::app::projects
