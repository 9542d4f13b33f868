#pragma once

// What the update notice and the About dialog's release-notes button send.

#include <optional>
#include <string>
#include <variant>

namespace studio::app::updates {

struct OpenNotes {};
// The opener's answer: none when the notes were handed over, else its sentence.
struct NotesOpened {
    std::optional<std::string> failure;
};

using UpdateMessage = std::variant<OpenNotes, NotesOpened>;

} // namespace studio::app::updates
