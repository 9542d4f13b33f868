/*
 * Carries out actions on a C64 Ultimate or MEGA65 from menu rows, a button strip and key chords.
 * Each of these yields a Message, which update routes to press or mega65_reset. Those check the
 * active target and its settings, then hand the network work to a background thread, so the caller
 * is not held up. The State remembers the one request in flight and whether the machine is paused.
 * The caller has to keep calling poll, which collects the report, updates the paused flag and
 * frees the State for the next action.
 */
#include <studio/build/notice_chords.hpp>
#include <studio/build/machine.hpp>

#include <run/network/mega65_remote.hpp>
#include <run/network/network_plans.hpp>

#include <fmt/format.h>
#include <thread>

namespace studio::build::machine {

namespace {

using c64u_remote::Action;

constexpr std::string_view ultimate_label = "C64 Ultimate";

Notice attention(std::string text) {
    return {std::move(text), Tone::Attention};
}

Effect notice_only(Notice notice) {
    Effect effect;
    effect.notice = std::move(notice);
    return effect;
}

// There are two wordings: without a run target the user is asked for a project that has one, and
// with an unsuitable target the user is told to switch.
Effect needs(const Active& active, std::string_view label, std::string_view what) {
    if (!active.run_target)
        return notice_only(attention(
            fmt::format("Machine ▸ {} needs a project with {} target ({})", label, what, studio_chord("⇧⌘O"))));
    return notice_only(attention(fmt::format("Machine ▸ {} needs {} target — switch to one with Switch Target ({})",
                                             label, what, studio_chord("⇧⌘T"))));
}

Effect busy(const State& state) {
    return notice_only(attention(fmt::format("{} is still busy — {}", state.remote.label, state.remote.waiting)));
}

// Starts the worker and keeps its receiver; the waiting text shows until its report arrives.
Effect launched(State& state, std::function<Report()> work, std::string waiting, std::string label) {
    auto [sender, receiver] = core::channel<Report>();
    try {
        // A worker that fails without a report drops its sender; poll then names the request as ended.
        std::thread([work = std::move(work), sender = std::move(sender)] {
            // An exception that leaves a thread's function ends the whole program, so it is
            // swallowed here. The sender then goes away without having sent anything.
            try {
                sender.send(work());
            } catch (...) {
            }
        }).detach();
    } catch (const std::system_error& error) {
        // The machine is left alone and nothing waits: the next action may start once threads are there again.
        return notice_only({fmt::format("could not start a background task: {}", error.what()), Tone::Failure});
    }
    // The state changes only once the thread exists, so a failed start leaves the previous state
    // as it was. The waiting text is passed unmoved here because the notice below still needs it.
    state.remote = Remote{std::move(receiver), waiting, std::move(label)};
    Effect effect = notice_only(attention(std::move(waiting)));
    effect.started = true;
    return effect;
}

// What a worker needs to contact the device. The password is empty when none is configured.
struct Reached {
    std::string host;
    std::optional<std::string> password;
};

// The device of the active target, or the notice that says why there is none.
std::expected<Reached, Effect> target(const Active& active, Action action) {
    // The checks run from the cheapest to the most specific, and the first failure decides the
    // notice. The target comes first, since the host and password mean nothing for another kind of
    // machine.
    if (active.run_target != "c64-ultimate")
        return std::unexpected(needs(active, c64u_remote::message_label(action), "a C64 Ultimate"));
    auto context = active.context();
    if (!context)
        return std::unexpected(notice_only(context.error()));
    if (const auto& unread = context->setup_unread())
        return std::unexpected(notice_only({*unread, Tone::Failure}));
    auto host = ::run::c64u::host(*context);
    if (!host)
        return std::unexpected(notice_only({host.error().message(), Tone::Failure}));
    // The outer result has already been checked for a failed lookup. An empty inner value means
    // that no host is set, which is shown as a hint and not as a failure.
    if (!*host)
        return std::unexpected(notice_only(attention(std::string(::run::c64u::no_host))));
    auto password = ::run::c64u::password(*context);
    if (!password)
        return std::unexpected(notice_only({password.error().message(), Tone::Failure}));
    return Reached{**host, *password};
}

Effect start(State& state, Action action, Reached reached, const Runners& runners) {
    auto waiting = fmt::format("{} {}…", c64u_remote::verb(action), ultimate_label);
    // The worker is detached and can outlive this call, so the lambda owns its runner, host and
    // password and refers to neither the state nor the caller's objects.
    return launched(
        state,
        [run = runners.ultimate, reached = std::move(reached), action] {
            return run(reached.host, reached.password, action);
        },
        std::move(waiting), std::string(ultimate_label));
}

// Mode 0 asks for C64 mode and any other value for MEGA65 mode. The busy check comes first,
// because starting a second request would replace the receiver of the first.
Effect mega65_reset(State& state, const Active& active, std::uint8_t mode, const Runners& runners) {
    if (state.running())
        return busy(state);
    if (active.run_target != "mega65-etherload")
        return needs(active, mode == 0 ? "Reset → C64 Mode" : "Reset → MEGA65 Mode", "a MEGA65 hardware");
    auto context = active.context();
    if (!context)
        return notice_only(context.error());
    if (const auto& unread = context->setup_unread())
        return notice_only({*unread, Tone::Failure});
    const auto wanted = mode == 0 ? ::run::mega65_remote::Mode::C64 : ::run::mega65_remote::Mode::Mega65;
    // The program and its arguments are worked out before the thread starts, so a setup problem
    // shows at once as a notice and the worker only has to run them.
    auto invocation = ::run::mega65_remote::invocation(*context, wanted);
    if (!invocation)
        return notice_only(attention(invocation.error().message()));
    return launched(
        state,
        [run = runners.mega65, invocation = std::move(*invocation), mode] {
            return run(invocation.first, invocation.second, mode);
        },
        ::run::mega65_remote::in_flight(wanted), "MEGA65");
}

} // namespace

// Runners are passed in as plain functions, so a caller can replace the calls that reach real
// hardware. These are the ones that do reach it.
Runners real_runners() {
    Runners runners;
    runners.ultimate = [](const std::string& host, const std::optional<std::string>& password, Action action) {
        return c64u_remote::report(action, host, c64u_remote::run(host, password, action));
    };
    runners.mega65 = [](const std::string& program, const std::vector<std::string>& args, std::uint8_t mode) {
        const auto wanted = mode == 0 ? ::run::mega65_remote::Mode::C64 : ::run::mega65_remote::Mode::Mega65;
        const auto result = ::run::mega65_remote::report(wanted, ::run::mega65_remote::run(program, args, wanted));
        // The 2 says that this report tells nothing about pausing, so poll leaves the paused flag
        // as it is.
        if (result)
            return Report{*result, Tone::Good, 2};
        return Report{result.error(), Tone::Failure, 2};
    };
    return runners;
}

// Checks for a running request, then for a reachable target, and only then asks about a power off.
// The question can therefore name the host, and it does not appear when there is no device to
// switch off.
Effect press(State& state, const Active& active, Action action, const Runners& runners, bool confirmed) {
    if (state.running())
        return busy(state);
    auto reached = target(active, action);
    if (!reached)
        return std::move(reached.error());
    // An unconfirmed power off starts no work and leaves the state untouched. The request goes out
    // only through a call with confirmed set.
    if (action == Action::PowerOff && !confirmed) {
        Effect effect;
        effect.confirm = Confirmation{
            fmt::format("Power off {} ({})?", ultimate_label, reached->host),
            fmt::format("The {} switches off, and whatever it is running stops. Studio cannot switch it back on — "
                        "that takes the rocker switch on the machine.",
                        ultimate_label),
            "Power Off", Message{Message::Kind::Ultimate, static_cast<std::uint8_t>(Action::PowerOff)}};
        return effect;
    }
    return start(state, action, std::move(*reached), runners);
}

Effect update(State& state, const Active& active, Message message, const Runners& runners) {
    switch (message.kind) {
    case Message::Kind::PauseToggle:
        // The choice follows the last reported state and not the last press, since poll changes
        // the flag only when a report arrives.
        return press(state, active, state.paused ? Action::Resume : Action::Pause, runners);
    case Message::Kind::Reset:
        if (active.run_target == "c64-ultimate")
            return press(state, active, Action::Reset, runners);
        if (active.run_target == "mega65-etherload")
            return mega65_reset(state, active, 1, runners);
        return needs(active, "Reset", "a C64 Ultimate or MEGA65 hardware");
    case Message::Kind::Mega65Reset:
        // Any argument other than 0 becomes 1, so only the two known modes go further.
        return mega65_reset(state, active, message.argument == 0 ? 0 : 1, runners);
    case Message::Kind::Ultimate:
        break;
    }
    // The argument is a bare number, so it is checked against the count before it is cast to an
    // Action. A value equal to the count is already too large, and it is ignored without a notice.
    if (message.argument >= c64u_remote::action_count)
        return {};
    return press(state, active, static_cast<Action>(message.argument), runners);
}

// Returns at once in every case. It gives nothing while no request is pending or its report has
// not come, and exactly one notice when the request ends.
std::optional<Notice> poll(State& state) {
    if (!state.remote.receiver)
        return std::nullopt;
    auto received = state.remote.receiver->try_recv();
    // Empty means the worker is still busy, so the receiver is kept. Any other error means that no
    // report will come.
    if (!received && received.error() == core::RecvError::Empty)
        return std::nullopt;
    // The receiver is dropped before the result is looked at, so a failed request also ends the
    // waiting and is not reported twice.
    state.remote.receiver.reset();
    if (!received)
        return Notice{fmt::format("{}: the request ended without a result", state.remote.label), Tone::Failure};
    // 2 leaves the flag alone, 1 sets it and any other value clears it.
    if (received->paused != 2)
        state.paused = received->paused == 1;
    return Notice{std::move(received->text), received->tone};
}

// Takes the key without its modifiers and ignores case, so "R" and "r" both give Reset. A key name
// longer than one byte gives nothing.
std::optional<Message> chord(std::string_view key) {
    if (key.size() != 1)
        return std::nullopt;
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast to unsigned char first.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(key.front())));
    const auto ultimate = [](Action action) {
        return Message{Message::Kind::Ultimate, static_cast<std::uint8_t>(action)};
    };
    switch (c) {
    case 'r':
        return Message{Message::Kind::Reset, 0};
    case 'b':
        return ultimate(Action::Reboot);
    case 'u':
        return ultimate(Action::MenuButton);
    case 'p':
        return Message{Message::Kind::PauseToggle, 0};
    case 'c':
        return ultimate(Action::CleanStart);
    case 'o':
        return ultimate(Action::PowerOff);
    case '4':
        return Message{Message::Kind::Mega65Reset, 0};
    default:
        return std::nullopt;
    }
}

