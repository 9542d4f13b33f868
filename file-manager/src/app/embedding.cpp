#include <file_manager/app/app.hpp>
#include <file_manager/config/config_file.hpp>

namespace file_manager::app {

// Places, bookmarks and recents come from the project's session, never from the settings file: only the
// user's preferences are taken over, and a file that did not read stays unwritten (its reason is kept).
App::Built App::embedded(Location left, Location right) {
    const std::filesystem::path path = config_file_path();
    LoadedConfig loaded = load_config(path);
    Config config;
    persist::copy_preferences(config, loaded.value);
    return build(std::make_shared<ProviderRouter>(), std::move(config), std::move(loaded.reason), std::move(left),
                 std::move(right), path, run::setup::SetupFile::standard());
}

void App::adopt_theme(core::theme::Theme host_theme) {
    theme_names = {host_theme.name};
    theme = std::move(host_theme);
}

} // namespace file_manager::app
