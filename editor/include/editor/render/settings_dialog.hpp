#pragma once

// The editor's settings dialog (General and Tab Groups pages) and the drawing of one setting row,
// which a host's own settings dialog also uses for the editor's rows.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>
#include <editor/settings/settings.hpp>

#include <core/theme/theme.hpp>

#include <functional>

namespace editor::render {

struct ToggleStatus {
    bool on = false;
    bool hovered = false;
};

struct ToggleAppearance {
    gui::Color track;
    gui::Color track_border;
    gui::Color knob;
    gui::Color knob_border;
    float knob_padding = 0.15f; // of the track's height
};

using TogglerStyle = std::function<ToggleAppearance(ToggleStatus)>;

// Tracks and knobs in the on colour while on, else the off colour; the knob edged in `edge`.
TogglerStyle settings_toggler(gui::Color on, gui::Color off, gui::Color edge);

Element settings_row(const settings::SettingRow& row, const core::theme::Theme& theme, float scale, float width);
Element settings_tab_groups_page(const app::EditorApp& editor);
Element settings_overlay(const app::EditorApp& editor);

// A switch of a track height, drawn by a toggler style; pressing it sends on_toggle(!on).
Element toggle_switch(bool on, float height, const TogglerStyle& style, app::Message on_toggle);

} // namespace editor::render
