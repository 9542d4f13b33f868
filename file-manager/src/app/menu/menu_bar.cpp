#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/styles.hpp>
#include <file_manager/app/menu_bar.hpp>
#include <file_manager/app/open_files.hpp>

#include <array>
#include <functional>
#include <string>

namespace file_manager::app::menu {

namespace {

struct Entry {
    std::function<std::string(const App&)> label; // empty for a separator
    std::function<bool(const App&)> enabled;
    std::function<Message(const App&)> command;
    std::optional<std::string_view> shortcut;
};

struct MenuTable {
    std::string_view title;
    std::vector<Entry> entries;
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

const file_manager::Entry* cursor_entry(const App& app) {
    const PaneState& pane = active_pane(app);
    return pane.cursor ? pane.entry(*pane.cursor) : nullptr;
}
bool cursor_is_file(const App& app) {
    const auto* entry = cursor_entry(app);
    return entry != nullptr && (entry->kind == EntryKind::File || entry->kind == EntryKind::DiskImage);
}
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
    return app.cursor_opener && app.cursor_opener->first == entry->id && app.cursor_opener->second &&
           !*app.cursor_opener->second;
}

bool bookmarked(const App& app) {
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
template <class M> auto send(M message) {
    return [message = std::move(message)](const App&) { return Message(message); };
}
template <class F> auto for_active(F make) {
    return [make](const App& app) { return Message(make(app.active)); };
}
Entry separator() {
    return Entry{};
}

const std::array<MenuTable, 5>& menus() {
    static const std::array<MenuTable, 5> table = {{
        {"File",
         {
             {fixed("New File…"), [](const App& a) { return offers(active_pane(a), Capability::NewFile); },
              for_active([](PaneId p) {
                  return msg::BeginCreate{CreateKind::File, p};
              }),
              "F4"},
             {fixed("New Folder…"), [](const App& a) { return offers(active_pane(a), Capability::NewFolder); },
              for_active([](PaneId p) {
                  return msg::BeginCreate{CreateKind::Folder, p};
              }),
              "F7"},
             {fixed("New Disk Image…"),
              [](const App& a) {
                  return on_local(a) && active_pane(a).location.kind == LocationKind::Local &&
                         offers(active_pane(a), Capability::NewFile);
              },
              for_active([](PaneId p) {
                  return msg::BeginCreate{CreateKind::DiskImage, p};
              }),
              std::nullopt},
             separator(),
             {fixed("Run"), [](const App& a) { return on_local(a) && cursor_is_file(a); },
              send(msg::Run{run_msg::RunCursor{}}), "⌘R"},
             {fixed("Run on Machine"), [](const App& a) { return on_local(a) && cursor_is_file(a); },
              send(msg::Run{run_msg::RunCursorOnMachine{}}), std::nullopt},
             {fixed("Open in Hex Viewer"),
              [](const App& a) { return cursor_is_file(a) && offers(active_pane(a), Capability::Read); },
              for_active([](PaneId p) { return msg::Hex{hex_msg::OpenViewer{p}}; }), std::nullopt},
             {fixed("Open with Default App"), opener_allowed,
              for_active([](PaneId p) { return msg::Context{context_msg::OpenWithDefaultApp{p}}; }), std::nullopt},
             separator(),
             {fixed("Rename…"),
              [](const App& a) { return cursor_entry(a) != nullptr && offers(active_pane(a), Capability::Rename); },
              for_active([](PaneId p) { return msg::BeginRename{p}; }), "F2"},
             {[](const App& a) { return context::delete_label(active_pane(a)); },
              [](const App& a) {
                  return has_selection(a) && (offers(active_pane(a), Capability::Trash) ||
                                              offers(active_pane(a), Capability::DeletePermanently));
              },
              for_active([](PaneId p) { return msg::BeginDelete{p}; }), "Delete"},
             separator(),
             {fixed("Quit"), always, send(msg::RequestClose{}), "⌘Q"},
         }},
        {"Edit",
         {
             {fixed("Copy to the Other Pane"),
              [](const App& a) { return has_selection(a) && offers(other_pane_of(a), Capability::CopyInto); },
              for_active([](PaneId p) {
                  return msg::BeginTransfer{p, TransferAction::Copy};
              }),
              "F5"},
             {fixed("Move to the Other Pane"),
              [](const App& a) { return has_selection(a) && offers(other_pane_of(a), Capability::MoveInto); },
              for_active([](PaneId p) {
                  return msg::BeginTransfer{p, TransferAction::Move};
              }),
              "F6"},
             separator(),
             {fixed("Select All"), shown_entries, for_active([](PaneId p) { return msg::SelectAll{p}; }), "⌘A"},
         }},
        {"Go",
         {
             {fixed("Back"), [](const App& a) { return !active_pane(a).back.empty(); },
              for_active([](PaneId p) { return msg::GoBack{p}; }), "⌥←"},
             {fixed("Forward"), [](const App& a) { return !active_pane(a).forward.empty(); },
              for_active([](PaneId p) { return msg::GoForward{p}; }), "⌥→"},
             {fixed("Parent Folder"), always, for_active([](PaneId p) { return msg::GoParent{p}; }), "Backspace"},
             separator(),
             {fixed("Go to Bookmark or Recent…"), always, for_active([](PaneId p) { return msg::OpenPicker{p}; }),
              "⌘B"},
             {[](const App& a) { return std::string(bookmarked(a) ? "Remove Bookmark" : "Bookmark This Folder"); },
              [](const App& a) {
                  return !a.config_warning && Place::from_location(active_pane(a).location.id).has_value();
              },
              for_active([](PaneId p) { return msg::ToggleBookmark{p}; }), "⌘D"},
             separator(),
             {fixed("Connections…"), always, for_active([](PaneId p) { return msg::OpenConnections{p}; }),
              std::nullopt},
             {fixed("Disconnect Remote Mount…"),
              [](const App& a) { return active_pane(a).location.kind == LocationKind::RemoteMount; },
              send(msg::DisconnectMount{}), std::nullopt},
             {fixed("Disconnect Retro Target…"),
              [](const App& a) { return active_pane(a).location.kind == LocationKind::RetroTarget; },
              send(msg::DisconnectRetro{}), std::nullopt},
         }},
        {"View",
         {
             {fixed("Swap Sides"), always, send(msg::SwapSides{}), std::nullopt},
             {[](const App& a) {
                  return std::string(active_pane(a).show_hidden ? "Hide Hidden Files" : "Show Hidden Files");
              },
              always, for_active([](PaneId p) { return msg::ToggleHidden{p}; }), std::nullopt},
             {[](const App& a) {
                  return std::string(a.dock_hidden ? "Show Notices & Transfers" : "Hide Notices & Transfers");
              },
              always, send(msg::ToggleDock{}), std::nullopt},
             {fixed("Hide Menu Bar"), always, send(msg::ShowMenuBar{false}), "⇧⌘M"},
             separator(),
             {fixed("Larger Text"), [](const App& a) { return a.text_size < max_text_size; }, send(msg::TextSize{0}),
              "⌘+"},
             {fixed("Smaller Text"), [](const App& a) { return a.text_size > min_text_size; }, send(msg::TextSize{1}),
              "⌘−"},
             {fixed("Default Text Size"), [](const App& a) { return a.text_size != default_text_size; },
              send(msg::TextSize{2}), "⌘0"},
             separator(),
             // The theme is the studio's (its Cycle Theme changes it for every tool at once); the
             // embedded file manager has none of its own to cycle.
             {fixed("Next Theme"), [](const App&) { return false; }, send(msg::NextTheme{}), "⌃⌘T"},
         }},
        {"Help",
         {
             {fixed("Keyboard Shortcuts"), always, send(msg::ShowCard{Card::Shortcuts}), "⇧⌘H"},
             {fixed("Settings…"), always, send(msg::ShowCard{Card::Settings}), "⌘,"},
             separator(),
             {fixed("Third-Party Licences"), always, send(msg::ShowCard{Card::Licences}), std::nullopt},
             {fixed("About Tamlore File Manager"), always, send(msg::ShowCard{Card::About}), std::nullopt},
         }},
    }};
    return table;
}

} // namespace

std::vector<ui::menu::Menu<Message>> menu_specs(const App& app) {
    std::vector<ui::menu::Menu<Message>> out;
    const auto& table = menus();
    for (std::size_t i = 0; i < table.size(); ++i) {
        ui::menu::Menu<Message> built{std::string(table[i].title), {}, std::nullopt};
        for (std::size_t j = 0; j < table[i].entries.size(); ++j) {
            const Entry& entry = table[i].entries[j];
            if (!entry.label) {
                built.entries.push_back(ui::menu::Separator{});
                continue;
            }
            std::optional<std::string> shortcut;
            if (entry.shortcut) {
                shortcut = chrome::key_label(*entry.shortcut);
            }
            built.entries.push_back(ui::menu::Item<Message>{entry.label(app), std::move(shortcut),
                                                            msg::MenuCommand{i, j}, entry.enabled(app)});
        }
        out.push_back(std::move(built));
    }
    return out;
}

std::optional<Message> command(const App& app, std::size_t menu, std::size_t item) {
    const auto& table = menus();
    if (menu >= table.size() || item >= table[menu].entries.size()) {
        return std::nullopt;
    }
    const Entry& entry = table[menu].entries[item];
    if (!entry.label || !entry.enabled(app)) {
        return std::nullopt;
    }
    return entry.command(app);
}

} // namespace file_manager::app::menu
