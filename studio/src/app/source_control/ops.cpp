#include <studio/app/source_control/ops.hpp>
#include <studio/services/file_effects.hpp>
#include <studio/services/tree_ops.hpp>

#include <system_error>

namespace studio::app::source_control {

namespace {

std::optional<std::filesystem::path> project_folder(const StudioApp& app) {
    if (!app.project)
        return std::nullopt;
    return app.project->root;
}

} // namespace

void refresh(StudioApp& app) {
    app.git.set_folder(project_folder(app));
    if (app.git.start(action::Refresh{}))
        app.idle = 0;
}

void tick(StudioApp& app) {
    app.git.set_folder(project_folder(app));
    if (app.git.busy())
        app.idle = 0;
    app.git.poll();
    // While the tab is in view the status is read again now and then, so changes made outside show up.
    if (app.output_visible && app.bottom_tab == BottomTab::SourceControl &&
        app.git.wants_periodic_read(GitService::PERIODIC_READ) && app.git.start(action::Refresh{}))
        app.idle = 0;
}

gui::Task<Message> git(StudioApp& app, GitAction action) {
    const bool worktree =
        std::holds_alternative<action::Discard>(action) || std::holds_alternative<action::Pull>(action);
    // Discard and Pull rewrite files: they wait for a running File Manager write.
    if (worktree && services::file_effects::busy(app))
        return gui::Task<Message>::none();
    // Throwing changes away waits for the confirmation dialog, which asks first; until then nothing is lost.
    if (auto* discard = std::get_if<action::Discard>(&action)) {
        app.dialogs.confirm =
            services::tree_ops::discard_confirmation(app.git.entries(), discard->path, app.git.root().has_value());
        return gui::Task<Message>::none();
    }
    app.git.set_folder(project_folder(app));
    if (app.git.start(std::move(action)))
        app.idle = 0;
    if (worktree)
        services::file_effects::sync_write_locks(app);
    return gui::Task<Message>::none();
}

void discard_confirmed(StudioApp& app, const std::string& path) {
    if (services::file_effects::busy(app))
        return;
    app.git.set_folder(project_folder(app));
    if (app.git.start(action::Discard{path}))
        app.idle = 0;
    services::file_effects::sync_write_locks(app);
}

void message_changed(StudioApp& app, std::string text) {
    app.git.commit_message = std::move(text);
}

void file_opened(StudioApp& app, const std::string& path) {
    if (!app.git.root())
        return;
    const std::filesystem::path full = *app.git.root() / path;
    std::error_code error;
    if (!std::filesystem::is_regular_file(full, error))
        return;
    app.editor.open_file(full.string());
    app.focus = Region::Editor;
}

void mark_toggled(StudioApp& app, const std::string& path, List list) {
    app.git.toggle_mark(path, list);
}

void marks_toggled(StudioApp& app, List list) {
    app.git.toggle_all_marks(list);
}

} // namespace studio::app::source_control
