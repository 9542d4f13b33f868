/*
 * Gives each action the editor leaves to its host its own value type and joins them in one
 * variant, so a single ordered queue can hold them all. A request carries just its arguments;
 * which action it is comes from the variant's active alternative. Equality is by value, and
 * variants holding different alternatives are unequal, so NewWindow and CloseWindow stay distinct
 * although both are empty.
 */
#pragma once

// What the editor asks of its host after an update. Requests queue up in order: a save-all that
// finishes in the same update as a quit must still reach the host.

#include <cstdint>
#include <string>
#include <variant>

namespace editor::app {

namespace host_request {
struct CloseHostTab {
    std::string key;
    bool operator==(const CloseHostTab&) const = default;
};
struct NewWindow {
    bool operator==(const NewWindow&) const = default;
};
struct CloseWindow {
    bool operator==(const CloseWindow&) const = default;
};
struct Quit {
    bool operator==(const Quit&) const = default;
};
struct GoToDefinition {
    std::string identifier;
    bool operator==(const GoToDefinition&) const = default;
};
struct SwitchWorkspace {
    std::uint64_t workspace = 0;
    bool operator==(const SwitchWorkspace&) const = default;
};
struct NewWorkspace {
    bool operator==(const NewWorkspace&) const = default;
};
struct RenameWorkspace {
    std::string name;
    bool operator==(const RenameWorkspace&) const = default;
};
struct AttachRoot {
    std::string path;
    bool operator==(const AttachRoot&) const = default;
};
// Names the root by number, whereas AttachRoot gives a path because it brings the root in.
struct DetachRoot {
    std::uint64_t root = 0;
    bool operator==(const DetachRoot&) const = default;
};
// The step is signed so one request covers both directions; the default of 0 names no movement.
struct MoveRoot {
    std::uint64_t root = 0;
    std::int64_t step = 0;
    bool operator==(const MoveRoot&) const = default;
};
struct SaveAllFinished {
    std::uint64_t token = 0;
    bool operator==(const SaveAllFinished&) const = default;
};
// Positional initialisation takes the message first and the token second, while SaveAllFinished
// starts with its token.
struct SaveAllFailed {
    std::string message;
    std::uint64_t token = 0;
    bool operator==(const SaveAllFailed&) const = default;
};
} // namespace host_request

using HostRequest =
    std::variant<host_request::CloseHostTab, host_request::NewWindow, host_request::CloseWindow, host_request::Quit,
                 host_request::GoToDefinition, host_request::SwitchWorkspace, host_request::NewWorkspace,
                 host_request::RenameWorkspace, host_request::AttachRoot, host_request::DetachRoot,
                 host_request::MoveRoot, host_request::SaveAllFinished, host_request::SaveAllFailed>;

} // namespace editor::app
