// One press through the tables: the pane's mode and the pending prefix choose the table, and the key
// is looked up once in it.

#include "tables.hpp"

#include <editor/app/editor_app.hpp>

#include <core/fatal.hpp>
#include <core/utf8.hpp>

#include <array>

namespace editor::modes::vim {

// Named rather than anonymous: the sources are compiled several to a unit.
namespace dispatch {

using Index = std::array<const Binding*, kKeyCodeLimit>;

std::span<const Binding> rows_of(Keymap keymap) {
    switch (keymap) {
    case Keymap::Normal:
        return normal_bindings();
    case Keymap::Visual:
        return visual_bindings();
    case Keymap::Insert:
        return insert_bindings();
    case Keymap::CommandLine:
        return command_line_bindings();
    case Keymap::OperatorPending:
        return operator_bindings();
    case Keymap::AfterG:
        return after_g_bindings();
    case Keymap::VisualAfterG:
        return visual_after_g_bindings();
    case Keymap::AfterZ:
        return after_z_bindings();
    case Keymap::AfterBracket:
        return after_bracket_bindings();
    case Keymap::InnerObject:
        return inner_object_bindings();
    case Keymap::AroundObject:
        return around_object_bindings();
    }
    core::fatal("a vim keymap without a table");
}

// Every table indexed by key, built once; a key bound twice in one table is a broken table.
const std::array<Index, kKeymapCount>& indexes() {
    static const std::array<Index, kKeymapCount> built = [] {
        std::array<Index, kKeymapCount> all{};
        for (std::size_t k = 0; k < kKeymapCount; ++k)
            for (const Binding& row : rows_of(static_cast<Keymap>(k))) {
                if (row.key.value == 0 || row.key.value >= kKeyCodeLimit || all[k][row.key.value] != nullptr)
                    core::fatal("a vim key table binds a key twice or names no key");
                all[k][row.key.value] = &row;
            }
        return all;
    }();
    return built;
}

// What a pending prefix makes of the next key: its own table, or any character; and when neither
// takes the key, whether the key is still read as in the mode or ends there.
enum class Miss : std::uint8_t { ReadInMode, Ends };

struct Rule {
    std::optional<Keymap> table;
    bool (*any_character)(Press&) = nullptr;
    Miss miss = Miss::ReadInMode;
    Handler ended = nullptr;
};

Rule rule_for(const VimPrefix& state, Keymap mode) {
    struct Visit {
        Keymap mode;
        Rule operator()(std::monostate) const { return {mode}; }
        Rule operator()(pending::G) const { return {mode == Keymap::Visual ? Keymap::VisualAfterG : Keymap::AfterG}; }
        Rule operator()(pending::Z) const { return {Keymap::AfterZ, nullptr, Miss::Ends}; }
        Rule operator()(pending::Bracket) const { return {Keymap::AfterBracket}; }
        Rule operator()(pending::Mark) const { return {std::nullopt, motion::mark_letter}; }
        Rule operator()(pending::Operator) const { return {Keymap::OperatorPending}; }
        Rule operator()(const pending::Object& object) const {
            return {object.inner ? Keymap::InnerObject : Keymap::AroundObject, nullptr, Miss::Ends,
                    pending_key::drop_object};
        }
        Rule operator()(pending::Replace) const { return {std::nullopt, pending_key::replace_with, Miss::Ends}; }
    };
    return std::visit(Visit{mode}, state);
}

// A key no row of the mode's table names: the typing modes type it, the others let it pass.
Handler otherwise(Keymap mode) {
    switch (mode) {
    case Keymap::Insert:
        return typing::insert_text;
    case Keymap::CommandLine:
        return typing::append_to_line;
    default:
        return nullptr;
    }
}

KeyCode character_code(const std::string& text) {
    if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80)
        return {};
    return KeyCode::character(text[0]);
}

// A Control chord as the tables name it: the key's own letter, or the named key with Shift.
KeyCode control_code(const ui::keys::KeyPress& key) {
    if (const auto* named = std::get_if<gui::NamedKey>(&key.key.value))
        return KeyCode::control(KeyCode::named(*named), key.held.shift);
    const char letter = key.chord_letter();
    if (letter == 0 || static_cast<unsigned char>(letter) >= 0x80)
        return {};
    return KeyCode::control(KeyCode::character(letter));
}

// Keys typed in an insert begun with a count are kept, to be typed again when Escape ends it. A move or a chord
// leaves the insert no longer one stretch of text, and ends the repeat.
void keep_for_repeat(app::EditorPane& pane, const ui::keys::KeyPress& key) {
    if (!pane.insert_repeat || key.is(gui::NamedKey::Escape))
        return;
    using gui::NamedKey;
    const bool moves = key.is(NamedKey::ArrowLeft) || key.is(NamedKey::ArrowRight) || key.is(NamedKey::ArrowUp) ||
                       key.is(NamedKey::ArrowDown) || key.is(NamedKey::Home) || key.is(NamedKey::End) ||
                       key.is(NamedKey::PageUp) || key.is(NamedKey::PageDown);
    if (moves || key.held.control || key.mods.command)
        pane.insert_repeat.reset();
    else
        pane.insert_repeat->keys.emplace_back(key);
}

} // namespace dispatch

