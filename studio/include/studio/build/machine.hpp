#pragma once

#include <studio/build/build_context.hpp>
#include <studio/build/c64u_remote.hpp>
#include <studio/build/contract.hpp>

#include <core/channel.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Machine menu, strip and chords: one action at a time on a networked C64 Ultimate or MEGA65, each on
// a thread of its own that reports once.
namespace studio::build::machine {

// A machine action message: a C64 Ultimate action (with its index), the pause toggle, a reset of whatever
// the target runs on, or a MEGA65 reset (0 into C64 mode, 1 into MEGA65 mode).
struct Message {
    enum class Kind : std::uint8_t { Ultimate = 0, PauseToggle = 1, Reset = 2, Mega65Reset = 3 };
    Kind kind = Kind::Ultimate;
    std::uint8_t argument = 0;
    bool operator==(const Message&) const = default;
};

using Report = c64u_remote::Report;

// The running action: its result channel, the waiting text and the machine kind's label.
struct Remote {
    std::optional<core::Receiver<Report>> receiver;
    std::string waiting;
    std::string label;
};

// What the studio keeps for the machine buttons; touched only on the interface thread.
struct State {
    Remote remote;
    bool paused = false;
    bool running() const { return remote.receiver.has_value(); }
};

// What the studio asks of the user before Power Off.
struct Confirmation {
    std::string title;
    std::string text;
    std::string button;
    Message on_confirm;
    bool operator==(const Confirmation&) const = default;
};

// What an update leaves for the studio: a notice, a confirmation to show, and whether the fast tick must
// resume because an action started.
struct Effect {
    std::optional<Notice> notice;
    std::optional<Confirmation> confirm;
    bool started = false;
};

// The active target as the machine commands see it: its run target, or none without a project, and how to
// make its build context.
struct Active {
    std::optional<std::string> run_target;
    std::function<std::expected<BuildContext, Notice>()> context;
};

// Runs one C64 Ultimate action, or one MEGA65 reset (by mode), off the interface thread. Tests give their own.
struct Runners {
    std::function<Report(const std::string& host, const std::optional<std::string>& password,
                         c64u_remote::Action action)>
        ultimate;
    std::function<Report(const std::string& program, const std::vector<std::string>& args, std::uint8_t mode)> mega65;
};
Runners real_runners();

Effect update(State& state, const Active& active, Message message, const Runners& runners = real_runners());
// A C64 Ultimate action: Power Off asks first; every other one starts at once.
Effect press(State& state, const Active& active, c64u_remote::Action action, const Runners& runners,
             bool confirmed = false);
// Takes a finished report, if any; called on every tick.
std::optional<Notice> poll(State& state);

// The action for a key pressed with ⌃⌘.
std::optional<Message> chord(std::string_view key);

struct MenuItem {
    std::string label;
    std::string chord; // empty: the row shows no chord
    bool enabled = false;
    std::optional<Message> message; // none: a separator
    bool operator==(const MenuItem&) const = default;
};
std::vector<MenuItem> menu(const State& state, const std::optional<std::string>& run_target);

// The strip's buttons for the target's machine: labels and the messages they send.
std::vector<std::pair<std::string, Message>> strip(const State& state, const std::optional<std::string>& run_target);

} // namespace studio::build::machine
