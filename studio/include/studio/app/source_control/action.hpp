#pragma once

// What the Source Control tab asks of git: read the status, stage or unstage paths, commit, pull, push,
// or throw away one path's changes.

#include <string>
#include <variant>
#include <vector>

namespace studio::app::source_control {

namespace action {
struct Refresh {};
struct Stage {
    std::vector<std::string> paths;
};
struct Unstage {
    std::vector<std::string> paths;
};
struct Discard {
    std::string path;
};
struct Commit {
    std::string message;
};
struct Pull {};
struct Push {};
} // namespace action

using GitAction = std::variant<action::Refresh, action::Stage, action::Unstage, action::Discard, action::Commit,
                               action::Pull, action::Push>;

// The two lists of the tab: 0 Changes, 1 Staged.
enum class List : std::uint8_t { Changes = 0, Staged = 1 };

} // namespace studio::app::source_control
