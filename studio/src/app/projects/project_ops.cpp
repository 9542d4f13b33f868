#include <studio/app/projects/project_ops.hpp>
#include <studio/app/settings/persistence/quitting.hpp>
#include <studio/app/settings/persistence/studio_settings.hpp>
#include <studio/app/editor_host/editor_host.hpp>
#include <studio/menus/chord_labels.hpp>
#include <studio/product.hpp>
#include <studio/project/folders.hpp>
#include <studio/services/tree_ops.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <editor/settings/preferences.hpp>

#include <core/debug_text.hpp>
#include <core/keys/chord_label.hpp>
#include <core/path_components.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <future>
#include <thread>
#include <utility>

namespace studio::app::project_ops {

namespace fs = std::filesystem;

namespace {

// A refused switch or close is the notice, which the dock's status row shows on its Build tab: that tab comes
// to the front, as it does for a build, so that the reason is read whichever tab showed before.
void refuse(StudioApp& app, std::string refusal) {
    app.bottom_tab = BottomTab::Build;
    app.set_notice(notice_attention(std::move(refusal)));
}

std::optional<std::string> close_refusal(const StudioApp& app) {
    if (app.build.status() == build::BuildStatus::Running)
        return "build in progress — close after it finishes";
    return switch_refusal(app);
}

// An editor made without reading the preferences file or listing the themes folder: it takes the live
// preferences and theme names of the editor it replaces, which are the user's (the studio saves them).
template <class Make> editor::app::EditorApp with_live_preferences(const StudioApp& app, Make make) {
    StudioPaths quiet = app.paths;
    quiet.editor_preferences.clear();
    quiet.editor_theme_names = app.editor.theme_names;
    editor::config::EditorConfig live;
    editor::config::write_preferences(app.editor, live);
    editor::app::EditorApp editor = make(quiet);
    editor_preferences::give(editor, live);
    editor.preferences_file = app.paths.editor_preferences.string();
    return editor;
}

// The hits and the error of a search belong to the project searched; a search still running is dropped. The
// typed query and its options stay for the next one.
void forget_search(StudioApp& app) {
    app.search.last.reset();
    app.search.running.reset();
    app.search.error.reset();
}

// The new project's session and editor take the place of the old ones.
void install(StudioApp& app, project::Project next, const settings::StudioConfig& stored) {
    std::optional<RestoredProject> made;
    editor::app::EditorApp editor = with_live_preferences(app, [&](const StudioPaths& quiet) {
        made.emplace(restore_project(next, stored, quiet,
                                     {app.keychain, app.setup.last ? *app.setup.last : ::run::setup::Setup()}));
        return std::move(made->editor);
    });
    RestoredProject& restored = *made;
    app.io->reset_reads();
    app.editor = std::move(editor);
    app.restore_markdown_scroll = true;
    project::ProjectSession session = std::move(restored.session);
    adopt_project_memory(app, restored);
    app.editor.theme = app.theme;
    app.project = std::move(next);
    app.session = std::move(session);
    record_recent(app.recent_projects, app.project->root);
    sync_editor_roots(app);
    apply_active_machine(app);
    app.build.reset();
    app.diagnostic_cursor = 0;
    app.after_build = AfterBuild::Nothing;
    app.pending_build.reset();
    forget_search(app);
}

std::string open_project_first() {
    return fmt::format("open a project first ({})", menus::studio_chord("⇧⌘O"));
}

} // namespace

std::expected<project::Project, project::ProjectError> open_picked_project(const fs::path& path) {
    auto opened = project::Project::open(path);
    if (!opened)
        return std::unexpected(
            project::ProjectError{project::Fault::Open, fmt::format("cannot open project: {}", opened.error().text())});
    if (!opened->on_disk)
        return std::unexpected(project::ProjectError{
            project::Fault::NotAProject,
            fmt::format("not a Studio project — {} has no {}", core::path_text(path), project::manifest_file_name)});
    return std::move(*opened);
}

std::expected<project::Project, project::ManifestError>
open_with_limit(const fs::path& path, std::chrono::milliseconds limit, bool& timed_out, ProjectOpener opener) {
    using Result = std::expected<project::Project, project::ManifestError>;
    timed_out = false;
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    try {
        std::thread([promise, path, opener] { promise->set_value(opener(path)); }).detach();
    } catch (const std::system_error&) {
        return opener(path);
    }
    if (future.wait_for(limit) != std::future_status::ready) {
        timed_out = true;
        return std::unexpected(project::ManifestError::read(std::make_error_code(std::errc::timed_out)));
    }
    return future.get();
}

editor::app::EditorApp empty_editor(const StudioPaths& paths) {
    auto editor = paths.editor_theme_names ? editor::app::EditorApp::with_document(text::TextDocument(), std::nullopt,
                                                                                   *paths.editor_theme_names)
                                           : editor::app::EditorApp::with_document(text::TextDocument(), std::nullopt);
    if (!paths.editor_preferences.empty()) {
        editor::config::adopt_user_preferences(editor, paths.editor_preferences);
        // The studio saves them off the window's thread (editor_preferences_saving).
        editor.preferences_adopted = false;
    }
    editor.host_owns_quit = true;
    // Closing the last tab shows the start page; the window and the project stay.
    editor.keep_last_tab = true;
    editor.host_finds_definitions = true;
    editor.menu_bar_shown = false;
    editor.host_help_rows = studio_help();
    editor.help_title_product = fmt::format("{} {}", product_name, product_version);
    return editor;
}

editor::app::EditorApp project_editor(const project::Project& project, const project::ProjectSession& session,
                                      const StudioPaths& paths) {
    auto editor = empty_editor(paths);
    const auto& target = session.active_target(project);
    if (!target.entry.empty())
        editor.open_file((project.root / target.entry).string());
    return editor;
}

std::optional<std::string> switch_refusal(const StudioApp& app) {
    if (!app.editor.pending_writes.empty())
        return "a save is still running — project unchanged";
    if (app.editor.has_unsaved_changes())
        // ⌘S as the editor's key profile presses it: Control+Shift in vim, whose Control is its own.
        return fmt::format(
            "unsaved changes — save first (:w / {})",
            core::keys::chord_label(true, app.editor.keymap_profile == editor::app::KeymapProfile::Vim ? 1 : 0, "⌘S"));
    if (app.build.status() == build::BuildStatus::Running)
        return "build in progress — switch after it finishes";
    return std::nullopt;
}

Task open_project_dialog(StudioApp& app) {
    gui::FileDialog dialog;
    dialog.kind = gui::FileDialog::Kind::PickFolder;
    dialog.title = "Open Project";
    std::error_code error;
    if (app.projects_dir && fs::is_directory(*app.projects_dir, error))
        dialog.directory = app.projects_dir->string();
    return gui::file_dialog(std::move(dialog), [](std::vector<std::string> paths) {
        std::optional<std::string> picked;
        if (!paths.empty())
            picked = std::move(paths.front());
        return Message(msg::ProjectPicked{std::move(picked)});
    });
}

Task switch_project(StudioApp& app, const fs::path& path) {
    // What was said before belongs to the project being left; what is said while this one opens stays.
    app.notice.reset();
    return gui::blocking([path] { return open_picked_project(path); },
                         [](std::expected<project::Project, project::ProjectError> opened) {
                             return Message(msg::ProjectRead{std::move(opened)});
                         });
}

Task project_read(StudioApp& app, std::expected<project::Project, project::ProjectError> opened) {
    if (!opened) {
        app.set_notice(notice_failure(std::move(opened.error().sentence)));
        return Task::none();
    }
    if (auto refusal = switch_refusal(app)) {
        refuse(app, std::move(*refusal));
        return Task::none();
    }
    if (app.pending_transition)
        return Task::none();
    app.switch_to = std::move(*opened);
    app.pending_transition = Transition::SwitchProject;
    return file_manager_tab::transition(app);
}

Task close_project(StudioApp& app) {
    if (!app.project)
        return Task::none();
    if (auto refusal = close_refusal(app)) {
        refuse(app, std::move(*refusal));
        return Task::none();
    }
    if (app.pending_transition)
        return Task::none();
    app.pending_transition = Transition::CloseProject;
    return file_manager_tab::transition(app);
}

Task finish_transition(StudioApp& app, Transition transition) {
    app.pending_transition.reset();
    if (auto refusal = transition == Transition::CloseProject ? close_refusal(app) : switch_refusal(app)) {
        app.switch_to.reset();
        refuse(app, std::move(*refusal));
        return Task::none();
    }
    save_studio_config(app);
    if (transition == Transition::SwitchProject) {
        if (!app.switch_to)
            return Task::none();
        // The switch goes on once a job has read the shared set-up and the stored settings.
        return gui::blocking(
            [setup_file = app.setup_file, settings_path = app.paths.settings, number = setup_reads::ask(app)] {
                msg::SwitchRead read{number, std::unexpected(std::string()), std::nullopt};
                if (auto setup = setup_file.read())
                    read.setup = std::move(*setup);
                else
                    read.setup = std::unexpected(setup.error().message());
                if (auto loaded = settings::load_at(settings_path); !loaded.reason)
                    read.stored = std::move(loaded.value);
                return read;
            },
            [](msg::SwitchRead read) { return Message(std::move(read)); });
    }
    app.io->reset_reads();
    app.editor = with_live_preferences(app, [](const StudioPaths& quiet) { return empty_editor(quiet); });
    app.editor.theme = app.theme;
    app.project.reset();
    app.session.reset();
    app.bookmarks = {};
    app.file_manager_session.reset();
    app.notice.reset();
    app.build.reset();
    app.diagnostic_cursor = 0;
    app.after_build = AfterBuild::Nothing;
    app.pending_build.reset();
    forget_search(app);
    sync_editor_roots(app);
    // The file manager of the project left behind is gone; its late answers are dropped.
    file_manager_tab::restore(app);
    forget_last_project(app);
    return Task::none();
}

Task switch_read(StudioApp& app, msg::SwitchRead read) {
    if (!app.switch_to)
        return Task::none();
    const std::optional<std::string> setup_error =
        read.setup ? std::nullopt : std::optional<std::string>(read.setup.error());
    setup_reads::answered(app, read.setup_number, std::move(read.setup));
    if (setup_error) {
        app.switch_to.reset();
        app.set_notice(notice_failure(*setup_error));
        return Task::none();
    }
    // Something began while the files were read (a save, an edit, a build): the project stays as it is.
    if (auto refusal = switch_refusal(app)) {
        app.switch_to.reset();
        refuse(app, std::move(*refusal));
        return Task::none();
    }
    settings::StudioConfig stored;
    if (read.stored) {
        stored = std::move(*read.stored);
        settings_saving::apply_unwritten(app, stored);
    }
    auto next = std::move(*app.switch_to);
    app.switch_to.reset();
    install(app, std::move(next), stored);
    file_manager_tab::restore(app);
    save_studio_config(app);
    return Task::none();
}

Task next_target(StudioApp& app) {
    app.notice.reset();
    if (!app.has_project()) {
        app.set_notice(notice_attention(open_project_first()));
        return Task::none();
    }
    if (app.project->manifest.targets.size() < 2) {
        app.set_notice(notice_good("project defines only one target"));
        return Task::none();
    }
    if (!app.build.reset()) {
        app.set_notice(notice_attention("build in progress — switch after it finishes"));
        return Task::none();
    }
    app.session->cycle_target(*app.project);
    app.diagnostic_cursor = 0;
    save_studio_config(app);
    apply_active_machine(app);
    // The new target's entry comes up; the outline follows the active document after the update.
    if (const auto& entry = app.active_target().entry; !entry.empty())
        app.editor.open_file_at((app.project->root / entry).string(), 1, 1);
    return sync_editor_size(app);
}

Task use_active_file_as_entry(StudioApp& app) {
    app.notice.reset();
    if (!app.has_project()) {
        app.set_notice(notice_attention(open_project_first()));
        return Task::none();
    }
    const auto active = app.editor.active_file_path();
    if (!active) {
        app.set_notice(notice_attention("the active tab is not a file"));
        return Task::none();
    }
    const fs::path file(*active);
    const auto relative = services::tree_ops::entry_relative_to(app.project->root, file);
    if (!relative) {
        const std::string name = file.has_filename() ? core::path_text(file.filename()) : core::path_text(file);
        app.set_notice(notice_attention(fmt::format("{} is outside the project", name)));
        return Task::none();
    }
    if (app.build.status() == build::BuildStatus::Running) {
        app.set_notice(notice_attention("build in progress — change the entry after it finishes"));
        return Task::none();
    }
    auto previous = app.project->manifest;
    const std::string target = app.active_target().name;
    const std::string shown = core::path_text(*relative);
    auto changed = app.project->manifest.set_entry(target, *relative);
    if (!changed) {
        app.set_notice(notice_failure(changed.error().text()));
        return Task::none();
    }
    if (!*changed) {
        app.set_notice(notice_good(fmt::format("{} is already the entry", shown)));
        return Task::none();
    }
    app.diagnostic_cursor = 0;
    return save_project_file(app, std::move(previous),
                             fmt::format("entry is now {} — {} builds it", shown, menus::studio_chord("⌘B")));
}

Task save_project_file(StudioApp& app, project::ProjectManifest previous, std::string saved) {
    if (app.quitting.project_file_writes > 0) {
        // The write on the pool checks the file against what was on disk before it: this one waits for its answer.
        auto& queued = app.quitting.queued_project_write;
        if (queued)
            queued->saved = std::move(saved);
        else
            queued.emplace(quitting::State::QueuedProjectWrite{std::move(previous), std::move(saved)});
        return Task::none();
    }
    ++app.quitting.project_file_writes;
    return gui::blocking(
        [root = app.project->root, file = app.project->manifest_path(), disk_text = app.project->disk_text,
         manifest = app.project->manifest, previous = std::move(previous), saved = std::move(saved)]() mutable {
            auto written = project::write_manifest_checked(file, disk_text, manifest);
            return msg::ProjectFileWritten{std::move(root), std::move(previous), std::move(written), std::move(saved)};
        },
        [](msg::ProjectFileWritten written) { return Message(std::move(written)); });
}

Task project_file_written(StudioApp& app, msg::ProjectFileWritten written) {
    if (app.quitting.project_file_writes > 0)
        --app.quitting.project_file_writes;
    auto queued = std::exchange(app.quitting.queued_project_write, std::nullopt);
    Task next = Task::none();
    if (app.has_project() && app.project->root == written.root) {
        if (!written.written) {
            // The changes queued behind the failed one are given up with it: the manifest is back to the file's.
            app.project->manifest = std::move(written.previous);
            app.set_notice(notice_failure(std::move(written.written.error().sentence)));
        } else {
            app.project->disk_text = std::move(*written.written);
            app.project->on_disk = true;
            app.set_notice(notice_good(std::move(written.saved)));
            if (queued)
                next = save_project_file(app, std::move(queued->previous), std::move(queued->saved));
        }
    }
    // Started before quitting looks, so quitting waits for it too.
    return Task::batch({std::move(next), quitting::write_answered(app)});
}

void record_recent(std::vector<fs::path>& recent, const fs::path& folder) {
    std::error_code error;
    fs::path canonical = fs::canonical(folder, error);
    if (error)
        canonical = folder;
    std::erase_if(recent,
                  [&](const fs::path& p) { return core::path_components(p) == core::path_components(canonical); });
    recent.insert(recent.begin(), canonical);
    if (recent.size() > 10)
        recent.resize(10);
}

void sync_editor_roots(StudioApp& app) {
    std::vector<std::string> roots;
    if (app.project)
        roots.push_back(app.project->root.string());
    app.io->set_roots(roots);
    app.editor.typed_path_base = roots.empty() ? std::nullopt : std::optional(roots.front());
    app.editor.set_compare_candidates(compare_candidates(app));
}

std::vector<editor::comparison::RepoCandidate> compare_candidates(const StudioApp& app) {
    std::vector<editor::comparison::RepoCandidate> candidates;
    if (!app.project)
        return candidates;
    for (const fs::path& root : project::folders::roots(*app.project)) {
        // The survey tells repositories from plain folders; each root goes as it is, named by its last component.
        std::optional<std::string> label;
        const fs::path name = root.filename().empty() ? root.parent_path().filename() : root.filename();
        if (!name.empty())
            label = core::utf8::to_lossy(name.string());
        candidates.push_back({editor::fs_agent::WirePath{root.string()}, std::move(label)});
    }
    return candidates;
}

void apply_active_machine(StudioApp& app) {
    if (!app.has_project())
        return;
    app.editor.set_machine(app.active_target().machine);
    // The target's assembler decides what its sources are: an ACME target's labels need no colon, which
    // the content alone cannot tell from another assembler's.
    app.editor.set_language(app.active_target().language);
}

} // namespace studio::app::project_ops
