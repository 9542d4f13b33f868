#pragma once

// What the Source Control tab's messages do: git actions, the commit message, opened files and marks.

#include <studio/app/update.hpp>

namespace studio::app::source_control {

struct Handler {
    StudioApp& app;

    Task operator()(msg::Git m);
    Task operator()(msg::GitMessageChanged m);
    Task operator()(msg::GitFileOpened m);
    Task operator()(msg::GitMarkToggled m);
    Task operator()(msg::GitMarksToggled m);
};

} // namespace studio::app::source_control
