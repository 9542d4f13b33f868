/*
 * Builds the studio's whole state at start: shared set-up, settings, theme, project, editor, fonts
 * and first terminal. The order matters, since the project choice needs the settings, the editor
 * needs the project, and the app takes over the finished editor. Problems on the way do not stop
 * the start; they fall back to defaults, and the first one found in a fixed order becomes the
 * opening notice. Locals are moved into the app as it fills, so later steps read from the app
 * instead.
 */
#include <studio/app/wizard/flow.hpp>
#include <studio/app/construct.hpp>
#include <studio/app/projects/project_ops.hpp>
#include <studio/app/settings/persistence/studio_settings.hpp>
#include <studio/app/update.hpp>
#include <studio/app/settings/file/settings_file.hpp>
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <run/credentials/system_keychain.hpp>

#include <gui/embedded_fonts.hpp>

#include <core/config/paths.hpp>
#include <editor/settings/preferences.hpp>

#include <core/debug_text.hpp>
#include <core/theme/measure_cell.hpp>
#include <core/theme/themes.hpp>

#include <fmt/format.h>

#include <ostream>
#include <unistd.h>

namespace studio::app {

namespace {

constexpr std::string_view tool_name = "tamlore-corvana";
constexpr std::string_view default_theme = "neon-retro";

std::string own_executable() {
    std::error_code error;
    // Linux keeps a link to the running program here. If it cannot be read, the bare name is used
    // in place of a full path.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("tamlore-corvana") : path.string();
}

struct ChosenProject {
    std::optional<project::Project> project;
    std::optional<std::string> error;
};

// A project named on the command line wins over the last one used. The two differ on failure: a
// named project that cannot be opened is reported, while a remembered one is dropped without a
// word.
ChosenProject choose_project(const StartOptions& options, const settings::StudioConfig& config, std::ostream& errors) {
    ChosenProject chosen;
    if (!options.project_argument) {
        // The last project comes back only when it still holds its project file; otherwise silently none.
        if (!config.last_project)
            return chosen;
        bool timed_out = false;
        auto opened =
            project_ops::open_with_limit(*config.last_project, options.project_open_limit, timed_out, options.opener);
        if (opened && opened->on_disk)
            chosen.project = std::move(*opened);
        return chosen;
    }
    bool timed_out = false;
    auto opened =
        project_ops::open_with_limit(*options.project_argument, options.project_open_limit, timed_out, options.opener);
    // Unlike the remembered project, a named one is taken even when on_disk is false.
    if (opened) {
        chosen.project = std::move(*opened);
        return chosen;
    }
    // The time limit has its own text, and the open error is read only when the limit was not the
    // cause.
    std::string text = timed_out ? fmt::format("{} did not answer in time; starting without the project",
                                               core::path_text(*options.project_argument))
                                 : opened.error().text();
    errors << fmt::format("tamlore-corvana: {}", text) << '\n';
    chosen.error = std::move(text);
    return chosen;
}

std::optional<Notice> from_shared_setup(std::optional<shared_setup::Notice> notice) {
    if (!notice)
        return std::nullopt;
    return Notice{std::move(notice->text), notice->tone == shared_setup::Tone::Failure ? Tone::Failure : Tone::Good};
}

} // namespace

StudioPaths standard_paths() {
    return {core::config::config_path(tool_name), ::run::setup::SetupFile::standard().path(), own_executable(),
            core::config::config_path(editor::config::tool_name)};
}

std::unique_ptr<StudioApp> construct(StartOptions options, std::ostream& errors) {
    // A keychain given in the options replaces the system's. It is shared by the set-up step and
    // the project restore, and moves into the app only after both.
    auto keychain = options.keychain ? options.keychain : std::make_shared<::run::credentials::SystemKeychain>();

    ::run::setup::SetupFile setup_file(options.paths.setup);
    // Runs before the settings are loaded and the set-up is read below, so both reads see whatever
    // it changes in those files.
    std::optional<Notice> migration_notice =
        from_shared_setup(shared_setup::startup(options.paths.settings, setup_file, *keychain, {}));

    auto loaded = settings::load_at(options.paths.settings);
    // config refers into loaded, which therefore must stay in place and unmoved until the last use
    // of config further down.
    const settings::StudioConfig& config = loaded.value;
    const settings::StartValues start = settings::start_values(config);

    auto [theme, theme_error] = core::theme::load_or_default(tool_name, config.theme, default_theme);
    if (theme_error)
        errors << fmt::format("tamlore-corvana: {}; using '{}'", theme_error->text(), theme.name) << '\n';

    ChosenProject chosen = choose_project(options, config, errors);

    std::optional<Notice> start_notice;
    // One notice is shown, chosen in this order: the project's error, unreadable settings, the
    // shared set-up's notice, an unreadable set-up. If the project timed out and the settings are
    // unreadable too, only the project is mentioned.
    if (chosen.error)
        start_notice = notice_failure(*chosen.error);
    if (!start_notice && loaded.reason)
        start_notice = notice_failure(settings::unreadable_text(options.paths.settings, *loaded.reason));
    if (!start_notice)
        start_notice = std::move(migration_notice);
    auto setup = setup_file.read();
    if (!start_notice && !setup)
        start_notice = notice_failure(setup.error().message());

    std::optional<project::ProjectSession> session;
    std::optional<RestoredProject> restored;
    if (chosen.project) {
        // A set-up that cannot be read is replaced by an empty one, so the project still opens
        // while the notice tells of the failure.
        restored =
            restore_project(*chosen.project, config, options.paths, {keychain, setup ? *setup : ::run::setup::Setup()});
        // Copied rather than moved, because adopt_project_memory still gets the whole restored
        // value later.
        session = restored->session;
    }
    // The empty editor only without a project: made and dropped, it started and retired its syntax workers.
    editor::app::EditorApp editor = restored ? std::move(restored->editor) : project_ops::empty_editor(options.paths);
    // Copied here because the app takes the theme itself by move a few lines below.
    editor.theme = theme;

    auto app = std::make_unique<StudioApp>(std::move(editor), options.paths, std::move(keychain));
    app->theme = std::move(theme);
    app->theme_names = core::theme::available(tool_name);
    editor_preferences::started(*app);
    // From here on chosen.project has been moved from; the later steps test app->project.
    app->project = std::move(chosen.project);
    app->session = std::move(session);
    if (restored) {
        adopt_project_memory(*app, *restored);
        app->restore_markdown_scroll = true;
    }
    app->notice = std::move(start_notice);
    app->save_failure_reported = loaded.reason.has_value();
    for (const auto& recent : config.recent_projects)
        app->recent_projects.emplace_back(recent);
    if (config.projects_dir)
        app->projects_dir = std::filesystem::path(*config.projects_dir);
    apply_start_values(*app, start);
    app->updates.enabled = start.check_for_updates;
    app->updates.offer_betas = start.offer_betas;
    app->updates.ask();

    // Read after the start values are applied, so the cell is measured for the size in force. App
    // and editor get the same cell, which keeps their layouts in step.
    app->font_size = app->editor.font_size;
    auto [cell_width, cell_height] = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), app->font_size);
    app->cell_width = cell_width;
    app->cell_height = cell_height;
    app->editor.cell_size = {cell_width, cell_height};

    std::optional<std::string> folder;
    if (app->project)
        folder = app->project->root.string();
    // Made off the window's thread: the first terminal's shell may start here.
    ShellStart first_terminal = app->terminals.open(80, app->tool_rows, std::move(folder));
    // With AfterFirstFrame the shell's start is only stored for later; otherwise the shell is
    // started here, and construct does not return before that is done.
    if (options.first_shell == FirstShell::AfterFirstFrame)
        app->first_shell = std::move(first_terminal);
    else
        app->terminals.shell_started(first_terminal.number, *TerminalManager::start_shell(first_terminal));
    if (app->project)
        project_ops::record_recent(app->recent_projects, app->project->root);
    // This step and the next work on the app's project, so they come after it has been set.
    project_ops::sync_editor_roots(*app);
    project_ops::apply_active_machine(*app);
    wizard_flow::open_first_start_chooser(*app);
    // The restored documents' reads go to the read helper now, while the window is still being made, so that
    // their text can be there for the first frames; a read refused at once tells its document why here.
    editor::io::deliver(*app->io, app->editor, app->io->drain(app->editor));
    return app;
}

} // namespace studio::app
