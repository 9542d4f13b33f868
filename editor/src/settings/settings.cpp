/*
 * Describes the settings as rows of controls, and takes and restores snapshots of their values.
 * schema reads the editor and builds rows whose choices carry the Message to send; building them
 * changes nothing. capture and capture_modal copy the current values so that restore can put them
 * back later, partly through app::update and partly by direct assignment. Everything about syntax
 * depends on shows_document, since a host tab or an empty tab list has no document to ask.
 */
#include <editor/settings/settings.hpp>

#include <editor/app/editor_app.hpp>
#include <editor/settings/preferences.hpp>
#include <editor/render/view.hpp>

#include <core/theme/themes.hpp>

#include <text/lang/language.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace editor::settings {

namespace {

namespace msg = app::msg;
using app::Message;

std::string basic_numbers_help() {
    return fmt::format(
        "In BASIC files, a new line starts with its line number: **Enter** at the end of a numbered line numbers the "
        "line below, at its start the line above.\n\nA blank line stays blank; **{}** always starts a numbered "
        "line, even from a blank one. If there is no free number, the new line gets none and the status bar says "
        "why. Nothing is renumbered.",
        render::chord("\u2318Enter"));
}

// Automatic and Plain are equal by kind alone; two forced choices must also point to the same
// language.
bool same_choice(const app::SyntaxChoice& a, const app::SyntaxChoice& b) {
    // Once the kinds match, the std::get on b below can't throw.
    if (a.index() != b.index())
        return false;
    if (const auto* forced = std::get_if<app::syntax_choice::Forced>(&a))
        return forced->language == std::get<app::syntax_choice::Forced>(b).language;
    return true;
}

// A forced choice may hold no language, and then matches none of the listed ones.
bool explicit_language(const app::SyntaxChoice& choice, const text::lang::Language& language) {
    const auto* forced = std::get_if<app::syntax_choice::Forced>(&choice);
    return forced && forced->language && forced->language->id == language.id;
}

// The language a document is coloured with now: its explicit choice, else the detected one.
const text::lang::Language* language_in_use(const app::DocumentState& document) {
    // A null result means plain text, whether it was chosen, forced without a language, or left by
    // detection.
    if (const auto* forced = std::get_if<app::syntax_choice::Forced>(&document.syntax_override))
        return forced->language;
    if (std::holds_alternative<app::syntax_choice::Plain>(document.syntax_override))
        return nullptr;
    return document.language;
}

// Has to hold before the active document is used, as it is in syntax_choices, capture and restore.
bool shows_document(const app::EditorApp& editor) {
    return !editor.tabs.empty() && !editor.active_is_host_tab();
}

} // namespace

std::vector<SettingChoice> theme_choices(const app::EditorApp& editor) {
    std::vector<std::string> names = editor.theme_names;
    // The theme in use may be absent from the known names. It is then added, so the list still has
    // a selected entry, and sorted into place; otherwise the given order is kept.
    if (std::ranges::find(names, editor.theme.name) == names.end()) {
        names.push_back(editor.theme.name);
        std::ranges::sort(names);
    }
    std::vector<SettingChoice> choices;
    for (const auto& name : names)
        choices.push_back({name, Message(msg::SetTheme{name}), name == editor.theme.name});
    return choices;
}

std::vector<SettingChoice> syntax_choices(const app::EditorApp& editor) {
    // No document means no choices, and schema then shows an empty Syntax dropdown.
    if (!shows_document(editor))
        return {};
    const app::DocumentState& document = editor.active_document();
    const auto& choice = document.syntax_override;
    std::vector<SettingChoice> choices;
    const auto* now = language_in_use(document);
    // With no language in use the label reads "Auto (Plain)".
    choices.push_back({fmt::format("Auto ({})", now ? now->name : std::string_view("Plain")),
                       Message(msg::SetSyntax{app::syntax_choice::Automatic{}}),
                       std::holds_alternative<app::syntax_choice::Automatic>(choice)});
    for (const text::lang::Language* language : text::lang::languages())
        choices.push_back({std::string(language->name), Message(msg::SetSyntax{app::syntax_choice::Forced{language}}),
                           explicit_language(choice, *language)});
    choices.push_back({"Plain", Message(msg::SetSyntax{app::syntax_choice::Plain{}}),
                       std::holds_alternative<app::syntax_choice::Plain>(choice)});
    return choices;
}

