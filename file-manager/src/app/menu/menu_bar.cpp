/*
 * Builds the menus and the key bindings from one table with a row for each command. A row holds
 * functions that work out the label, the enabled state and the message from the current `App`, so
 * the table is built once and still follows the state. `menus()` only lays the commands out, and
 * `menu_specs` joins that layout with the rows. A key press takes another path: `key_command`
 * looks its chord up in maps made from the same rows and returns the command with its scope. The
 * rows must stay in enum order, because commands index them.
 */
#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/styles.hpp>
#include <file_manager/app/menu_bar.hpp>
#include <file_manager/app/open_files.hpp>

#include <ui/keys/key_chord.hpp>

#include <core/keys/symbols.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

namespace file_manager::app {

// Without a `host_chord` callback the host takes no chord.
bool App::host_takes(std::string_view chord) const {
    return host_chord && host_chord(chord);
}

} // namespace file_manager::app

namespace file_manager::app::menu {

namespace {

// `shortcut` is only text for the menu, while `chords` is what gets bound. A row with a shortcut
// and no chords, such as New File with "F4", shows a key that the maps in this table do not
// answer.
struct Row {
    Command command;
    std::function<std::string(const App&)> label;
    std::function<bool(const App&)> enabled;
    std::function<Message(const App&)> message;
    // The shortcut as the menu item shows it.
    std::optional<std::string_view> shortcut;
    // Handed out by `key_command` together with the command; it matters only for rows that have
    // chords.
    ChordScope scope = ChordScope::None;
    // The chords the key map binds to the command (more than the one shown where two keys do it).
    std::vector<std::string_view> chords;
};

struct MenuTable {
    std::string_view title;
    std::vector<std::optional<Command>> items; // none for a separator
};

const PaneState& active_pane(const App& app) {
    return app.pane(app.active);
}
const PaneState& other_pane_of(const App& app) {
    return app.pane(other_pane(app.active));
}
bool offers(const PaneState& pane, Capability capability) {
    return pane.location.capabilities.supports(capability);
}

// Null when the pane has no cursor, so callers check before they use the entry.
const file_manager::Entry* cursor_entry(const App& app) {
    const PaneState& pane = active_pane(app);
    return pane.cursor ? pane.entry(*pane.cursor) : nullptr;
}
bool cursor_is_file(const App& app) {
    const auto* entry = cursor_entry(app);
    return entry != nullptr && (entry->kind == EntryKind::File || entry->kind == EntryKind::DiskImage);
}
// The entry under the cursor counts as a selection, so commands such as Copy are offered with
// nothing marked.
bool has_selection(const App& app) {
    const PaneState& pane = active_pane(app);
    return !pane.selection.empty() || cursor_entry(app) != nullptr;
}
bool on_local(const App& app) {
    return active_pane(app).location.id.provider == app.local->id();
}

// The opener is offered only once the background check of the cursor entry answered without a reason:
// the check reads the file's status, which never happens while the menus are built.
bool opener_allowed(const App& app) {
    const auto* entry = cursor_entry(app);
    if (entry == nullptr || !entry_local_path(*app.router, entry->id)) {
        return false;
    }
    // The stored answer belongs to one entry, so its id must match or the result for an earlier
    // cursor position would be used. `second` has two levels: empty while no answer is in, then an
    // answer that is itself empty when nothing speaks against opening.
    return app.cursor_opener && app.cursor_opener->first == entry->id && app.cursor_opener->second &&
           !*app.cursor_opener->second;
}

bool bookmarked(const App& app) {
    // A location that has no `Place` form cannot be in the bookmarks, so it counts as not
    // bookmarked.
    const auto place = Place::from_location(active_pane(app).location.id);
    if (!place) {
        return false;
    }
    for (const auto& bookmark : app.config.places.bookmarks) {
        if (bookmark.provider == place->provider && bookmark.path == place->path) {
            return true;
        }
    }
    return false;
}

// Tells whether Select All has anything to act on. A folder that holds only hidden entries gives
// false until the pane shows hidden files.
bool shown_entries(const App& app) {
    const PaneState& pane = active_pane(app);
    for (const auto& entry : pane.entries) {
        if (!entry.hidden || pane.show_hidden) {
            return true;
        }
    }
    return false;
}

auto fixed(std::string text) {
    return [text = std::move(text)](const App&) { return text; };
}
bool always(const App&) {
    return true;
}
// For messages that do not depend on the state: each call wraps a copy of the same stored message.
template <class M> auto send(M message) {
    return [message = std::move(message)](const App&) { return Message(message); };
}
// `app.active` is read when the row is asked for its message, not when the table is built, so the
// command goes to the pane that is active then.
template <class F> auto for_active(F make) {
    return [make](const App& app) { return Message(make(app.active)); };
}
// Being on the local provider is not enough: the location must also be of the local kind and
// accept new files.
bool offers_new_disk_image(const App& a) {
    return on_local(a) && active_pane(a).location.kind == LocationKind::Local &&
           offers(active_pane(a), Capability::NewFile);
}

// The File menu's commands.
std::vector<Row> file_menu_rows() {
    using C = Command;
    using S = ChordScope;
    // A bound chord is written twice in a row, once as the shown shortcut and once in the list of
    // chords; changing only one makes the menu and the keys disagree.
    return {
        {C::NewFile, fixed("New File…"), [](const App& a) { return offers(active_pane(a), Capability::NewFile); },
         for_active([](PaneId p) {
             return msg::BeginCreate{CreateKind::File, p};
         }),
         "F4"},
        {C::NewFolder, fixed("New Folder…"), [](const App& a) { return offers(active_pane(a), Capability::NewFolder); },
         for_active([](PaneId p) {
             return msg::BeginCreate{CreateKind::Folder, p};
         }),
         "F7"},
        {C::NewDiskImage, fixed("New Disk Image…"), offers_new_disk_image, for_active([](PaneId p) {
             return msg::BeginCreate{CreateKind::DiskImage, p};
         }),
         std::nullopt},
        {C::Run,
         fixed("Run"),
         [](const App& a) { return on_local(a) && cursor_is_file(a); },
         send(msg::Run{run_msg::RunCursor{}}),
         "⌘R",
         S::OverCards,
         {"⌘R"}},
        {C::RunOnMachine, fixed("Run on Machine"), [](const App& a) { return on_local(a) && cursor_is_file(a); },
         send(msg::Run{run_msg::RunCursorOnMachine{}}), std::nullopt},
        {C::OpenInHexViewer, fixed("Open in Hex Viewer"),
         [](const App& a) { return cursor_is_file(a) && offers(active_pane(a), Capability::Read); },
         for_active([](PaneId p) { return msg::Hex{hex_msg::OpenViewer{p}}; }), std::nullopt},
        {C::OpenWithDefaultApp, fixed("Open with Default App"), opener_allowed,
         for_active([](PaneId p) { return msg::Context{context_msg::OpenWithDefaultApp{p}}; }), std::nullopt},
        {C::Rename, fixed("Rename…"),
         [](const App& a) { return cursor_entry(a) != nullptr && offers(active_pane(a), Capability::Rename); },
         for_active([](PaneId p) { return msg::BeginRename{p}; }), "F2"},
        {C::Delete, [](const App& a) { return context::delete_label(active_pane(a)); },
         [](const App& a) {
             // Either way of deleting is enough to enable the command; the label comes from
             // `context::delete_label`, which is given the same pane.
             return has_selection(a) && (offers(active_pane(a), Capability::Trash) ||
                                         offers(active_pane(a), Capability::DeletePermanently));
         },
         for_active([](PaneId p) { return msg::BeginDelete{p}; }), "Delete"},
        {C::Quit, fixed("Quit"), always, send(msg::RequestClose{}), "⌘Q", S::Always, {"⌘Q"}},
    };
}

// The Edit menu's commands.
std::vector<Row> edit_menu_rows() {
    using C = Command;
    using S = ChordScope;
    // Copy and Move ask the other pane for its capabilities, since that is where the entries
    // arrive; the active pane only has to supply a selection.
    return {
        {C::CopyToOtherPane, fixed("Copy to the Other Pane"),
         [](const App& a) { return has_selection(a) && offers(other_pane_of(a), Capability::CopyInto); },
         for_active([](PaneId p) {
             return msg::BeginTransfer{p, TransferAction::Copy};
         }),
         "F5"},
        {C::MoveToOtherPane, fixed("Move to the Other Pane"),
         [](const App& a) { return has_selection(a) && offers(other_pane_of(a), Capability::MoveInto); },
         for_active([](PaneId p) {
             return msg::BeginTransfer{p, TransferAction::Move};
         }),
         "F6"},
        {C::SelectAll,
         fixed("Select All"),
         shown_entries,
         for_active([](PaneId p) { return msg::SelectAll{p}; }),
         "⌘A",
         S::Panes,
         {"⌘A"}},
    };
}

// The Go menu's commands.
std::vector<Row> go_menu_rows() {
    using C = Command;
    using S = ChordScope;
    // Most of these rows act on the active pane. The bookmark row is disabled while
    // `config_warning` is set, and its label and its action both go by the current location. The
    // two disconnect rows are enabled by the kind of that location, so at most one of them is
    // available at a time.
    return {
        {C::Back,
         fixed("Back"),
         [](const App& a) { return !active_pane(a).back.empty(); },
         for_active([](PaneId p) { return msg::GoBack{p}; }),
         "⌥←",
         S::Panes,
         {"⌥←"}},
        {C::Forward,
         fixed("Forward"),
         [](const App& a) { return !active_pane(a).forward.empty(); },
         for_active([](PaneId p) { return msg::GoForward{p}; }),
         "⌥→",
         S::Panes,
         {"⌥→"}},
        {C::ParentFolder, fixed("Parent Folder"), always, for_active([](PaneId p) { return msg::GoParent{p}; }),
         "Backspace"},
        {C::GoToPlace,
         fixed("Go to Bookmark or Recent…"),
         always,
         for_active([](PaneId p) { return msg::OpenPicker{p}; }),
         "⌘B",
         S::Panes,
         {"⌘B"}},
        {C::ToggleBookmark,
         [](const App& a) { return std::string(bookmarked(a) ? "Remove Bookmark" : "Bookmark This Folder"); },
         [](const App& a) { return !a.config_warning && Place::from_location(active_pane(a).location.id).has_value(); },
         for_active([](PaneId p) { return msg::ToggleBookmark{p}; }),
         "⌘D",
         S::Panes,
         {"⌘D"}},
        {C::Connections, fixed("Connections…"), always, for_active([](PaneId p) { return msg::OpenConnections{p}; }),
         std::nullopt},
        {C::DisconnectMount, fixed("Disconnect Remote Mount…"),
         [](const App& a) { return active_pane(a).location.kind == LocationKind::RemoteMount; },
         send(msg::DisconnectMount{}), std::nullopt},
        {C::DisconnectRetro, fixed("Disconnect Retro Target…"),
         [](const App& a) { return active_pane(a).location.kind == LocationKind::RetroTarget; },
         send(msg::DisconnectRetro{}), std::nullopt},
    };
}

// The View menu's commands.
std::vector<Row> view_menu_rows() {
    using C = Command;
    using S = ChordScope;
    // The shown shortcut and the bound chord can differ. Larger Text shows "⌘+" but also answers
    // to "⌘=", and Smaller Text is shown with a minus sign but bound with a plain hyphen. In these
    // rows `TextSize` 0 means larger, 1 smaller and 2 the default. The first two are disabled at
    // the ends of the size range.
    return {
        {C::SwapSides, fixed("Swap Sides"), always, send(msg::SwapSides{}), std::nullopt},
        {C::ToggleHidden,
         [](const App& a) {
             return std::string(active_pane(a).show_hidden ? "Hide Hidden Files" : "Show Hidden Files");
         },
         always, for_active([](PaneId p) { return msg::ToggleHidden{p}; }), std::nullopt},
        {C::ToggleDock,
         [](const App& a) {
             return std::string(a.dock_hidden ? "Show Notices & Transfers" : "Hide Notices & Transfers");
         },
         always, send(msg::ToggleDock{}), std::nullopt},
        {C::HideMenuBar, fixed("Hide Menu Bar"), always, send(msg::ShowMenuBar{false}), "⇧⌘M"},
        {C::LargerText,
         fixed("Larger Text"),
         [](const App& a) { return a.text_size < max_text_size; },
         send(msg::TextSize{0}),
         "⌘+",
         S::OverCards,
         {"⌘+", "⌘="}},
        {C::SmallerText,
         fixed("Smaller Text"),
         [](const App& a) { return a.text_size > min_text_size; },
         send(msg::TextSize{1}),
         "⌘−",
         S::OverCards,
         {"⌘-"}},
        {C::DefaultTextSize,
         fixed("Default Text Size"),
         [](const App& a) { return a.text_size != default_text_size; },
         send(msg::TextSize{2}),
         "⌘0",
         S::OverCards,
         {"⌘0"}},
        // The theme is the studio's (its Cycle Theme changes it for every tool at once); the embedded file
        // manager has none of its own to cycle, so the item stays disabled and its chord does nothing.
        {C::NextTheme,
         fixed("Next Theme"),
         [](const App&) { return false; },
         send(msg::NextTheme{}),
         "⌃⌘T",
         S::OverCards,
         {"⌃⌘T"}},
    };
}

// The Help menu's commands.
std::vector<Row> help_menu_rows() {
    using C = Command;
    using S = ChordScope;
    return {
        {C::KeyboardShortcuts,
         fixed("Keyboard Shortcuts"),
         always,
         send(msg::ShowCard{Card::Shortcuts}),
         "⇧⌘H",
         S::OverCards,
         {"⇧⌘H"}},
        {C::Settings, fixed("Settings…"), always, send(msg::ShowCard{Card::Settings}), "⌘,", S::OverCards, {"⌘,"}},
        {C::Licences, fixed("Third-Party Licences"), always, send(msg::ShowCard{Card::Licences}), std::nullopt},
        {C::About, fixed("About Tamlore File Manager"), always, send(msg::ShowCard{Card::About}), std::nullopt},
    };
}

// The order in which the menus are joined has no effect, because `rows()` sorts the result.
std::vector<Row> make_rows() {
    std::vector<Row> rows;
    for (auto menu_rows : {file_menu_rows, edit_menu_rows, go_menu_rows, view_menu_rows, help_menu_rows})
        std::ranges::move(menu_rows(), std::back_inserter(rows));
    return rows;
}

// The rows in the order of the enum, so that a command finds its row by its value.
const std::vector<Row>& rows() {
    // Built on the first call and shared from then on. References from `row_of` stay valid because
    // the table is const and is never rebuilt.
    static const std::vector<Row> table = [] {
        auto made = make_rows();
        std::ranges::sort(made, {}, [](const Row& r) { return static_cast<std::size_t>(r.command); });
        // After sorting, each row must sit at the index of its enum value. Values 0, 1, 3 stop at
        // index 2 because of the gap, and 0, 1, 1 stop there because of the double.
        for (std::size_t i = 0; i < made.size(); ++i)
            if (static_cast<std::size_t>(made[i].command) != i)
                std::abort(); // a command without its row, or one with two
        return made;
    }();
    return table;
}

// The enum value is the index, which relies on the order that `rows()` sets up. A new command
// therefore needs a row as well as an enum value.
const Row& row_of(Command command) {
    return rows()[static_cast<std::size_t>(command)];
}

// Decides only which menu an item is in, its place there and the separators. Items can be moved
// here without touching the rows or the enum.
const std::array<MenuTable, 5>& menus() {
    using C = Command;
    static const std::array<MenuTable, 5> table = {{
        {"File",
         {C::NewFile, C::NewFolder, C::NewDiskImage, std::nullopt, C::Run, C::RunOnMachine, C::OpenInHexViewer,
          C::OpenWithDefaultApp, std::nullopt, C::Rename, C::Delete, std::nullopt, C::Quit}},
        {"Edit", {C::CopyToOtherPane, C::MoveToOtherPane, std::nullopt, C::SelectAll}},
        {"Go",
         {C::Back, C::Forward, C::ParentFolder, std::nullopt, C::GoToPlace, C::ToggleBookmark, std::nullopt,
          C::Connections, C::DisconnectMount, C::DisconnectRetro}},
        {"View",
         {C::SwapSides, C::ToggleHidden, C::ToggleDock, C::HideMenuBar, std::nullopt, C::LargerText, C::SmallerText,
          C::DefaultTextSize, std::nullopt, C::NextTheme}},
        {"Help", {C::KeyboardShortcuts, C::Settings, std::nullopt, C::Licences, C::About}},
    }};
    return table;
}

// Builds one of two maps that share no chord. With `by_place` true it takes every chord but "⌘+";
// with false it takes "⌘+" alone, since the comparison with that chord then gives false on both
// sides.
ui::keys::KeyMap<Command> key_map_of(bool by_place) {
    ui::keys::KeyMap<Command> map;
    for (const Row& row : rows()) {
        for (std::string_view chord : row.chords) {
            // A ⌃⌘ chord takes Ctrl+Alt as its base, every other ⌘ chord Ctrl+Shift (as the labels show them).
            const std::uint8_t base = core::keys::split_symbols(chord).control ? 2 : 1;
            auto bound = ui::keys::chord_of_label(base, chord);
            // "⌘+" is named by the character it types, which no key sits under by itself.
            if (by_place == (chord != "⌘+"))
                map.bind(std::move(bound), row.command);
        }
    }
    return map;
}

} // namespace

// Labels, enabled states and shortcuts are worked out from `app` during the call, so the result is
// a snapshot and must be built again once the state changes.
std::vector<ui::menu::Menu<Message>> menu_specs(const App& app) {
    std::vector<ui::menu::Menu<Message>> out;
    for (const MenuTable& menu : menus()) {
        ui::menu::Menu<Message> built{std::string(menu.title), {}, std::nullopt};
        for (const auto& command : menu.items) {
            if (!command) {
                built.entries.push_back(ui::menu::Separator{});
                continue;
            }
            const Row& row = row_of(*command);
            // Stays empty when the row has no shortcut or the host takes one of its chords. One
            // taken chord hides the label even if the row has others. A row without chords, such
            // as the one with "F5", keeps its label, since there is nothing to ask the host about.
            std::optional<std::string> shortcut;
            // A chord the host answers itself would not do what the row says.
            const bool host_answers = std::ranges::any_of(row.chords, [&](auto c) { return app.host_takes(c); });
            if (row.shortcut && !host_answers)
                shortcut = chrome::key_label(*row.shortcut);
            // The item carries the command and not the row's message, so the message for it is
            // made later, from the state at that time.
            built.entries.push_back(ui::menu::Item<Message>{row.label(app), std::move(shortcut),
                                                            msg::MenuCommand{*command}, row.enabled(app)});
        }
        out.push_back(std::move(built));
    }
    return out;
}

// Returns nothing for a disabled row. Use this where a command may arrive at a moment when its
// menu item would be greyed out.
std::optional<Message> command(const App& app, Command command) {
    const Row& row = row_of(command);
    if (!row.enabled(app))
        return std::nullopt;
    return row.message(app);
}

// The two maps are searched with different chords made from the same key press, so they cannot be
// merged into one.
struct KeyMaps {
    ui::keys::KeyMap<Command> by_place;
    ui::keys::KeyMap<Command> as_typed;
};

const KeyMaps& key_maps() {
    static const KeyMaps built{key_map_of(true), key_map_of(false)};
    return built;
}

std::optional<KeyCommand> key_command(const ui::keys::KeyPress& press) {
    const KeyMaps& maps = key_maps();
    // The key's place is tried first, and the typed character only when that finds nothing. So
    // "⌘=" is found in the first map, while "⌘+" can be found only in the second.
    const Command* found = maps.by_place.find(ui::keys::chord_by_place(press));
    if (found == nullptr)
        found = maps.as_typed.find(ui::keys::chord_as_typed(press));
    if (found == nullptr)
        return std::nullopt;
    // This does not look at the state: the caller has to apply the scope and find out whether the
    // command is enabled.
    return KeyCommand{*found, row_of(*found).scope};
}

// Fills the static maps, and with them the table of rows, ahead of time, so that the first key
// press does not have to.
void build_key_map() {
    (void)key_maps();
}

// Unlike `command`, this gives the message of a disabled row too, so the caller must have settled
// whether the command may run.
Message command_message(const App& app, Command command) {
    return row_of(command).message(app);
}

} // namespace file_manager::app::menu
