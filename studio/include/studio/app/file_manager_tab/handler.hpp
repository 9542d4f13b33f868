#pragma once

// What the messages of the embedded file manager and the identities resolved for it do.

#include <studio/app/update.hpp>

namespace studio::app::file_manager_tab {

struct Handler {
    StudioApp& app;

    Task operator()(msg::FileManager m);
    Task operator()(msg::ApprovalResolved m);
    Task operator()(msg::WrittenResolved m);
};

} // namespace studio::app::file_manager_tab
