// The editor's own settings overlay, the theme and the host's machine and language.

#include <editor/app/editor_app.hpp>
#include <editor/settings/preferences.hpp>

#include <core/theme/themes.hpp>

#include <text/lang/language.hpp>
#include <text/machine/machine.hpp>

#include <cstdio>

namespace editor::app {

// The snapshot is taken on opening, before any change, as it is what dismiss_settings goes back
// to.
void EditorApp::open_settings() {
    settings_modal = settings::capture_modal(*this);
    settings_shown = true;
}

void EditorApp::save_settings() {
    settings_shown = false;
    // Dropping the snapshot makes the changes final: a later dismiss finds nothing to restore.
    settings_modal.reset();
    color_menu.reset();
    save_config();
}

void EditorApp::dismiss_settings() {
    settings_shown = false;
    color_menu.reset();
    if (!settings_modal)
        return;
    // Moved out and cleared first, so settings_modal is already empty while restore runs updates
    // and saves.
    settings::SettingsModal modal = std::move(*settings_modal);
    settings_modal.reset();
    tabs.restore_groups(modal.groups);
    tab_colors = std::move(modal.tab_colors);
    settings::restore(*this, modal.snapshot);
}

void EditorApp::set_theme(core::theme::Theme next) {
    theme = std::move(next);
}

void EditorApp::apply_theme(const std::string& name) {
    auto loaded = core::theme::load(config::tool_name, name);
    // A failed load keeps the current theme and saves nothing.
    if (!loaded) {
        std::fprintf(stderr, "tamlore-editor: theme '%s': %s\n", name.c_str(), loaded.error().text().c_str());
        return;
    }
    theme = std::move(*loaded);
    save_config();
}

void EditorApp::set_machine(std::string_view id) {
    if (text::machine::machine(id))
        machine = std::string(id);
}

// An empty id clears the preferred language, while an unknown id changes nothing.
void EditorApp::set_language(std::string_view id) {
    const text::lang::Language* language = nullptr;
    if (!id.empty()) {
        language = text::lang::language(id);
        if (!language)
            return;
    }
    if (language == syntax_rules.preferred)
        return;
    // Set before the loop, because detection for each open document reads syntax_rules.
    syntax_rules.preferred = language;
    for (auto& [document_id, document] : documents)
        document.language = detect_language(document.path, document.head_sample(), syntax_rules);
}

} // namespace editor::app
