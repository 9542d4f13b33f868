#pragma once

// The studio's terminals: the sessions in the order they were opened, the shown one, and the number the
// next one gets. Numbers are never reused, also after closes and renames.

#include <term/session.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio::app {

// One terminal of the list: its shell session, the name the list shows and the folder it started in.
struct ManagedSession {
    term::TerminalSession session;
    std::string name;
    std::optional<std::string> working_folder;
};

struct TerminalRename {
    std::size_t index = 0;
    std::string text;
};

class TerminalManager {
  public:
    void open(std::uint16_t columns, std::uint16_t rows, std::optional<std::string> working_folder);
    bool close(std::size_t index);
    bool rename(std::size_t index, std::string_view text);

    const std::vector<ManagedSession>& sessions() const { return sessions_; }
    std::vector<ManagedSession>& sessions() { return sessions_; }
    std::optional<std::size_t> active() const { return active_; }
    // The shown terminal's session, when there is one.
    term::TerminalSession* active_session();
    const term::TerminalSession* active_session() const;
    bool select(std::size_t index);
    std::uint32_t next_number() const { return next_number_; }
    // Only tests need to start elsewhere than 1.
    void set_next_number(std::uint32_t next) { next_number_ = next; }
    // How new shells start (which shell, its environment); tests choose them, the studio keeps the user's.
    void set_spawn_options(term::SpawnOptions options) { spawn_options_ = std::move(options); }

  private:
    std::optional<std::size_t> active_;
    std::vector<ManagedSession> sessions_;
    std::uint32_t next_number_ = 1;
    term::SpawnOptions spawn_options_;
};

} // namespace studio::app
