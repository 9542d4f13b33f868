/*
 * Applies the messages of the picker, bookmarks, dock, cards, text size and file columns to the
 * App, returning a task where work has to follow. Changes to stored settings are made in the App's
 * config first and then handed to save_config. A column resize spans several messages: the start
 * records where the drag began, cursor moves set the width, and the end saves it.
 */
#include "update_arms.hpp"

#include <file_manager/app/menu_bar.hpp>

#include <file_manager/app/panes/reveal.hpp>
#include <file_manager/config/config_file.hpp>
#include <file_manager/app/run/run_flow.hpp>

#include <core/debug_text.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_manager::app::arms {

namespace {

// Stored settings are never changed while the settings file could not be read.
bool refuse_unreadable(App& app) {
    if (!app.config_warning) {
        return false;
    }
    app.notify(failure(std::string(unreadable_config_refusal)));
    return true;
}

void close_run_prompt_and_hex(App& app) {
    app.run.prompt.reset();
    app.hex.reset();
}

std::string path_text_of(const PaneState& pane) {
    return pane.location.display_path;
}

} // namespace

// The picker takes the place of a dialog or card, so both are cleared first. The focus task puts
// typing into the filter at once and finds the field by this id, which the drawn field has to
// share.
Task Handler::operator()(msg::OpenPicker open) {
    app.active = open.pane;
    app.dialog.reset();
    app.card = Card::None;
    app.picker = Picker{};
    return gui::focus(gui::Id("fm-picker-filter"));
}

Task Handler::operator()(msg::PickerInput input) {
    if (app.picker) {
        app.picker->filter = std::move(input.text);
        // A new filter can shorten the list, so the highlight returns to the first row instead of
        // pointing at a row that is gone.
        app.picker->highlight = 0;
    }
    return Task::none();
}

Task Handler::operator()(msg::PickPlace pick) {
    app.picker.reset();
    const ProviderId provider = ProviderId::make(pick.place.provider);
    // A saved place can outlive its connection. Checking here names the source in the notice and
    // leaves the pane where it is; the picker closes either way.
    if (!app.router->is_registered(provider)) {
        app.notify(attention(
            fmt::format("'{}' is not connected. Connect it under Retro machines first.", shown_source(provider))));
        return Task::none();
    }
    return app.go_to(app.active, pick.place.location_id());
}

Task Handler::operator()(msg::ClosePicker) {
    app.picker.reset();
    return Task::none();
}

Task Handler::operator()(msg::ToggleBookmark toggle) {
    app.active = toggle.pane;
    const PaneState& pane = app.pane(toggle.pane);
    // Refused before the bookmark list is touched, so memory does not drift from a file that will
    // not be written.
    if (app.config_warning) {
        app.notify(failure(fmt::format("Not bookmarking: {} is unreadable and will not be overwritten ({}).",
                                       core::path_text(app.config_path), *app.config_warning)));
        return Task::none();
    }
    auto place = Place::from_location(pane.location.id);
    if (!place) {
        app.notify(attention(fmt::format("'{}' has a non-UTF-8 path and cannot be bookmarked.", path_text_of(pane))));
        return Task::none();
    }
    // True means the place was already bookmarked and has now been taken out; false means it was
    // added.
    const bool removed = app.config.places.toggle_bookmark(std::move(*place));
    app.notify(removed ? fmt::format("Removed bookmark '{}'.", path_text_of(pane))
                       : fmt::format("Bookmarked '{}'.", path_text_of(pane)),
               NoticeTone::Neutral);
    app.save_config();
    return Task::none();
}

Task Handler::operator()(msg::ToggleDock) {
    app.dock_hidden = !app.dock_hidden;
    return Task::none();
}

Task Handler::operator()(msg::DockTab tab) {
    app.dock_tab = tab.tab;
    app.dock_hidden = false;
    return Task::none();
}

Task Handler::operator()(msg::ShowCard show) {
    Task refresh = Task::none();
    // Refreshes only on the way into the card, not when the same message closes it. This has to
    // look at the current card before it is changed below.
    if (show.card == Card::Connections && app.card != Card::Connections) {
        refresh = app.refresh_setup();
        app.retro.removing_machine.reset();
    }
    background::drop_wanted(app.retro.card_look);
    close_run_prompt_and_hex(app);
    app.context_menu.reset();
    // Asking for the card already shown closes it, so one command both opens and closes. The
    // picker and dialog are cleared only when a card opens.
    if (app.card == show.card) {
        app.card = Card::None;
    } else {
        app.picker.reset();
        app.dialog.reset();
        app.card = show.card;
    }
    return refresh;
}

