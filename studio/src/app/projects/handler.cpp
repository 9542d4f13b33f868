/*
 * Routes the project messages to project_ops and recent_checking. Opening a project runs as a
 * chain of them: a chosen path starts a read, ProjectRead brings the opened project back, and
 * SwitchRead later brings the set-up and settings it is installed with.
 */
#include <studio/app/projects/handler.hpp>
#include <studio/app/projects/project_ops.hpp>
#include <studio/app/projects/recent_checking.hpp>

namespace studio::app::projects {

Task Handler::operator()(msg::OpenProject) {
    return project_ops::open_project_dialog(app);
}

Task Handler::operator()(msg::ProjectPicked m) {
    // No path means the folder dialog ended without a choice.
    if (!m.path)
        return Task::none();
    return project_ops::switch_project(app, *m.path);
}

Task Handler::operator()(msg::OpenRecentProject m) {
    // Closed before the folder is read: a failed open is told by a notice, not in the dialog.
    app.dialogs.recent = false;
    return project_ops::switch_project(app, m.path);
}

Task Handler::operator()(msg::CloseProject) {
    return project_ops::close_project(app);
}

Task Handler::operator()(msg::NextTarget) {
    return project_ops::next_target(app);
}

Task Handler::operator()(msg::UseActiveFileAsEntry) {
    return project_ops::use_active_file_as_entry(app);
}

Task Handler::operator()(msg::RecentChecked m) {
    recent_checking::checked(app, std::move(m));
    return Task::none();
}

Task Handler::operator()(msg::ProjectRead m) {
    return project_ops::project_read(app, std::move(m.project));
}

Task Handler::operator()(msg::SwitchRead m) {
    return project_ops::switch_read(app, std::move(m));
}

Task Handler::operator()(msg::ProjectFileWritten m) {
    return project_ops::project_file_written(app, std::move(m));
}

} // namespace studio::app::projects
