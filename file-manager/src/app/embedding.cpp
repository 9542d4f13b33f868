/*
 * Builds an App for use inside a host, leaving the settings and the first folder listings to two
 * blocking jobs. The app starts with unchecked locations and config_pending set, and is returned
 * together with the tasks that the host has to run. Each job sends back one message, and the
 * handlers do not depend on which arrives first. A pane that has moved on in the meantime keeps
 * its own listing, while the theme comes from the host through adopt_theme.
 */
#include "update_arms.hpp"

#include <file_manager/app/app.hpp>
#include <file_manager/app/connect_tasks/mega65_tool.hpp>
#include <file_manager/config/config_file.hpp>
#include <file_manager/config/legacy_migration.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <core/debug_text.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace file_manager::app {

namespace {

// Places, bookmarks and recents come from the project's session, never from the settings file: only the
// user's preferences are taken over, and a file that did not read stays unwritten (its reason is kept).
msg::SettingsRead read_settings(const std::filesystem::path& path, const run::setup::SetupFile& setup) {
    LoadedConfig loaded = load_config(path);
    msg::SettingsRead read;
    persist::copy_preferences(read.config, loaded.value);
    read.reason = std::move(loaded.reason);
    // Migration runs only after a settings file that read without trouble; otherwise read.migrated
    // keeps its default and must not be taken as a result.
    if (!read.reason)
        read.migrated = migrate(path, setup);
    read.mega65_tool = default_mega65_tool();
    return read;
}

Task settings_job(std::filesystem::path path, run::setup::SetupFile setup) {
    // The job owns its path and setup, so it shares nothing with the App, which may change or be
    // moved while the job runs.
    return gui::blocking([path = std::move(path), setup = std::move(setup)] { return read_settings(path, setup); },
                         [](msg::SettingsRead read) { return Message(std::move(read)); });
}

Result<LocationListing> listed_place(const SharedRouter& router, const std::filesystem::path& path) {
    // TAMLORE_TRY returns the error at once, so a path that gives no location is never listed, and
    // either failure reaches the pane in the same form.
    auto location = TAMLORE_TRY(LocalProvider::location(path));
    auto entries = TAMLORE_TRY(pane_work::list(router, location));
    return LocationListing{std::move(location), std::move(entries)};
}

Task places_job(SharedRouter router, std::filesystem::path left, std::filesystem::path right) {
    return gui::blocking(
        [router = std::move(router), left = std::move(left), right = std::move(right)] {
            // Each side has its own result, so a folder that fails does not take the other with
            // it. They are listed one after the other, left first, and sent together, so a slow
            // one holds back both.
            return msg::StartingPlacesFound{listed_place(router, left), listed_place(router, right)};
        },
        [](msg::StartingPlacesFound found) { return Message(std::move(found)); });
}

// Until its kind is known a folder is taken as one on a network mount: nothing asks it anything meanwhile.
Location not_yet_known(const std::filesystem::path& path) {
    return LocalProvider::location_unchecked(path, LocationKind::RemoteMount);
}

} // namespace

App::Built App::embedded(const std::filesystem::path& left, const std::filesystem::path& right) {
    App app(std::make_shared<ProviderRouter>(), Config{}, std::nullopt, not_yet_known(left), not_yet_known(right),
            config_file_path(), run::setup::SetupFile::standard());
    app.config_pending = true;
    // The tasks must be made before app is moved into Built, because they take their paths, setup
    // and router from it.
    Task task = Task::batch({settings_job(app.config_path, app.setup_file), places_job(app.router, left, right)});
    return Built{std::move(app), std::move(task)};
}

void App::adopt_theme(core::theme::Theme host_theme) {
    // The name is read before host_theme is moved from. The host's theme is then the only one in
    // the list.
    theme_names = {host_theme.name};
    theme = std::move(host_theme);
}

namespace arms {

Task Handler::operator()(msg::SettingsRead read) {
    // Cleared first, so that everything below, save_config included, sees the read as finished.
    app.config_pending = false;
    // A tool path that is already set wins over the default the job found.
    if (app.retro.mega65_tool.empty())
        app.retro.mega65_tool = std::move(read.mega65_tool);
    persist::copy_preferences(app.config, read.config);
    // A missing font size gives the default, and one out of range is pulled to the nearest limit.
    // Only app.text_size is limited; the value in app.config stays as it was read.
    app.text_size = std::clamp(app.config.font_size.value_or(default_text_size), min_text_size, max_text_size);
    app.config_warning = std::move(read.reason);
    // The failed read is tested first, because migration was not run in that case and
    // read.migrated has nothing to say.
    if (app.config_warning) {
        std::fprintf(stderr, "tamlore-file-manager: %s\n", app.config_warning->c_str());
        app.notify(failure(fmt::format("Config could not be read and will not be written: {} ({})",
                                       core::debug_quoted(app.config_path.native()), *app.config_warning)));
    } else if (!read.migrated) {
        app.migration_error = read.migrated.error();
        app.notify(failure(read.migrated.error()));
    } else {
        for (auto& notice : *read.migrated)
            app.notify(std::move(notice));
    }
    // A save that was put off goes out now that the preferences are in place. The exchange clears
    // the flag as it is read, so this happens once.
    if (std::exchange(app.config_save_waiting, false))
        app.save_config();
    return Task::none();
}

Task Handler::operator()(msg::StartingPlacesFound found) {
    for (const PaneId side : {PaneId::Left, PaneId::Right}) {
        auto& place = side == PaneId::Left ? found.left : found.right;
        PaneState& pane = app.pane(side);
        // A pane the user or a restored session has moved on since keeps its own listing.
        if (app.serial(side) != 0) {
            // The entries are left alone, but the checked location brings the folder's real kind:
            // a pane left as RemoteMount is skipped by watch_shown_folders.
            if (place && pane.location.id == place->location.id)
                pane.location = std::move(place->location);
            continue;
        }
        if (!place) {
            // The pane keeps its unchecked location, and with it the RemoteMount kind.
            pane.status = ListingFailed{place.error().message};
            app.notify(failure(fmt::format("File Manager: {}", place.error().message)));
            continue;
        }
        pane.location = std::move(place->location);
        pane.replace_entries(std::move(place->entries));
    }
    return Task::none();
}

Task Handler::operator()(msg::SshfsMountsSeen seen) {
    // Rebuilt in the order of the settings so that it can be compared with the list the look was
    // made for. If [a, b] was looked at and the list is now [a, c], the answer is dropped and a
    // new look starts; a changed order counts as a change too.
    std::vector<std::filesystem::path> points;
    for (const auto& connection : app.config.sshfs_connections)
        points.push_back(connection.mount_point);
    // A list changed since the look is looked at again.
    if (points != seen.points)
        return app.refresh_sshfs_mounted();
    app.sshfs_mounted = std::move(seen.mounted);
    return Task::none();
}

} // namespace arms

} // namespace file_manager::app
