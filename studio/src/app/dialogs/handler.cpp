/*
 * Routes the app's dialog messages to the functions that do the work, one overload for each
 * message type, all acting on the same StudioApp. Apart from the shortcuts flag, flipped here,
 * state changes happen in the called functions.
 */
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/handler.hpp>
#include <studio/app/dialogs/report_updates.hpp>

namespace studio::app::dialogs {

Task Handler::operator()(msg::NewProject) {
    return open_new_project(app);
}

Task Handler::operator()(msg::OpenSettings m) {
    // A page value beyond Target is dropped, so open_settings is then called without a page.
    std::optional<Page> page;
    if (m.page <= Page::Target)
        page = m.page;
    return open_settings(app, page);
}

Task Handler::operator()(msg::ShortcutsToggled) {
    app.dialogs.shortcuts = !app.dialogs.shortcuts;
    return Task::none();
}

Task Handler::operator()(msg::NextTheme) {
    return next_theme(app);
}

Task Handler::operator()(msg::Dialog m) {
    return update(app, std::move(m.message));
}

Task Handler::operator()(msg::ReportToggled) {
    return report_dialog::toggle(app);
}

Task Handler::operator()(msg::OpenReportDraft) {
    return report_dialog::open_draft(app);
}

Task Handler::operator()(msg::CopyReport) {
    return report_dialog::copy_text(app);
}

Task Handler::operator()(msg::Update m) {
    return updates::update(app, std::move(m.message));
}

} // namespace studio::app::dialogs
