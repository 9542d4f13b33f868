#pragma once

// What the answers of the settings', preferences' and set-up's reads and writes do.

#include <studio/app/update.hpp>

namespace studio::app::persistence {

struct Handler {
    StudioApp& app;

    Task operator()(msg::SettingsWritten m);
    Task operator()(msg::EditorPreferencesWritten m);
    Task operator()(msg::SetupRead m);
    Task operator()(msg::QuitWritten m);
};

} // namespace studio::app::persistence
