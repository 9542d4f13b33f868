/*
 * Decides what a key press does, depending on what is open. handle_key looks the chord up once,
 * then offers the press to one layer after another: close prompt, Tab cycling, global chords,
 * picker, dialog, context menu, chords over cards, the hex viewer, the open card and finally the
 * panes. The first layer that claims the press returns, so the order of the checks is the
 * precedence. Most outcomes are messages passed to update, while cursor moves and the picker
 * highlight are changed directly.
 */
#include <file_manager/app/app.hpp>
#include <file_manager/app/keys.hpp>
#include <file_manager/app/menu_bar.hpp>
#include <file_manager/app/panes/reveal.hpp>

#include <ui/keys/key_press.hpp>

#include <algorithm>
#include <array>
#include <memory>

namespace file_manager::app {

namespace {

using gui::NamedKey;

using ui::keys::KeyPress;

// The command of the table whose chord a press is, looked up once, and where that chord acts.
struct Bound {
    std::optional<menu::KeyCommand> command;
    // Gives the command only when its scope matches, so handle_key can ask at several points with
    // different scopes and a chord never acts at the wrong one.
    std::optional<Command> at(ChordScope scope) const {
        if (command && command->scope == scope)
            return command->command;
        return std::nullopt;
    }
};

Task run_command(App& app, Command command) {
    return app.update(menu::command_message(app, command));
}

Task picker_key(App& app, const KeyPress& press) {
    Picker& picker = *app.picker;
    if (press.is(NamedKey::ArrowDown)) {
        const std::size_t rows = app.config.places.picker_rows(picker.filter).size();
        // The highlight stops at the last row: with 3 rows it stays at 2. The zero case is tested
        // first because rows - 1 would wrap to a huge number on an empty list.
        picker.highlight = std::min(picker.highlight + 1, rows == 0 ? 0 : rows - 1);
        return Task::none();
    }
    if (press.is(NamedKey::ArrowUp)) {
        if (picker.highlight > 0) {
            --picker.highlight;
        }
        return Task::none();
    }
    if (press.is(NamedKey::Enter)) {
        auto rows = app.config.places.picker_rows(picker.filter);
        // The rows are rebuilt from the current filter, so a highlight set under a longer list may
        // lie past the end. This also covers an empty list.
        if (picker.highlight >= rows.size()) {
            return Task::none();
        }
        return app.update(msg::PickPlace{std::move(rows[picker.highlight].place)});
    }
    if (press.is(NamedKey::Escape)) {
        return app.update(msg::ClosePicker{});
    }
    return Task::none();
}

// Maps the prompt being shown to the message its confirming answer sends. A prompt type without a
// branch here ends in the last case, where Enter does nothing.
std::optional<Message> run_prompt_confirmation(const run_choices::RunPrompt& prompt) {
    return std::visit(
        [](const auto& shown) -> std::optional<Message> {
            using T = std::decay_t<decltype(shown)>;
            auto run = [](RunMessage message) { return Message(msg::Run{std::move(message)}); };
            if constexpr (std::is_same_v<T, run_choices::EmulatorMissing>) {
                return run(run_msg::SetUpEmulator{});
            } else if constexpr (std::is_same_v<T, run_choices::MachineMissing>) {
                return run(run_msg::SetUpMachine{});
            } else if constexpr (std::is_same_v<T, run_choices::FloppyPrompt>) {
                return run(run_msg::RunFloppy{});
            } else if constexpr (std::is_same_v<T, run_choices::HdfPrompt>) {
                return run(run_msg::RunHdf{});
            } else if constexpr (std::is_same_v<T, run_choices::D81Prompt>) {
                return run(run_msg::RunD81{});
            } else if constexpr (std::is_same_v<T, run_choices::UltimateDiskPrompt>) {
                return run(run_msg::RunUltimateDisk{});
            } else {
                return std::nullopt; // the two-way choice has no default answer
            }
        },
        prompt);
}

// Pending questions come before the card, so Enter answers a machine removal or disconnect rather
// than starting a connection from the card beneath it.
std::optional<Message> card_enter(const App& app) {
    if (app.retro.removing_machine) {
        return Message(msg::ConfirmRemoveMachine{});
    }
    if (app.disconnect) {
        if (std::holds_alternative<disconnect::Retro>(*app.disconnect)) {
            return Message(msg::ConfirmDisconnectRetro{});
        }
        return Message(msg::ConfirmDisconnectMount{});
    }
    if (app.card == Card::Connections) {
        switch (app.connections_section) {
        case ConnectionsSection::Sshfs:
            return Message(msg::ConnectSshfs{true});
        case ConnectionsSection::Ultimate:
            return Message(msg::ConnectUltimate{true});
        case ConnectionsSection::Apollo:
            return Message(msg::ConnectApollo{true});
        case ConnectionsSection::Mega65:
            return Message(msg::ConnectMega65{true});
        }
    }
    if (app.card == Card::RunPrompt && app.run.prompt) {
        return run_prompt_confirmation(*app.run.prompt);
    }
    return std::nullopt;
}

Task card_key(App& app, const KeyPress& press) {
    if (press.is(NamedKey::Enter)) {
        auto message = card_enter(app);
        return message ? app.update(std::move(*message)) : Task::none();
    }
    if (press.is(NamedKey::Escape)) {
        // Same order as in card_enter: the first Escape drops the pending question and leaves the
        // card open, and the next one closes the card.
        if (app.retro.removing_machine) {
            return app.update(msg::CancelRemoveMachine{});
        }
        if (app.disconnect) {
            return app.update(msg::CancelDisconnect{});
        }
        return app.update(msg::CloseCards{});
    }
    return Task::none();
}

Task reveal_active(const App& app) {
    return Task(reveal::cursor(app.active));
}

// The function keys over the panes, one row each: the key and the message it sends for the active side.
struct FunctionKey {
    // Plain function pointers without captures let the whole table be constexpr; the side is
    // passed in at the time of the press.
    NamedKey key;
    Message (*message)(PaneId side);
};

Message f2_rename(PaneId side) {
    return msg::BeginRename{side};
}

Message f4_new_file(PaneId side) {
    return msg::BeginCreate{CreateKind::File, side};
}

Message f5_copy(PaneId side) {
    return msg::BeginTransfer{side, TransferAction::Copy};
}

Message f6_move(PaneId side) {
    return msg::BeginTransfer{side, TransferAction::Move};
}

Message f7_new_folder(PaneId side) {
    return msg::BeginCreate{CreateKind::Folder, side};
}

constexpr std::array kFunctionKeys{
    FunctionKey{NamedKey::F2, f2_rename}, FunctionKey{NamedKey::F4, f4_new_file},   FunctionKey{NamedKey::F5, f5_copy},
    FunctionKey{NamedKey::F6, f6_move},   FunctionKey{NamedKey::F7, f7_new_folder},
};

Task pane_named_key(App& app, const KeyPress& press) {
    const PaneId side = app.active;
    PaneState& pane = app.pane(side);
    // This is the entry under the cursor before the key acts. No branch may read it after moving
    // the cursor or calling update, since either can make it out of date.
    const Entry* entry = pane.cursor ? pane.entry(*pane.cursor) : nullptr;
    const int step = press.is(NamedKey::ArrowDown) ? 1 : press.is(NamedKey::ArrowUp) ? -1 : 0;
    if (step != 0) {
        if (press.mods.shift) {
            pane.select_range_direction(step);
        } else {
            pane.move_cursor(step);
        }
        return reveal_active(app);
    }
    if (press.is(NamedKey::End) || press.is(NamedKey::Home)) {
        const bool last = press.is(NamedKey::End);
        if (press.mods.shift) {
            pane.select_range_to_edge(last);
        } else {
            pane.move_cursor_to_edge(last);
        }
        return reveal_active(app);
    }
    if (press.is(NamedKey::Enter)) {
        // Depends on the numeric order of EntryKind: kinds with values 0 to 2 open on Enter, and
        // those from 3 up are ignored. Reordering the enumerators changes what opens.
        if (entry == nullptr || static_cast<std::uint8_t>(entry->kind) >= 3) {
            return Task::none();
        }
        return app.update(msg::OpenEntry{side, entry->id});
    }
    if (press.is(NamedKey::Tab)) {
        // The active side has to change first, because reveal_active reads app.active and would
        // otherwise scroll the pane being left.
        app.active = other_pane(side);
        return reveal_active(app);
    }
    if (press.is(NamedKey::ArrowRight)) {
        if (entry == nullptr || entry->kind != EntryKind::Folder) {
            return Task::none();
        }
        // On a closed folder the key expands it; on an expanded one it steps down to the next row.
        if (pane.is_expanded(entry->id)) {
            pane.move_cursor(1);
            return reveal_active(app);
        }
        return app.update(msg::ToggleExpand{side, entry->id});
    }
    if (press.is(NamedKey::ArrowLeft)) {
        if (entry == nullptr || !pane.is_expanded(entry->id)) {
            return Task::none();
        }
        // The update runs before the reveal is built, and both tasks are returned together so
        // neither is lost.
        Task collapse = app.update(msg::ToggleExpand{side, entry->id});
        return Task::batch({std::move(collapse), reveal_active(app)});
    }
    if (press.is(NamedKey::Backspace)) {
        return app.update(msg::GoParent{side});
    }
    if (press.is(NamedKey::Delete)) {
        return app.update(msg::BeginDelete{side});
    }
    for (const FunctionKey& row : kFunctionKeys) {
        if (press.is(row.key)) {
            return app.update(row.message(side));
        }
    }
    return Task::none();
}

Task pane_key(App& app, const KeyPress& press, const Bound& bound) {
    // Pane chords are tried before the command key guard below, which would otherwise swallow
    // those that use that key.
    if (auto command = bound.at(ChordScope::Panes)) {
        return run_command(app, *command);
    }
    // Any other chord with the command key does nothing, named keys included.
    if (press.mods.command) {
        return Task::none();
    }
    return pane_named_key(app, press);
}

} // namespace

Task App::handle_key(const gui::Key& key, std::uint32_t held, gui::PhysicalKey physical) {
    // Stored before any return, so the held modifiers stay current even when the key itself is
    // ignored.
    modifiers = held;
    const KeyPress press = ui::keys::key_press(key, keys::modifiers_of(held), physical);
    const Bound bound{menu::key_command(press)};
    // While the close prompt is up, every key but Escape is swallowed, global chords included.
    if (close_prompt.prompt) {
        return press.is(NamedKey::Escape) ? update(msg::CancelClose{}) : Task::none();
    }
    // Tab cycles fields only when something covers the panes. Otherwise it falls through to
    // pane_named_key, which switches sides. Here it is also taken before picker_key and card_key,
    // which have no case for it.
    if (press.is(NamedKey::Tab) && (card != Card::None || dialog || picker)) {
        auto ids = keys::focus_ids(*this);
        if (ids.empty()) {
            return Task::none();
        }
        return Task(gui::operate(std::make_shared<keys::CardFocus>(std::move(ids), press.mods.shift)));
    }
    if (auto command = bound.at(ChordScope::Always)) {
        return run_command(*this, *command);
    }
    if (picker) {
        return picker_key(*this, press);
    }
    if (dialog) {
        if (press.is(NamedKey::Enter)) {
            return update(msg::ConfirmDialog{});
        }
        return press.is(NamedKey::Escape) ? update(msg::CancelDialog{}) : Task::none();
    }
    if (context_menu) {
        return context_key(key);
    }
    // Placed after the picker, dialog and context menu, so each of those blocks these chords,
    // while an open card does not.
    if (auto command = bound.at(ChordScope::OverCards)) {
        return run_command(*this, *command);
    }
    // Ctrl+Alt is the base of the ⌃⌘ chords, and ⌃⌘T is the only one.
    if (press.mods.command && press.mods.alt && !press.mods.shift) {
        return Task::none();
    }
    if (card == Card::Hex) {
        const hex::ReportViewport report = [](const gui::Viewport& viewport) {
            // The message is wrapped in std::any for the scroll operation; the resulting viewport
            // returns as a ViewportScrolled message, so the viewer state follows the scroll.
            return std::any(Message(msg::Hex{HexMessage(hex_msg::ViewportScrolled{viewport})}));
        };
        if (auto scroll = hex::key_scroll(hex, key, text_size, window_bounds.height, report)) {
            return Task(std::move(*scroll));
        }
    }
    // Keys the hex viewer does not scroll with arrive here too, which is how Escape closes it.
    if (card != Card::None) {
        return card_key(*this, press);
    }
    return pane_key(*this, press, bound);
}

} // namespace file_manager::app
