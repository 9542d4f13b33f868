#pragma once

// Word completion from the words of the same document (Ctrl+N, Ctrl+P).

#include <editor/modes/key_press.hpp>

#include <text/position.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace editor::modes {
struct EditContext;
}

namespace editor::modes::complete {

enum class Direction : std::uint8_t { Next = 0, Previous = 1 };

struct Session {
    std::string prefix;
    std::vector<std::string> candidates;
    text::CharOffset word_start;
    std::optional<std::size_t> current;
    std::uint64_t document = 0;
    text::Revision revision;
    text::CharOffset caret;
    bool operator==(const Session&) const = default;
};

// Only this many characters on each side of the caret are scanned for words.
constexpr std::size_t kWindow = 200000;

std::optional<Direction> chord(const ui::keys::KeyPress& key, bool vim, bool pane_in_insert);
void run(EditContext& ctx, Direction direction);

} // namespace editor::modes::complete
