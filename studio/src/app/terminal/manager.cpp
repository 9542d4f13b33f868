/*
 * Keeps the list of terminals, which of them is active, and their names. A terminal enters the
 * list before its shell exists: open() returns a ShellStart, start_shell() spawns from it without
 * touching the manager, and shell_started() joins the result to the waiting entry by number.
 * Indexes shift when a terminal is closed, while numbers stay with their terminal.
 */
#include <studio/app/terminal/manager.hpp>

#include <core/fatal.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace studio::app {

namespace {

// Unicode white space as the rename trims it, in UTF-8.
constexpr std::string_view unicode_spaces[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// Passes repeat until one removes nothing, because different spaces can be mixed: in " \tx" the
// tab is tried before the space, so it only goes in the second pass. The result is a view into the
// caller's text.
std::string_view trim_unicode_space(std::string_view text) {
    bool trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        for (auto space : unicode_spaces) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

} // namespace

ShellStart TerminalManager::open(std::uint16_t columns, std::uint16_t rows, std::optional<std::string> working_folder) {
    if (next_number_ == std::numeric_limits<std::uint32_t>::max())
        core::fatal("terminal session identifier space exhausted");
    // Numbers only go up, so a late shell cannot be matched to a newer terminal.
    const std::uint32_t number = next_number_++;
    ShellStart start{number, columns, rows, spawn_options_};
    // Copied before the move into the session entry below.
    start.options.working_folder = working_folder;
    sessions_.push_back({term::TerminalSession::waiting_for_shell(number, columns, rows),
                         fmt::format("Terminal {}", number), std::move(working_folder)});
    active_ = sessions_.size() - 1;
    return start;
}

std::shared_ptr<term::StartedShell> TerminalManager::start_shell(const ShellStart& start) {
    return std::make_shared<term::StartedShell>(term::Pty::spawn(start.columns, start.rows, start.options));
}

// Looks up by number, since other terminals may have been closed while the shell was starting. A
// failed spawn is handed to the session too, as the error held in pty.
void TerminalManager::shell_started(std::uint32_t number, term::StartedShell& shell) {
    auto waiting = std::ranges::find_if(sessions_, [&](const ManagedSession& managed) {
        return managed.session.id == number && managed.session.starting();
    });
    if (waiting != sessions_.end())
        waiting->session.start(std::move(shell.pty));
    else if (shell.pty)
        shell.pty->reset(); // now, not whenever the last copy of the message goes
}

bool TerminalManager::close(std::size_t index) {
    if (index >= sessions_.size())
        return false;
    sessions_.erase(sessions_.begin() + static_cast<std::ptrdiff_t>(index));
    if (sessions_.empty()) {
        active_.reset();
        return true;
    }
    // Keeps the same terminal active where it can. With three terminals and 2 active, closing 0
    // makes 1 active, which is the same terminal. Closing 1 while it is active leaves 1, now the
    // next terminal; closing 2 while it is active falls back to 1.
    const std::size_t a = active_.value_or(0);
    const std::size_t m = sessions_.size();
    if (index < a)
        active_ = a - 1;
    else if (a < m)
        active_ = a;
    else
        active_ = m - 1;
    return true;
}

bool TerminalManager::rename(std::size_t index, std::string_view text) {
    auto trimmed = trim_unicode_space(text);
    // A blank name is refused and the old one stays.
    if (trimmed.empty() || index >= sessions_.size())
        return false;
    sessions_[index].name = std::string(trimmed);
    return true;
}

// The pointer leads into the list, so it must not be kept across open() or close().
term::TerminalSession* TerminalManager::active_session() {
    if (!active_ || *active_ >= sessions_.size())
        return nullptr;
    return &sessions_[*active_].session;
}

const term::TerminalSession* TerminalManager::active_session() const {
    if (!active_ || *active_ >= sessions_.size())
        return nullptr;
    return &sessions_[*active_].session;
}

bool TerminalManager::select(std::size_t index) {
    if (index >= sessions_.size())
        return false;
    active_ = index;
    return true;
}

} // namespace studio::app
