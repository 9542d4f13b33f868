#pragma once

// The studio's one table of its own keyboard shortcuts: every chord it handles itself, by area, with the
// texts that menus, the Keyboard Shortcuts dialog and the manual show for it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace studio::shortcuts {

enum class LabelStyle { Symbols = 0, Words = 1, Pc = 2 };

struct Shortcut {
    std::string_view group;
    std::string_view action;
    std::string_view chord; // ⇧ ⌃ ⌥ ⌘ symbols, then the key
    std::optional<std::string_view> pc_label;
    bool works_everywhere = true; // clear for the Explorer keys, which need the file tree's focus
    std::uint8_t label_kind = 1;  // 2 for the ⌃⌘ chords

    std::optional<std::string> label_for(LabelStyle style) const;
};

std::span<const Shortcut> registry();

// Distinct group names in the order of their first row.
std::vector<std::string_view> groups();

// The first row with exactly this chord text, or with exactly this action.
const Shortcut* find_chord(std::string_view chord);
const Shortcut* find_action(std::string_view action);

} // namespace studio::shortcuts
