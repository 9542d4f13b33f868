#pragma once

// What the studio's messages that open a dialog or reach one do: settings, new project, shortcuts, themes, Report a
// Problem and the update notice.

#include <studio/app/update.hpp>

namespace studio::app::dialogs {

struct Handler {
    StudioApp& app;

    Task operator()(msg::NewProject);
    Task operator()(msg::OpenSettings m);
    Task operator()(msg::ShortcutsToggled);
    Task operator()(msg::NextTheme);
    Task operator()(msg::Dialog m);
    Task operator()(msg::ReportToggled);
    Task operator()(msg::OpenReportDraft);
    Task operator()(msg::CopyReport);
    Task operator()(msg::Update m);
};

} // namespace studio::app::dialogs
