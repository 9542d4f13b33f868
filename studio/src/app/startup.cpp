/*
 * Decides from the command line what the program does and carries out three of the modes: the
 * discovery report, the embedded manifest and the studio window. choose_mode only picks; the other
 * functions return an exit code. The two printing modes write to the streams they are given and
 * open no window. run_studio checks for a display, reads the saved window size, and then hands the
 * event loop a callback that constructs the app.
 */
#include <studio/app/startup.hpp>

#include <studio/app/construct.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/update.hpp>
#include <studio/discovery/discovery.hpp>
#include <studio/manifest/hosted.hpp>
#include <studio/product.hpp>
#include <studio/app/settings/file/settings_file.hpp>
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <run/credentials/system_keychain.hpp>

#include <run/setup/setup_file.hpp>

#include <gui/application.hpp>
#include <ui/icons/tinted.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <ostream>

namespace studio::app::startup {

namespace {

constexpr std::string_view helper_flag = "--qvl-fs-helper";
constexpr std::string_view discover_flag = "--discover";
constexpr std::string_view manifest_flag = "--embedded-manifest";

// Refuses a missing, infinite, NaN, zero or negative side, and one above 32767, so the later cast
// to int cannot overflow.
bool sane_extent(std::optional<double> value) {
    return value && std::isfinite(*value) && *value > 0 && *value <= 32767;
}

// Qt aborts the process when it finds no display; say so plainly instead.
bool display_available() {
    // A variable that is set but empty counts as unset.
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

// The helper flag counts only as the first argument after the program's name, and wins over the
// others. Discover wins over the manifest flag in either order, which is why the loop remembers
// the manifest and reads on.
Mode choose_mode(std::span<const std::string_view> arguments) {
    if (arguments.size() > 1 && arguments[1] == helper_flag)
        return Mode::Helper;
    bool manifest = false;
    for (auto argument : arguments) {
        if (argument == discover_flag)
            return Mode::Discover;
        manifest = manifest || argument == manifest_flag;
    }
    return manifest ? Mode::EmbeddedManifest : Mode::Studio;
}

// The sides are taken together: one bad side drops both, so 1280 by NaN opens at 1024 by 768.
// Fractions are cut off, 1280.7 becoming 1280.
QSize window_size(std::optional<double> width, std::optional<double> height) {
    if (!sane_extent(width) || !sane_extent(height))
        return {1024, 768};
    return {static_cast<int>(*width), static_cast<int>(*height)};
}

int discover(std::ostream& out, std::ostream& errors) {
    const auto file = ::run::setup::SetupFile::standard();
    // The report reads the shared set-up, so the studio's legacy tool values move there first.
    ::run::credentials::SystemKeychain keychain;
    // A notice from the move goes to the error stream and does not stop the report.
    if (auto notice = shared_setup::migrate(standard_paths().settings, file, keychain))
        errors << notice->text << '\n';
    // Read only after the move above, so that the values just moved are seen. A file that cannot
    // be read is reported, and the mode still ends with 0.
    auto setup = file.read();
    if (!setup) {
        errors << setup.error().message() << '\n';
        return 0;
    }
    out << discovery::report(discovery::host_roots(), discovery::configured_from_setup());
    out << manifest::hosted::refresh().text();
    out.flush();
    return 0;
}

int embedded_manifest(std::ostream& out) {
    out << manifest::hosted::embedded_json();
    out.flush();
    return 0;
}

int run_studio(std::optional<std::string> project_argument) {
    // Checked before anything else, so that without a display no settings are read and no state is
    // made.
    if (!display_available()) {
        std::cerr << "tamlore-corvana: cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY are unset)\n";
        return 1;
    }
    StartOptions options;
    options.paths = standard_paths();

    // Only the saved size is needed before the window exists; construction reads the file again for the rest.
    auto saved = settings::load_at(options.paths.settings).value;
    // Widens the saved float for window_size and keeps a missing value missing, which leads to the
    // default size.
    auto side = [](std::optional<float> value) -> std::optional<double> {
        if (!value)
            return std::nullopt;
        return static_cast<double>(*value);
    };
    gui::WindowSettings settings;
    settings.title = std::string(window_title);
    settings.size = window_size(side(saved.window_width), side(saved.window_height));
    settings.min_size = {0, 0};
    settings.exit_on_close_request = false;
    // The first frame shows most of the icons: they are decoded while the window is made.
    settings.prepare_beside = [] { ui::icons::handles(); };
    options.project_argument = std::move(project_argument);
    options.first_shell = FirstShell::AfterFirstFrame;
    gui::Application<StudioApp, Message> application{update,
                                                     view,
                                                     subscription,
                                                     [](const StudioApp&) { return std::string(window_title); },
                                                     finished_before_start,
                                                     [](const StudioApp&) { return Message(msg::FirstFrameShown{}); }};
    // The state is made while the display maps the window.
    return gui::run_made(
        settings,
        [&options] {
            // Moves options away, so this callback is good for one call. It holds them by
            // reference, which works because they live in this function while run_made runs.
            auto app = construct(std::move(options), std::cerr);
            menu_bar::keep_titles(*app);
            return app;
        },
        std::move(application));
}

} // namespace studio::app::startup