Task Handler::operator()(msg::CloseCards) {
    app.card = Card::None;
    app.retro.removing_machine.reset();
    background::drop_wanted(app.retro.card_look);
    close_run_prompt_and_hex(app);
    return Task::none();
}

Task Handler::operator()(msg::SettingsSection section) {
    // Section 2 is not stored, so the settings card later reopens on the section last shown.
    if (section.section != 2) {
        app.settings_section = section.section;
        return Task::none();
    }
    // The emulators are set up in the studio's machine settings.
    app.card = Card::None;
    return run_flow::set_up_emulators(app);
}

Task Handler::operator()(msg::EmulatorSettingsChosen chosen) {
    return run_flow::emulator_settings_chosen(app, std::move(chosen));
}

// The chosen command becomes an ordinary message and goes through the whole of App::update, so it
// behaves as if sent directly. A command that yields no message does nothing.
Task Handler::operator()(msg::MenuCommand chosen) {
    auto message = menu::command(app, chosen.command);
    return message ? app.update(std::move(*message)) : Task::none();
}

Task Handler::operator()(msg::ShowMenuBar) {
    return reveal::cursor(app.active);
}

// The theme is always the host's, handed over by `adopt_theme`; a name chosen here changes nothing.
Task Handler::operator()(msg::SetTheme) {
    return Task::none();
}

// For the same reason the embedded file manager cycles no theme of its own (the studio's Cycle Theme
// does); the command is left without effect rather than pretending to work.
Task Handler::operator()(msg::NextTheme) {
    return Task::none();
}

Task Handler::operator()(msg::TextSize size) {
    switch (size.step) {
    case 0:
        app.text_size = std::min(app.text_size + 1.0f, max_text_size);
        break;
    case 1:
        app.text_size = std::max(app.text_size - 1.0f, min_text_size);
        break;
    default:
        app.text_size = default_text_size;
        break;
    }
    app.config.font_size = app.text_size;
    app.save_config();
    return Task::none();
}

Task Handler::operator()(msg::CursorMoved moved) {
    app.cursor = moved.position;
    // The position is kept even without a resize, because StartColumnResize takes its starting x
    // from it.
    if (!app.resize) {
        return Task::unchanged();
    }
    float scale = app.text_size / default_text_size;
    // Above the default size the scale grows half as fast as the text: text at 1.5 times the
    // default gives 1.25, so a drag of 50 widens the column by 40. Smaller text uses its plain
    // ratio.
    if (scale > 1.0f) {
        scale = (scale - 1.0f) * 0.5f + 1.0f;
    }
    // Measured from the start of the drag rather than from the last move, so small errors do not
    // add up over many moves.
    const float width = app.resize->start_width + (moved.position.x - app.resize->start_x) / scale;
    app.config.file.widths.set(static_cast<FileColumn>(app.resize->column), width);
    return Task::none();
}

// Refusing here covers the whole drag, since moves and the end do nothing to the widths without a
// resize in progress.
Task Handler::operator()(msg::StartColumnResize start) {
    if (refuse_unreadable(app)) {
        return Task::none();
    }
    app.resize = ColumnResize{start.column, app.cursor.x, start.width};
    return Task::none();
}

Task Handler::operator()(msg::EndColumnResize) {
    if (!app.resize) {
        return Task::unchanged();
    }
    // The widths were already set during the drag; one save at the end spares a write for every
    // cursor move.
    app.resize.reset();
    app.save_config();
    return Task::none();
}

Task Handler::operator()(msg::ToggleColumn toggle) {
    if (refuse_unreadable(app)) {
        return Task::none();
    }
    FileSettings& file = app.config.file;
    // Column 0 has no switch and stays as it is, though the settings are still saved. Numbers
    // above 3 all toggle the type column.
    switch (toggle.column) {
    case 0:
        break;
    case 1:
        file.show_size = !file.show_size;
        break;
    case 2:
        file.show_modified = !file.show_modified;
        break;
    case 3:
        file.show_permissions = !file.show_permissions;
        break;
    default:
        file.show_type = !file.show_type;
        break;
    }
    app.save_config();
    return Task::none();
}

Task Handler::operator()(msg::ExactSizes exact) {
    if (refuse_unreadable(app)) {
        return Task::none();
    }
    app.config.file.exact_size = exact.exact;
    app.save_config();
    return Task::none();
}

} // namespace file_manager::app::arms
