#pragma once

// The right-click menu of one row: which entries it shows and what each does. The shared context-menu
// widget draws the entries and moves the highlight; this decides them.

#include <file_manager/app/context/head_facts.hpp>
#include <file_manager/app/message.hpp>
#include <file_manager/emulators/classify.hpp>
#include <file_manager/pane/pane_state.hpp>

#include <ui/context_menu.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_manager::app {

class App;

namespace file_head {
struct Reading {
    friend bool operator==(const Reading&, const Reading&) = default;
};
struct Known {
    std::optional<emulators::FileKind> kind;
    bool opens_in_editor = false;
    friend bool operator==(const Known&, const Known&) = default;
};
struct Unreadable {
    ProviderError error;
};
} // namespace file_head

// What is known of the file's first bytes.
using FileHead = std::variant<file_head::Reading, file_head::Known, file_head::Unreadable>;

using ContextEntry = ui::context_menu::ContextEntry<Message>;

struct ContextMenu {
    Entry entry;
    std::optional<std::size_t> highlighted;
    std::vector<ContextEntry> entries;
    FileHead head;
    Point position;
    PaneId pane = PaneId::Left;
    // None until the background check answered: until then the opener is not offered.
    std::optional<context::OpenerRefusal> opener;
    context::RunFacts run;
};

namespace context {

inline constexpr std::size_t head_cap = 8192;

ContextEntry live(std::string label, std::optional<std::string> shortcut, std::optional<std::string> hint,
                  Message action);
ContextEntry unavailable(std::string label, std::optional<std::string> shortcut, std::string reason);

// The rows of the menu for `entry` in `pane`; reads the App and changes nothing.
std::vector<ContextEntry> context_entries(const App& app, PaneId pane, const Entry& entry, const FileHead& head,
                                          const std::optional<OpenerRefusal>& opener, const RunFacts& run);

// "Move to Trash", "Delete permanently" or "Delete", by what the pane's place offers.
std::string delete_label(const PaneState& pane);

// The emulator row and the machine row of a classified file.
std::vector<ContextEntry> run_rows(PaneId pane, const Entry& entry, const emulators::FileKind& kind, bool local,
                                   const RunFacts& run);

} // namespace context

} // namespace file_manager::app