// Returns the same rows for every target and only enables those that fit, so the menu keeps its
// shape when the target changes. The empty items stand between the groups.
std::vector<MenuItem> menu(const State& state, const std::optional<std::string>& run_target) {
    const bool ultimate = run_target == "c64-ultimate";
    const bool mega65 = run_target == "mega65-etherload";
    const auto item = [](std::string_view label, std::string_view symbols, bool enabled, Message message) {
        return MenuItem{std::string(label), studio_chord(symbols), enabled, message};
    };
    const auto action = [](Action a) { return Message{Message::Kind::Ultimate, static_cast<std::uint8_t>(a)}; };
    // ⌃⌘R resets into MEGA65 mode on a MEGA65 and resets the C64 Ultimate otherwise: it shows on the one row
    // it does now.
    const auto reset = [&](std::string_view label, bool shown, bool enabled, Message message) {
        MenuItem made = item(label, "⌃⌘R", enabled, message);
        if (!shown)
            made.chord.clear();
        return made;
    };
    return {reset("Reset", !mega65, ultimate, action(Action::Reset)),
            item("Reboot", "⌃⌘B", ultimate, action(Action::Reboot)),
            item("Menu Button", "⌃⌘U", ultimate, action(Action::MenuButton)),
            item(state.paused ? "Resume" : "Pause", "⌃⌘P", ultimate, Message{Message::Kind::PauseToggle, 0}),
            item("Clean Start", "⌃⌘C", ultimate, action(Action::CleanStart)),
            MenuItem{},
            item("Power Off…", "⌃⌘O", ultimate, action(Action::PowerOff)),
            MenuItem{},
            reset("Reset → MEGA65 Mode", mega65, mega65, Message{Message::Kind::Mega65Reset, 1}),
            item("Reset → C64 Mode", "⌃⌘4", mega65, Message{Message::Kind::Mega65Reset, 0})};
}

// Unlike the menu, the strip lists only what the active target can do, and it is empty for other
// targets or none.
std::vector<std::pair<std::string, Message>> strip(const State& state, const std::optional<std::string>& run_target) {
    const auto action = [](Action a) { return Message{Message::Kind::Ultimate, static_cast<std::uint8_t>(a)}; };
    if (run_target == "c64-ultimate")
        return {{"Reset", action(Action::Reset)},
                {"Reboot", action(Action::Reboot)},
                {"Menu", action(Action::MenuButton)},
                {state.paused ? "Resume" : "Pause", Message{Message::Kind::PauseToggle, 0}},
                {"Clean Start", action(Action::CleanStart)},
                {"Power Off…", action(Action::PowerOff)}};
    if (run_target == "mega65-etherload")
        return {{"Reset → MEGA65", Message{Message::Kind::Mega65Reset, 1}},
                {"Reset → C64", Message{Message::Kind::Mega65Reset, 0}}};
    return {};
}

} // namespace studio::build::machine
