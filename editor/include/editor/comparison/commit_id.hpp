#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace editor::comparison {

// A full git object name as git printed it: 40 or 64 hexadecimal digits. The decoder takes any text;
// CommitId::parse is the strict check for what git prints.
struct CommitId {
    std::string text;

    // Trims white space; accepts exactly 40 or 64 hexadecimal digits, case kept.
    static std::optional<CommitId> parse(std::string_view text);
    // The first nine characters (all of a shorter text): how a commit is shown to the user.
    std::string short_form() const { return text.substr(0, 9); }
    // "CommitId(\"…\")".
    std::string debug() const;
    friend bool operator==(const CommitId&, const CommitId&) = default;
};

} // namespace editor::comparison
