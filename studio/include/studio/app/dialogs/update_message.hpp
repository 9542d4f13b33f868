#pragma once

// What the update notice and the About dialog's release-notes button send.

#include <optional>
#include <string>
#include <variant>

// A message that a background job sends back says so with `static constexpr bool answers_job = true;` in its
// struct: an open menu lets it through (`menu_bar::swallowed_by_menu`) instead of dropping it.
namespace studio::app::updates {

struct OpenNotes {};
// The opener's answer: none when the notes were handed over, else its sentence.
struct NotesOpened {
    static constexpr bool answers_job = true;
    std::optional<std::string> failure;
};

using UpdateMessage = std::variant<OpenNotes, NotesOpened>;

} // namespace studio::app::updates
