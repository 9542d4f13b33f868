#include <studio/app/construct.hpp>
#include <studio/app/project_ops.hpp>
#include <studio/app/update.hpp>

#include <run/credentials/system_keychain.hpp>

#include <gui/embedded_fonts.hpp>

#include <core/config/paths.hpp>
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
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("tamlore-corvana") : path.string();
}

struct ChosenProject {
    std::optional<project::Project> project;
    std::optional<std::string> error;
};

ChosenProject choose_project(const StartOptions& options, std::ostream& errors) {
    ChosenProject chosen;
    if (!options.project_argument)
        return chosen;
    bool timed_out = false;
    auto opened = project_ops::open_with_limit(*options.project_argument, options.project_open_limit, timed_out,
                                                  options.opener);
    if (opened) {
        chosen.project = std::move(*opened);
        return chosen;
    }
    std::string text = timed_out ? fmt::format("{} did not answer in time; starting without the project",
                                               core::path_text(*options.project_argument))
                                 : opened.error().text();
    errors << fmt::format("tamlore-corvana: {}", text) << '\n';
    chosen.error = std::move(text);
    return chosen;
}

} // namespace

StudioPaths standard_paths() {
    return {core::config::config_path(tool_name), ::run::setup::SetupFile::standard().path(), own_executable()};
}

std::unique_ptr<StudioApp> construct(StartOptions options, std::ostream& errors) {
    auto keychain = options.keychain ? options.keychain : std::make_shared<::run::credentials::SystemKeychain>();

    auto [theme, theme_error] = core::theme::load_or_default(tool_name, std::nullopt, default_theme);
    if (theme_error)
        errors << fmt::format("tamlore-corvana: {}; using '{}'", theme_error->text(), theme.name) << '\n';

    ChosenProject chosen = choose_project(options, errors);

    std::optional<Notice> start_notice;
    if (chosen.error)
        start_notice = notice_failure(*chosen.error);
    ::run::setup::SetupFile setup_file(options.paths.setup);
    auto setup = setup_file.read();
    if (!start_notice && !setup)
        start_notice = notice_failure(setup.error().message());

    std::optional<project::ProjectSession> session;
    editor::app::EditorApp editor = project_ops::empty_editor();
    if (chosen.project) {
        session = project::ProjectSession{chosen.project->manifest.default_target};
        editor = project_ops::project_editor(*chosen.project, *session);
    }
    editor.theme = theme;

    auto app = std::make_unique<StudioApp>(std::move(editor), options.paths, std::move(keychain));
    app->theme = std::move(theme);
    app->theme_names = core::theme::available(tool_name);
    app->project = std::move(chosen.project);
    app->session = std::move(session);
    app->notice = std::move(start_notice);

    app->font_size = app->editor.font_size;
    auto [cell_width, cell_height] = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), app->font_size);
    app->cell_width = cell_width;
    app->cell_height = cell_height;
    app->editor.cell_size = {cell_width, cell_height};

    std::optional<std::string> folder;
    if (app->project)
        folder = app->project->root.string();
    app->terminals.open(80, app->tool_rows, std::move(folder));
    if (app->project)
        project_ops::record_recent(app->recent_projects, app->project->root);
    project_ops::sync_editor_roots(*app);
    project_ops::apply_active_machine(*app);
    return app;
}

} // namespace studio::app
