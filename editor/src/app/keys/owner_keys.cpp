// The key maps of the editor's fields, menus, questions and pages, each taking every key while it owns them,
// and the workspace's own keys in front of the sidebar and the panes.

#include "comparison/flow/flow.hpp"
#include "app/sidebar/explorer_glue.hpp"
#include "input.hpp"

#include <editor/help/help.hpp>
#include <editor/modes/standard.hpp>

#include <array>
#include <span>

namespace editor::app {

namespace owner_keys {

using gui::NamedKey;

// A row of an owner's map: a named key, or a letter in either case, and what it does.
struct Row {
    // Holds one or the other, never both; an action with two keys, such as Enter and 'r' for
    // reloading, takes two rows.
    std::variant<NamedKey, char> key;
    Task (*run)(EditorApp&);
};

// The letter in a row must be a lowercase ASCII one, since the capital is worked out from it: 'r'
// - 'a' + 'A' is 'R'. The size test comes first, so an empty character is not indexed and a longer
// one does not match by its first byte.
bool matches(const Row& row, const ui::keys::KeyPress& key) {
    if (const auto* named = std::get_if<NamedKey>(&row.key))
        return key.is(*named);
    const std::string c = key.character();
    const char lower = std::get<char>(row.key);
    return c.size() == 1 && (c[0] == lower || c[0] == static_cast<char>(lower - 'a' + 'A'));
}

// The row for the key, else `otherwise`; the owner keeps the key either way.
Task look_up(EditorApp& app, const ui::keys::KeyPress& key, std::span<const Row> rows,
             Task (*otherwise)(EditorApp&) = nullptr) {
    // The first matching row wins, so a key listed twice in a map would only ever run its earlier
    // row.
    for (const Row& row : rows)
        if (matches(row, key))
            return row.run(app);
    return otherwise ? otherwise(app) : Task::none();
}

Task none(EditorApp&) {
    return Task::none();
}

// The colours are walked as one sequence, so Right and Down take the same step forward and Left
// and Up the same step back.
constexpr std::array kColorMenu{
    Row{NamedKey::ArrowRight, [](EditorApp& app) { return update(app, msg::MoveColorSelection{1}); }},
    Row{NamedKey::ArrowDown, [](EditorApp& app) { return update(app, msg::MoveColorSelection{1}); }},
    Row{NamedKey::ArrowLeft, [](EditorApp& app) { return update(app, msg::MoveColorSelection{-1}); }},
    Row{NamedKey::ArrowUp, [](EditorApp& app) { return update(app, msg::MoveColorSelection{-1}); }},
    Row{NamedKey::Enter, [](EditorApp& app) { return update(app, msg::ApplySelectedColor{}); }},
    Row{NamedKey::Space, [](EditorApp& app) { return update(app, msg::ApplySelectedColor{}); }},
    Row{NamedKey::Escape, [](EditorApp& app) { return update(app, msg::CloseColorMenu{}); }},
};

// The file changed on disk: reload it, or keep the editor's text; any other key only ends the question's
// focus on reloading.
Task reload(EditorApp& app) {
    app.reload_by_key();
    return Task::none();
}
// Both the request to reload and the question itself are settled here; clearing only the request,
// as not_reloading does, leaves the question open.
Task keep_mine(EditorApp& app) {
    app.reload_asked.reset();
    app.resolve_external_keep_mine();
    return Task::none();
}
Task not_reloading(EditorApp& app) {
    app.reload_asked.reset();
    return Task::none();
}
constexpr std::array kDiskQuestion{
    Row{NamedKey::Enter, reload},
    Row{'r', reload},
    Row{NamedKey::Escape, keep_mine},
    Row{'k', keep_mine},
};

// Dropping the prompt runs neither the save nor the discard, so whatever the prompt was guarding
// does not go ahead from here.
Task cancel_prompt(EditorApp& app) {
    app.prompt.reset();
    return Task::none();
}
constexpr std::array kPrompt{
    Row{NamedKey::Enter, [](EditorApp& app) { return app.resolve_guard_with_save(); }},
    Row{'s', [](EditorApp& app) { return app.resolve_guard_with_save(); }},
    Row{'d', [](EditorApp& app) { return app.resolve_guard_with_discard(); }},
    Row{NamedKey::Escape, cancel_prompt},
    Row{'c', cancel_prompt},
};

// With two pages to switch between, going forward and going back are the same step, so both arrows
// and Tab can share this function. A third page would need a direction.
Task other_settings_page(EditorApp& app) {
    app.settings_page = app.settings_page == settings::SettingsPage::General ? settings::SettingsPage::TabGroups
                                                                             : settings::SettingsPage::General;
    return Task::none();
}
constexpr std::array kSettings{
    Row{NamedKey::ArrowLeft, other_settings_page},
    Row{NamedKey::ArrowRight, other_settings_page},
    Row{NamedKey::Tab, other_settings_page},
    Row{NamedKey::Enter,
        [](EditorApp& app) {
            app.save_settings();
            return Task::none();
        }},
    Row{NamedKey::Escape,
        [](EditorApp& app) {
            app.dismiss_settings();
            return Task::none();
        }},
};

// Any page other than About gives the licences id, so this is meant for when a page is open; the
// Closed state has no id of its own. The strings must equal the ids of the scrolled areas, or the
// arrow keys would scroll nothing.
gui::Id legal_page_id(const EditorApp& app) {
    return gui::Id(app.legal_page == LegalPage::About ? "editor-legal-about" : "editor-legal-licences");
}
constexpr std::array kLegalPage{
    Row{NamedKey::ArrowDown, [](EditorApp& app) { return Task(gui::scroll_by(legal_page_id(app), QPointF(0, 40))); }},
    Row{NamedKey::ArrowUp, [](EditorApp& app) { return Task(gui::scroll_by(legal_page_id(app), QPointF(0, -40))); }},
    Row{NamedKey::Escape,
        [](EditorApp& app) {
            app.legal_page = LegalPage::Closed;
            return Task::none();
        }},
};

// The help's pages follow one another round the rail; the selected one is remembered as any rail choice is.
Task help_page_by(EditorApp& app, int step) {
    // Must equal the number of HelpPage values, which have to run from 0 without gaps for the cast
    // below to give a real page.
    constexpr int pages = 7;
    const auto page = help::page_from_key(app.help_page).value_or(help::HelpPage::General);
    // Adding the page count before the remainder keeps it from going negative: one step back from
    // page 0 is (0 - 1 + 7) % 7 = 6, and one step on from page 6 is 7 + 7 = 14, which gives 0.
    const auto next = static_cast<help::HelpPage>((static_cast<int>(page) + step + pages) % pages);
    return update(app, msg::ShowHelpPage{std::string(help::page_key(next))});
}
// A stored key that names no page falls back to General, as in help_page_by, so that scrolling and
// turning pages start from the same page.
Task scroll_help(EditorApp& app, float by) {
    const auto page = help::page_from_key(app.help_page).value_or(help::HelpPage::General);
    return Task(gui::scroll_by(gui::Id(help::scroll_id(page)), QPointF(0, by)));
}
constexpr std::array kHelp{
    Row{NamedKey::ArrowRight, [](EditorApp& app) { return help_page_by(app, 1); }},
    Row{NamedKey::ArrowLeft, [](EditorApp& app) { return help_page_by(app, -1); }},
    Row{NamedKey::ArrowDown, [](EditorApp& app) { return scroll_help(app, 40); }},
    Row{NamedKey::ArrowUp, [](EditorApp& app) { return scroll_help(app, -40); }},
    Row{NamedKey::Escape,
        [](EditorApp& app) {
            app.help_open = false;
            return Task::none();
        }},
};

// Lets workspace_key tell a modifier pressed by itself from a chord that uses one.
bool is_modifier_key(const ui::keys::KeyPress& key) {
    return key.is(NamedKey::Alt) || key.is(NamedKey::AltGraph) || key.is(NamedKey::Control) ||
           key.is(NamedKey::Shift) || key.is(NamedKey::Meta);
}

} // namespace owner_keys

Task rename_key(EditorApp& app, const ui::keys::KeyPress& key) {
    // The field's own widget types; Escape gives the rename up.
    if (key.is(gui::NamedKey::Escape)) {
        // One function serves both kinds of rename, so both are cleared; resetting the one that is
        // not open does nothing.
        app.rename.reset();
        app.workspace_rename.reset();
    }
    return Task::none();
}

Task color_menu_key(EditorApp& app, const ui::keys::KeyPress& key) {
    return owner_keys::look_up(app, key, owner_keys::kColorMenu);
}

// Unlike the other maps, this one has something to do for an unlisted key: it withdraws a pending
// reload, so that a stray key press counts against reloading.
Task disk_question_key(EditorApp& app, const ui::keys::KeyPress& key) {
    return owner_keys::look_up(app, key, owner_keys::kDiskQuestion, owner_keys::not_reloading);
}

// No fallback is given, so an unlisted key is swallowed and the prompt stays up until one of its
// own keys answers it.
Task prompt_key(EditorApp& app, const ui::keys::KeyPress& key) {
    return owner_keys::look_up(app, key, owner_keys::kPrompt);
}

Task settings_key(EditorApp& app, const ui::keys::KeyPress& key) {
    return owner_keys::look_up(app, key, owner_keys::kSettings);
}

Task legal_page_key(EditorApp& app, const ui::keys::KeyPress& key) {
    return owner_keys::look_up(app, key, owner_keys::kLegalPage);
}

// Tab is handled before the map because a row's function is not given the key, and so could not
// see whether Shift is held to go backwards.
Task help_key(EditorApp& app, const ui::keys::KeyPress& key) {
    if (key.is(gui::NamedKey::Tab))
        return owner_keys::help_page_by(app, key.held.shift ? -1 : 1);
    return owner_keys::look_up(app, key, owner_keys::kHelp, owner_keys::none);
}

void standard_prompt_key(EditorApp& app, const ui::keys::KeyPress& key) {
    // A prompt can't work on a byte document, for which context() would end the program, so it is
    // closed and the key is dropped.
    if (app.active_document().text() == nullptr) {
        app.standard_prompt.reset();
        return;
    }
    modes::EditContext ctx = app.context();
    modes::standard::prompt_key(app.standard_prompt, ctx, key);
}

// An empty result means that the key was not wanted and should go on to the sidebar or the pane. A
// returned task means that it was used up, even when that task is Task::none().
std::optional<Task> workspace_key(EditorApp& app, const ui::keys::KeyPress& key, WorkspaceKeys where) {
    using gui::NamedKey;
    // F10 opens the menu bar for the keyboard; F6 moves between the sidebar and the panes.
    if (key.is(NamedKey::F10) && app.menu_bar_shown) {
        // A half-typed command is dropped first, or the first key after the menu closes would
        // complete it.
        app.clear_pending_input();
        app.menu_state = ui::menu::bar_state::Open{0, std::nullopt};
        return Task::none();
    }
    // Without an explorer the key is not taken here and goes on through the tests below. The flag
    // flipped here is what key_owner reads to choose the sidebar.
    if (key.is(NamedKey::F6) && app.explorer) {
        app.sidebar_focused = !app.sidebar_focused;
        return Task::none();
    }
    // The keys above work from both places; those below act on the active pane, so the sidebar
    // stops here.
    if (where == WorkspaceKeys::Sidebar)
        return std::nullopt;
    // F2 renames the file; a modifier key on its own does nothing; the close chord closes the pane.
    if (key.is(NamedKey::F2)) {
        app.clear_pending_input();
        return run_menu_command(app, Command::RenameFile);
    }
    // Passed on, the press of Shift at the start of a chord would reach pane_key, which uses up a
    // waiting Vim prefix on any such key and could end a completion session.
    if (owner_keys::is_modifier_key(key))
        return Task::none();
    // Under the Vim key map a chord that counts Control is not taken, which leaves Ctrl+W to the
    // pane's own keys.
    const bool close_chord =
        app.keymap_profile == KeymapProfile::Standard ? key.mods.command : key.mods.command && !key.mods.control;
    if (close_chord && key.chord_letter() == 'w') {
        // The action runs before auto_scroll(), so the scrolling applies to whatever is active
        // once the pane has closed.
        Task task = run_app_action(app, AppAction::ClosePane, false);
        app.auto_scroll();
        return task;
    }
    return std::nullopt;
}

// Each section gives an empty result for a key it does not take, and the first to answer ends the
// search. A key that none of them takes is still swallowed and does not fall through to the
// document.
Task sidebar_section_key(EditorApp& app, const ui::keys::KeyPress& key) {
    if (auto handled = changes_section_key(app, key))
        return std::move(*handled);
    if (auto handled = bookmark_section_key(app, key))
        return std::move(*handled);
    if (auto handled = files_section_key(app, key))
        return std::move(*handled);
    return Task::none();
}

Task markdown_pane_key(EditorApp& app, const ui::keys::KeyPress& key) {
    using gui::NamedKey;
    // The pane chords (Ctrl+W, Ctrl+Tab) still reach the pane.
    if (key.held.control && (key.chord_letter() == 'w' || key.is(NamedKey::Tab)))
        return pane_key(app, key);
    // The pane's id is part of the name, so that only the active pane scrolls when several show
    // Markdown. The text must match the id given to the scrolled area.
    const std::string id = "md-view-scroll-" + std::to_string(app.active_pane().id);
    // Distances come from the height of a text cell: with cells 20 high and 30 visible lines, an
    // arrow key scrolls by 20 and a page key by 600.
    const float line = app.cell_size.second;
    const float page = line * static_cast<float>(app.active_pane().visible_lines);
    const std::pair<NamedKey, float> scrolls[] = {
        {NamedKey::ArrowDown, line}, {NamedKey::ArrowUp, -line}, {NamedKey::PageDown, page}, {NamedKey::PageUp, -page}};
    for (const auto& [named, by] : scrolls)
        if (key.is(named))
            return Task(gui::scroll_by(gui::Id(id), QPointF(0, by)));
    return Task::none();
}

} // namespace editor::app
