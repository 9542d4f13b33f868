#pragma once

#include <ui/menu.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The panel that opens at the pointer after a right click. Disabled entries say why under their label;
// enabled ones may carry a note.
namespace ui::context_menu {

template <class Message> struct Enabled {
    std::optional<std::string> note;
    Message message;
};
struct Disabled {
    std::string reason;
};

template <class Message> struct Item {
    std::string label;
    std::optional<std::string> shortcut;
    std::variant<Enabled<Message>, Disabled> state;

    bool enabled() const { return std::holds_alternative<Enabled<Message>>(state); }
    // The note of an enabled item or the reason of a disabled one.
    const std::string* detail() const {
        if (const auto* e = std::get_if<Enabled<Message>>(&state))
            return e->note ? &*e->note : nullptr;
        return &std::get<Disabled>(state).reason;
    }
};

template <class Message> using ContextEntry = std::variant<Item<Message>, menu::Separator>;

template <class Message> bool is_selectable(const ContextEntry<Message>& entry) {
    const auto* item = std::get_if<Item<Message>>(&entry);
    return item && item->enabled();
}

namespace outcome {
template <class Message> struct Activate { Message message; };
struct Close {};
struct Select {
    std::optional<std::size_t> selection;
};
struct Nothing {};
} // namespace outcome

template <class Message>
using KeyOutcome = std::variant<outcome::Activate<Message>, outcome::Close, outcome::Select, outcome::Nothing>;

template <class Message>
KeyOutcome<Message> handle_key(const std::vector<ContextEntry<Message>>& entries, std::optional<std::size_t> selection,
                               const gui::Key& key) {
    auto selectable = [&](std::size_t i) { return is_selectable(entries[i]); };
    if (key.is_named(gui::NamedKey::Enter)) {
        if (selection && *selection < entries.size() && selectable(*selection))
            return outcome::Activate<Message>{
                std::get<Enabled<Message>>(std::get<Item<Message>>(entries[*selection]).state).message};
        return outcome::Nothing{};
    }
    if (key.is_named(gui::NamedKey::ArrowDown))
        return outcome::Select{menu::step_selection(entries.size(), selection, 1, selectable)};
    if (key.is_named(gui::NamedKey::ArrowUp))
        return outcome::Select{menu::step_selection(entries.size(), selection, -1, selectable)};
    if (key.is_named(gui::NamedKey::Escape))
        return outcome::Close{};
    return outcome::Nothing{};
}

struct Size {
    double width = 0;
    double height = 0;
};

// Panel size at scale s with character width w (at text size 15·s); detail lines use 12·s text.
template <class Message> Size panel_size(const std::vector<ContextEntry<Message>>& entries, double scale, double w) {
    double widest = 0;
    double height = 2;
    for (const auto& entry : entries) {
        const auto* item = std::get_if<Item<Message>>(&entry);
        if (!item) {
            height += 7 * scale;
            continue;
        }
        double label = w * static_cast<double>(menu::char_count(item->label) +
                                               (item->shortcut ? 3 + menu::char_count(*item->shortcut) : 0));
        const std::string* detail = item->detail();
        double detail_width = (w * 12.0 / 15.0) * static_cast<double>(detail ? menu::char_count(*detail) : 0);
        widest = std::max({widest, label, detail_width});
        height += detail ? 40 * scale : 24 * scale;
    }
    return {24 * scale + widest + 2, height};
}

struct Point {
    double x = 0;
    double y = 0;
};

// Opens with its top left corner at the pointer, pushed left and up to stay inside the window, never past
// its left or top edge.
Point placement(Point anchor, Size panel, Size window);

} // namespace ui::context_menu
