#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/source_control/ops.hpp>
#include <studio/services/file_effects.hpp>
#include <studio/services/tree_ops.hpp>

#include <algorithm>
#include <system_error>

namespace studio::app::source_control {

namespace {

std::optional<std::filesystem::path> project_folder(const StudioApp& app) {
    if (!app.project)
        return std::nullopt;
    return app.project->root;
}

// Whether `path` is `folder` or lies below it, by whole components.
bool inside_folder(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const std::filesystem::path base = folder.lexically_normal();
    const std::filesystem::path full = path.lexically_normal();
    auto [end, at] = std::ranges::mismatch(base, full);
    return end == base.end() || (std::next(end) == base.end() && end->empty());
}

// A command typed into a terminal in the project (git init, git commit, a build) may have changed the working
// tree: once its shell is back at a prompt, the status is read again.
void refresh_after_prompts(StudioApp& app) {
    bool prompted = false;
    for (const auto& managed : app.terminals.sessions()) {
        const term::Terminal& screen = managed.session.terminal;
        auto [seen, fresh] = app.terminal_prompts.try_emplace(managed.session.id, screen.prompt_count);
        if (fresh || seen->second == screen.prompt_count)
            continue;
        seen->second = screen.prompt_count;
        prompted = prompted || !screen.cwd || (app.project && inside_folder(app.project->root, *screen.cwd));
    }
    std::erase_if(app.terminal_prompts, [&](const auto& entry) {
        return std::ranges::none_of(app.terminals.sessions(),
                                    [&](const auto& managed) { return managed.session.id == entry.first; });
    });
    if (prompted)
        refresh(app);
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
    // Whatever git work finished may have changed files: the Explorer lists its folders again and the editor
    // looks at its open files on disk.
    if (app.git.poll()) {
        sidebar::refresh_explorer(app);
        app.editor.check_files_on_disk();
        // A commit or a pull may have moved the branch the open comparison is against.
        app.editor.follow_comparison_revision();
    }
    refresh_after_prompts(app);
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
