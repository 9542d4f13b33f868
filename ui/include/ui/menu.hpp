#pragma once

#include <gui/keyboard.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The in-window menu bar shared by every tool: menus rebuilt by the host from its state on every frame and
// key, a bar state kept by the host, and keyboard handling over both.
namespace ui::menu {

template <class Message> struct Item {
    std::string label;
    std::optional<std::string> shortcut; // already a display label, e.g. "Ctrl+Shift+R"
    Message message;
    bool enabled = true;
};

struct Separator {};

template <class Message> using MenuEntry = std::variant<Item<Message>, Separator>;

template <class Message> bool is_selectable(const MenuEntry<Message>& entry) {
    const auto* item = std::get_if<Item<Message>>(&entry);
    return item && item->enabled;
}

template <class Message> struct Menu {
    std::string title;
    std::vector<MenuEntry<Message>> entries;
    std::optional<std::string> mark; // shown before the title

    // The same menu sending f(message) for every item.
    template <class F> Menu<std::invoke_result_t<F, const Message&>> map(F f) const {
        using Target = std::invoke_result_t<F, const Message&>;
        Menu<Target> out{title, {}, mark};
        for (const auto& entry : entries) {
            if (const auto* item = std::get_if<Item<Message>>(&entry))
                out.entries.push_back(Item<Target>{item->label, item->shortcut, f(item->message), item->enabled});
            else
                out.entries.push_back(Separator{});
        }
        return out;
    }
};

namespace bar_state {
struct Closed {
    bool operator==(const Closed&) const = default;
};
// The bar has keyboard focus and this title is highlighted; no dropdown shows.
struct Armed {
    std::size_t menu;
    bool operator==(const Armed&) const = default;
};
struct Open {
    std::size_t menu;
    std::optional<std::size_t> selected;
    bool operator==(const Open&) const = default;
};
} // namespace bar_state

using MenuBarState = std::variant<bar_state::Closed, bar_state::Armed, bar_state::Open>;

// Probes offsets 1..count from `from` (or from just outside the list when there is no selection), in the
// given direction with wrap-around; the first selectable candidate wins, else the selection is unchanged.
template <class Selectable>
std::optional<std::size_t> step_selection(std::size_t count, std::optional<std::size_t> from, int direction,
                                          Selectable selectable) {
    auto c = static_cast<std::int64_t>(count);
    std::int64_t start = from ? static_cast<std::int64_t>(*from) : (direction > 0 ? -1 : c);
    for (std::int64_t offset = 1; offset <= c; ++offset) {
        std::int64_t candidate = ((start + direction * offset) % c + c) % c;
        if (selectable(static_cast<std::size_t>(candidate)))
            return static_cast<std::size_t>(candidate);
    }
    return from;
}

template <class Message>
std::optional<std::size_t> step_sel(const std::vector<Menu<Message>>& menus, std::size_t menu,
                                    std::optional<std::size_t> current) {
    const auto& entries = menus[menu].entries;
    return step_selection(entries.size(), current, 1, [&](std::size_t i) { return is_selectable(entries[i]); });
}

template <class Message>
std::optional<std::size_t> step_back(const std::vector<Menu<Message>>& menus, std::size_t menu,
                                     std::optional<std::size_t> current) {
    const auto& entries = menus[menu].entries;
    return step_selection(entries.size(), current, -1, [&](std::size_t i) { return is_selectable(entries[i]); });
}

// Keys of the active bar: Enter, the arrows, Escape and F10; any other key changes nothing.
template <class Message>
std::optional<Message> handle_key(MenuBarState& state, const std::vector<Menu<Message>>& menus, const gui::Key& key) {
    using namespace bar_state;
    const std::size_t n = menus.size();
    if (n == 0) {
        state = Closed{};
        return std::nullopt;
    }
    auto is = [&](gui::NamedKey k) { return key.is_named(k); };
    auto left = [n](std::size_t m) { return (m + n - 1) % n; };
    auto right = [n](std::size_t m) { return (m + 1) % n; };

    if (std::holds_alternative<Closed>(state)) {
        if (is(gui::NamedKey::Escape) || is(gui::NamedKey::F10))
            state = Closed{};
        return std::nullopt;
    }
    if (auto* armed = std::get_if<Armed>(&state)) {
        const std::size_t m = armed->menu;
        if (is(gui::NamedKey::Enter) || is(gui::NamedKey::ArrowDown))
            state = Open{m, step_sel(menus, m, std::nullopt)};
        else if (is(gui::NamedKey::ArrowLeft))
            state = Armed{left(m)};
        else if (is(gui::NamedKey::ArrowRight))
            state = Armed{right(m)};
        else if (is(gui::NamedKey::Escape) || is(gui::NamedKey::F10))
            state = Closed{};
        return std::nullopt;
    }
    auto& open = std::get<Open>(state);
    const std::size_t m = open.menu;
    if (is(gui::NamedKey::Enter)) {
        if (open.selected && *open.selected < menus[m].entries.size()) {
            const auto& entry = menus[m].entries[*open.selected];
            if (is_selectable(entry)) {
                Message message = std::get<Item<Message>>(entry).message;
                state = Closed{};
                return message;
            }
        }
    } else if (is(gui::NamedKey::ArrowDown)) {
        open.selected = step_sel(menus, m, open.selected);
    } else if (is(gui::NamedKey::ArrowUp)) {
        open.selected = step_back(menus, m, open.selected);
    } else if (is(gui::NamedKey::ArrowLeft)) {
        state = Open{left(m), std::nullopt};
    } else if (is(gui::NamedKey::ArrowRight)) {
        state = Open{right(m), std::nullopt};
    } else if (is(gui::NamedKey::Escape)) {
        state = Armed{m};
    } else if (is(gui::NamedKey::F10)) {
        state = Closed{};
    }
    return std::nullopt;
}

// How a host applies the messages of the bar and the dropdown.
void on_open(MenuBarState& state, std::optional<std::size_t> menu);
void on_hover_title(MenuBarState& state, std::size_t menu);
void on_hover_item(MenuBarState& state, std::size_t entry);
// F10 while closed arms the first menu, unless the host hides its menu bar.
void on_f10_closed(MenuBarState& state, bool bar_visible);

// Number of characters (Unicode scalar values) of a UTF-8 text.
std::size_t char_count(std::string_view text);

// Advance of one character at the menu text size 15·s, from a cell measured at another size.
double char_width(double scale, double cell_width, double measured_font_size);

template <class Message> double dropdown_width(const Menu<Message>& menu, double scale, double w) {
    std::size_t widest = 0;
    for (const auto& entry : menu.entries)
        if (const auto* item = std::get_if<Item<Message>>(&entry))
            widest = std::max(widest, char_count(item->label) + 3 + (item->shortcut ? char_count(*item->shortcut) : 0));
    return 2 * 12 * scale + w * static_cast<double>(widest);
}

// Characters a title cell shows: the mark, a space and the title, or the title alone.
template <class Message> std::size_t title_chars(const Menu<Message>& menu) {
    return menu.mark ? char_count(*menu.mark) + 1 + char_count(menu.title) : char_count(menu.title);
}

// Left edge of the open menu's dropdown: under the left edge of its title.
template <class Message>
double dropdown_left(const std::vector<Menu<Message>>& menus, std::size_t open, double scale, double w) {
    double left = 6 * scale;
    for (std::size_t j = 0; j < open && j < menus.size(); ++j)
        left += 2 * scale + 18 * scale + w * static_cast<double>(title_chars(menus[j]));
    return left;
}

} // namespace ui::menu
