/*
 * Runs one shell session as a gui application. The subscription turns a timer and key presses into
 * messages, update applies them to the session, and view draws the session from the state. Two
 * messages come by other ways: Committed from the view's text callback, Pasted from a clipboard
 * read that update asked for. States should come from make_state, since update and view
 * dereference the session without a check.
 */
#pragma once

// A window with one terminal session, for tests until the studio's workbench hosts terminals: the tick
// drains the session, keys go through the session's encoding, Ctrl+Shift+C and V copy and paste.

#include "term/keys.hpp"
#include "term/session.hpp"
#include "term/surface.hpp"

#include <core/theme/measure_cell.hpp>
#include <core/theme/theme.hpp>

#include <gui/gui.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace term::host {

struct Tick {};
struct KeyDown {
    gui::keyboard::KeyPressed press;
};
struct Committed {
    std::string text;
};
struct Pasted {
    std::optional<std::string> text;
};
using Message = std::variant<Tick, KeyDown, Committed, Pasted>;

struct State {
    // Shared, so a copy of the state drives the same session and shell.
    std::shared_ptr<TerminalSession> session;
    core::theme::Theme theme = core::theme::Theme::neon_retro();
    float font_size = 15;
    // Placeholder width and height until make_state measures the font.
    std::pair<float, float> cell{9, 18};
    bool focused = true;
    // Called after a tick that brought output, with the session (the window test prints the screen).
    std::function<void(const TerminalSession&)> on_output;
};

// The result points at the state's own theme, so it must not outlive that state.
inline surface::GridMetrics metrics_of(const State& state) {
    return {&state.theme, state.font_size, state.cell.first, state.cell.second};
}

inline State make_state(std::uint16_t cols, std::uint16_t rows, SpawnOptions options = {}, float font_size = 15) {
    State state;
    state.font_size = font_size;
    // Measured at the same size that metrics_of hands to the view; changing font_size later needs
    // a new measurement, or text and grid disagree.
    state.cell = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), font_size);
    state.session = std::make_shared<TerminalSession>(1, cols, rows, std::nullopt, std::move(options));
    return state;
}

inline gui::Task<Message> update(State& state, Message message) {
    TerminalSession& session = *state.session;
    if (std::holds_alternative<Tick>(message)) {
        const Drained drained = session.drain_output();
        session.poll_git_status();
        if (drained.arrived && state.on_output)
            state.on_output(session);
        // The timer fires about 60 times a second, so a tick without output answers unchanged()
        // rather than none().
        return drained.arrived ? gui::Task<Message>::none() : gui::Task<Message>::unchanged();
    }
    // The order decides who gets a key: copy, paste, scrolling, then the shell. Each earlier taker
    // returns, so its key is not sent on.
    if (auto* key = std::get_if<KeyDown>(&message)) {
        const auto& press = key->press;
        if (is_copy_chord(press)) {
            // Without a selection the chord is still consumed and nothing reaches the shell.
            if (auto text = session.selected_text())
                return gui::clipboard_write(*text);
            return gui::Task<Message>::unchanged();
        }
        if (is_paste_chord(press))
            return gui::clipboard_read(
                [](std::optional<std::string> text) { return Message(Pasted{std::move(text)}); });
        if (session.scroll_key(press.key, press.modifiers))
            return gui::Task<Message>::none();
        // Some presses encode to nothing, and then nothing is written.
        if (auto bytes = session.encode_key(press.key, press.text, press.modifiers))
            session.write_key(*bytes);
        return gui::Task<Message>::none();
    }
    if (auto* committed = std::get_if<Committed>(&message)) {
        session.write_key(committed->text);
        return gui::Task<Message>::none();
    }
    // A clipboard without text sends nothing. Pasted text goes through paste() instead of
    // write_key(), which keeps it apart from typed input.
    if (auto* pasted = std::get_if<Pasted>(&message); pasted && pasted->text)
        session.paste(*pasted->text);
    return gui::Task<Message>::none();
}

inline gui::Element<Message> view(const State& state) {
    return term::view<Message>(*state.session, metrics_of(state), state.focused, state.focused,
                               [](std::string text) { return Message(Committed{std::move(text)}); });
}

inline gui::Subscription<Message> subscription(const State&) {
    return gui::Subscription<Message>::batch({
        gui::every(std::chrono::milliseconds(16), [](gui::Clock::time_point) { return Message(Tick{}); }),
        gui::on_key_press(
            [](const gui::keyboard::KeyPressed& press) -> std::optional<Message> { return KeyDown{press}; }),
    });
}

inline gui::Application<State, Message> application() {
    gui::Application<State, Message> app;
    app.update = update;
    app.view = view;
    app.subscription = subscription;
    return app;
}

} // namespace term::host
