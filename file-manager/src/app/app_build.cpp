/*
 * Builds the application state at startup and records notices for the user. build loads the theme,
 * constructs the App, runs migrate if the config was readable, and returns the App together with a
 * first task that lists both panes. A theme, config or migration problem becomes a notice instead
 * of stopping the start.
 */
#include <file_manager/app/app.hpp>
#include <file_manager/app/connect_tasks/mega65_tool.hpp>
#include <file_manager/config/legacy_migration.hpp>

#include <core/debug_text.hpp>
#include <core/theme/themes.hpp>
#include <run/credentials/system_keychain.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace file_manager::app {

namespace {

// A missing size takes the default, and a configured one is held between the minimum and maximum.
float starting_text_size(const Config& config) {
    return std::clamp(config.font_size.value_or(default_text_size), min_text_size, max_text_size);
}

Task listing(PaneId pane, const SharedRouter& router, const Location& location, std::uint64_t serial) {
    return list_task(pane, router, location, serial).map([](Refreshed refreshed) {
        return Message(std::move(refreshed));
    });
}

} // namespace

// Later members are built from earlier ones: local from router, queue from router and
// boundary_channel, config_saver from config_path. C++ initialises members in the order of their
// declaration, so that order must keep each source ahead of its user.
App::App(SharedRouter router_, Config config_, std::optional<std::string> warning, Location left_location,
         Location right_location, std::filesystem::path path, run::setup::SetupFile setup)
    : router(std::move(router_)), local(router->local()),
      keychain(std::make_shared<run::credentials::SystemKeychain>()), setup_file(std::move(setup)),
      boundary_channel(host_boundary.gate()), left(std::move(left_location)), right(std::move(right_location)),
      queue(router, boundary_channel), config(std::move(config_)), config_path(std::move(path)),
      config_warning(std::move(warning)), config_saver(std::make_shared<ConfigSaver>(config_path)) {}

App::Built App::build(SharedRouter router, Config config, std::optional<std::string> config_warning, Location left,
                      Location right, std::filesystem::path config_path, run::setup::SetupFile setup_file) {
    // The theme and text size are read before config is moved into the App below.
    auto [theme, theme_error] = core::theme::load_or_default(
        config_folder_name, config.theme ? std::optional<std::string_view>(*config.theme) : std::nullopt,
        fallback_theme);
    const float text_size = starting_text_size(config);
    App app(std::move(router), std::move(config), std::move(config_warning), std::move(left), std::move(right),
            std::move(config_path), std::move(setup_file));
    app.theme = std::move(theme);
    app.text_size = text_size;
    app.retro.mega65_tool = default_mega65_tool();
    app.theme_names = core::theme::available(config_folder_name);

    // Migration runs only when the config came without a warning, so migrate is not called for a
    // file that failed to load.
    if (app.config_warning) {
        std::fprintf(stderr, "tamlore-file-manager: %s\n", app.config_warning->c_str());
        app.notify(failure(fmt::format("Config could not be read and will not be written: {} ({})",
                                       core::debug_quoted(app.config_path.native()), *app.config_warning)));
    } else if (auto migrated = migrate(app.config_path, app.setup_file); !migrated) {
        app.migration_error = migrated.error();
        app.notify(failure(migrated.error()));
    } else {
        for (auto& notice : *migrated) {
            app.notify(std::move(notice));
        }
    }
    if (theme_error) {
        app.notify(failure(
            fmt::format("Could not load the selected theme: {}. Using '{}'.", theme_error->text(), fallback_theme)));
    }
    Task first = Task::batch({listing(PaneId::Left, app.router, app.left.location, 0),
                              listing(PaneId::Right, app.router, app.right.location, 0)});
    return Built{std::move(app), std::move(first)};
}

void App::notify(std::string text, NoticeTone tone) {
    notices.push_back(Notice{std::move(text), tone});
    ++notices_recorded;
    // A tone other than Neutral opens the dock on the notices tab; a neutral one leaves the view
    // as it is.
    if (tone != NoticeTone::Neutral) {
        dock_tab = DockTab::Notices;
        dock_hidden = false;
    }
    // The oldest go first: with a limit of 100 and 101 notices, one is erased from the front.
    // notices_recorded is not reduced, so it can exceed the size of the list.
    if (notices.size() > notice_limit) {
        notices.erase(notices.begin(), notices.begin() + static_cast<std::ptrdiff_t>(notices.size() - notice_limit));
    }
}

} // namespace file_manager::app