// Rows are a picture of the editor at the time of the call, with labels and selected flags worked
// out here, so they must be built again after a change.
std::vector<SettingRow> schema(const app::EditorApp& editor) {
    std::vector<SettingRow> rows;
    // Shown without decimals: a size of 14.6 reads as 15, while the editor keeps the exact value.
    rows.push_back({control::Stepper{fmt::format("{:.0f}", editor.font_size),
                                     {{Message(msg::ZoomBy{-1.0f}), "-"},
                                      {Message(msg::ZoomBy{1.0f}), "+"},
                                      {Message(msg::ResetZoom{}), "Reset"}}},
                    "font_size", "Font size", std::nullopt});
    rows.push_back({control::Dropdown{theme_choices(editor)}, "theme", "Theme", std::nullopt});
    using app::KeymapProfile;
    rows.push_back({control::Segmented{{{"STANDARD", Message(msg::SetKeymapProfile{KeymapProfile::Standard}),
                                         editor.keymap_profile == KeymapProfile::Standard},
                                        {"VIM", Message(msg::SetKeymapProfile{KeymapProfile::Vim}),
                                         editor.keymap_profile == KeymapProfile::Vim}}},
                    "keymap", "Keymap", std::nullopt});
    rows.push_back({control::Stepper{fmt::format("{} spaces", editor.indent_width),
                                     {{Message(msg::IndentBy{-1}), "-"}, {Message(msg::IndentBy{1}), "+"}}},
                    "indent", "Indent", std::nullopt});
    rows.push_back({control::Segmented{{{"Soft wrap", Message(msg::SetWrap{true}), editor.wrap},
                                        {"Scroll", Message(msg::SetWrap{false}), !editor.wrap}}},
                    "wrap", "Long lines", std::nullopt});
    // A toggle's message depends on the state it is switched to, so it takes a function where the
    // other controls take finished messages.
    rows.push_back({control::Toggle{editor.menu_bar_shown, [](bool on) { return Message(msg::SetShowMenuBar{on}); }},
                    "menu_bar", "Menu bar", std::nullopt});
    rows.push_back({control::Dropdown{syntax_choices(editor)}, "syntax", "Syntax",
                    "Changes the **current file** only, and isn't saved."});
    rows.push_back({control::Toggle{editor.basic_auto_line_numbers,
                                    [](bool on) { return Message(msg::SetBasicAutoLineNumbers{on}); }},
                    "basic_auto_line_numbers", "BASIC line numbers", basic_numbers_help()});
    return rows;
}

SettingsSnapshot capture(const app::EditorApp& editor) {
    SettingsSnapshot snapshot;
    // Without a document the snapshot keeps its default syntax, and restore uses it only if a
    // document is showing by then.
    if (shows_document(editor))
        snapshot.syntax = editor.active_document().syntax_override;
    snapshot.theme = editor.theme.name;
    snapshot.indent_width = editor.indent_width;
    snapshot.font_size = editor.font_size;
    snapshot.keymap = editor.keymap_profile;
    snapshot.wrap = editor.wrap;
    snapshot.menu_bar_shown = editor.menu_bar_shown;
    return snapshot;
}

// Groups and tab colours travel next to the snapshot because restore doesn't handle them;
// dismiss_settings puts them back itself.
SettingsModal capture_modal(const app::EditorApp& editor) {
    return {capture(editor), editor.tabs.snapshot_groups(), editor.tab_colors};
}

// The snapshot doesn't say which document its syntax came from, so the tab that was active at
// capture should be active again here.
void restore(app::EditorApp& editor, const SettingsSnapshot& snapshot) {
    // Goes through set_font_size because assigning the field alone would leave the cell size and
    // the panes' row counts at the old font.
    config::set_font_size(editor, snapshot.font_size);
    (void)app::update(editor, msg::SetKeymapProfile{snapshot.keymap});
    // Kept to the same 1 to 8 range that apply_preferences uses.
    const std::size_t indent = std::clamp<std::size_t>(snapshot.indent_width, 1, 8);
    if (indent != editor.indent_width) {
        editor.indent_width = indent;
        editor.save_config();
    }
    (void)app::update(editor, msg::SetWrap{snapshot.wrap});
    editor.menu_bar_shown = snapshot.menu_bar_shown;
    if (shows_document(editor) && !same_choice(editor.active_document().syntax_override, snapshot.syntax))
        editor.active_document_mut().syntax_override = snapshot.syntax;
    // The theme is loaded only when the name differs. If loading fails, the current theme stays,
    // the reason goes to stderr, and the rest of the restore still counts.
    if (snapshot.theme != editor.theme.name) {
        if (auto theme = core::theme::load(config::tool_name, snapshot.theme))
            editor.theme = std::move(*theme);
        else
            std::fprintf(stderr, "tamlore-editor: theme '%s': %s\n", snapshot.theme.c_str(),
                         theme.error().text().c_str());
    }
    // The theme above is assigned without a save of its own, so this call has to come last.
    editor.save_config();
}

} // namespace editor::settings