std::span<const Binding> bindings(Keymap keymap) {
    return dispatch::rows_of(keymap);
}

const Binding* find(Keymap keymap, KeyCode key) {
    if (key.value == 0 || key.value >= kKeyCodeLimit)
        return nullptr;
    return dispatch::indexes()[static_cast<std::size_t>(keymap)][key.value];
}

void build_tables() {
    (void)dispatch::indexes();
}

Keymap keymap_of(app::VimMode mode) {
    using app::VimMode;
    switch (mode) {
    case VimMode::Insert:
        return Keymap::Insert;
    case VimMode::Command:
    case VimMode::Search:
        return Keymap::CommandLine;
    case VimMode::Visual:
    case VimMode::VisualLine:
    case VimMode::VisualBlock:
        return Keymap::Visual;
    case VimMode::Normal:
        break;
    }
    return Keymap::Normal;
}

Request press(app::EditorApp& app, const ui::keys::KeyPress& key, VimPrefix prefix) {
    Press p{app, key, std::move(prefix), key.character()};
    const Keymap mode = keymap_of(app.active_pane().vim_mode);
    if (mode == Keymap::Insert)
        dispatch::keep_for_repeat(app.active_pane_mut(), key);
    // A Control chord acts in the mode, or does nothing; what was pending ends either way, but a count waits for
    // the command that takes it (Ctrl-V clears it itself).
    if (key.held.control) {
        if (const Binding* row = find(mode, dispatch::control_code(key)))
            row->run(p);
        return std::move(p.request);
    }
    // A named key the mode binds acts in the mode, whatever was pending.
    if (const auto* named = std::get_if<gui::NamedKey>(&key.key.value))
        if (const Binding* row = find(mode, KeyCode::named(*named))) {
            row->run(p);
            return std::move(p.request);
        }
    const KeyCode code = dispatch::character_code(p.text);
    const bool types = mode == Keymap::Insert || mode == Keymap::CommandLine;
    const dispatch::Rule rule = types ? dispatch::Rule{mode} : dispatch::rule_for(p.prefix, mode);
    if (rule.table && *rule.table != mode) {
        if (const Binding* row = find(*rule.table, code)) {
            row->run(p);
            return std::move(p.request);
        }
    }
    if (rule.any_character && rule.any_character(p))
        return std::move(p.request);
    if (rule.miss == dispatch::Miss::Ends) {
        if (rule.ended)
            rule.ended(p);
        return std::move(p.request);
    }
    if (const Binding* row = find(mode, code))
        row->run(p);
    else if (Handler fallback = dispatch::otherwise(mode))
        fallback(p);
    return std::move(p.request);
}

} // namespace editor::modes::vim
