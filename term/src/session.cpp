/*
 * Joins a shell to a terminal: input goes to the Pty, its output passes through sync into the
 * terminal, and the terminal's replies go back to the shell. Until start() is called the session
 * keeps input and notes size changes, so it can be shown before there is a shell. After a failed
 * start pty stays null, the error stands in the terminal and further input is dropped.
 */
#include "term/session.hpp"

#include "term/keys.hpp"

namespace term {

TerminalSession::TerminalSession(std::uint32_t session_id, std::uint16_t cols, std::uint16_t rows,
                                 std::optional<std::string> working_folder, SpawnOptions options)
    : TerminalSession(Waiting{}, session_id, cols, rows) {
    options.working_folder = std::move(working_folder);
    start(Pty::spawn(cols, rows, options));
}

TerminalSession::TerminalSession(Waiting, std::uint32_t session_id, std::uint16_t cols, std::uint16_t rows)
    : terminal(cols, rows), pty_cols(cols), pty_rows(rows), id(session_id), starting_(true) {}

TerminalSession TerminalSession::waiting_for_shell(std::uint32_t session_id, std::uint16_t cols, std::uint16_t rows) {
    return TerminalSession(Waiting{}, session_id, cols, rows);
}

void TerminalSession::start(std::expected<std::unique_ptr<Pty>, std::string> shell) {
    // Only the first call counts. A shell passed to a later one is destroyed with the argument,
    // and its destructor hangs it up.
    if (!starting_)
        return;
    starting_ = false;
    std::string kept = std::exchange(kept_input_, {});
    if (!shell || !*shell) {
        terminal.feed((shell ? std::string("The shell could not be started.") : shell.error()) + "\r\n");
        return;
    }
    pty = std::move(*shell);
    // The terminal may have been resized while the shell started at the size it had then.
    pty->resize(pty_cols, pty_rows);
    if (!kept.empty())
        pty->write(kept);
}

void TerminalSession::write(std::string_view bytes) {
    if (starting_) {
        // As much as the shell's own input queue would hold; past it, as there, input is dropped.
        if (kept_input_.size() + bytes.size() <= Pty::INPUT_QUEUE_BYTES)
            kept_input_.append(bytes);
        return;
    }
    if (pty)
        pty->write(bytes);
}

void TerminalSession::write_key(std::string_view bytes) {
    write(bytes);
    cursor_blink_on = true;
    terminal.scroll_offset = 0;
    terminal.scroll_fraction = 0;
}

// While the shell is starting, write() keeps a paste whole or drops it whole, so its closing
// bracket is never cut off.
void TerminalSession::paste(std::string_view text) {
    write(paste_bytes(text, terminal.bracketed_paste));
}

std::optional<std::string> TerminalSession::encode_key(const gui::Key& key, std::string_view text,
                                                       const gui::Modifiers& modifiers) const {
    return term::encode_key(key, text, modifiers, terminal.application_cursor);
}

Drained TerminalSession::drain_output(std::size_t budget) {
    Drained result;
    if (!pty)
        return result;
    ChunkQueue& output = pty->output();
    bool reached = false;
    std::size_t taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + DRAIN_TIME_BUDGET;
    // With a budget above zero, one waiting chunk is taken even past the deadline, so every call
    // gets on. The budget is tested before a chunk is taken and can be overrun by part of one:
    // chunks of 4096 against a budget of 10000 stop at 12288.
    while (taken < budget && (taken == 0 || std::chrono::steady_clock::now() < deadline)) {
        auto chunk = output.try_pop();
        if (!chunk)
            break;
        result.arrived = true;
        taken += chunk->size();
        // feed() has to stand left of the ||. The other way round, chunks after the first that
        // returned true would be popped and never fed.
        reached = sync.feed(*chunk, terminal) || reached;
    }
    if (output.ended())
        reached = sync.flush(terminal) || reached;
    else
        result.more = output.size() > 0;
    // Replies are gathered over all chunks of this call and sent once; left uncleared, they would
    // be sent again by the next call.
    if (!terminal.replies.empty()) {
        pty->write(terminal.replies);
        terminal.replies.clear();
    }
    if (reached)
        cursor_blink_on = true;
    output.note_drained();
    return result;
}

void TerminalSession::poll_git_status() {
    git_.poll(terminal.cwd);
}

void TerminalSession::resize(std::uint16_t cols, std::uint16_t rows) {
    // Noted even without a shell, as start() gives this size to the Pty when it arrives.
    pty_cols = cols;
    pty_rows = rows;
    terminal.resize(cols, rows);
    // The kernel tells the shell's foreground group; no signal goes to a pid that may already be reaped.
    if (pty)
        pty->resize(cols, rows);
}

bool TerminalSession::shell_ended() const {
    // pty is null during the start too, so without this test a waiting session would count as
    // ended. After a failed start it does.
    if (starting_)
        return false;
    return !pty || pty->output().ended();
}

} // namespace term
