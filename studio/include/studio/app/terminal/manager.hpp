#pragma once

// The studio's terminals: the sessions in the order they were opened, the shown one, and the number the
// next one gets. Numbers are never reused, also after closes and renames.

#include <term/session.hpp>

#include <cstdint>
#include <memory>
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

// What a new terminal's shell needs to start: its terminal's number, size and how it starts.
struct ShellStart {
    std::uint32_t number = 0;
    std::uint16_t columns = 0, rows = 0;
    term::SpawnOptions options;
};

struct TerminalRename {
    std::size_t index = 0;
    std::string text;
};

class TerminalManager {
  public:
    // Opens a terminal that shows at once and waits for its shell: `start_shell` starts it (it waits on files and
    // starts a process, so it runs in a job) and `shell_started` hands it over. What is typed meanwhile is kept.
    [[nodiscard]] ShellStart open(std::uint16_t columns, std::uint16_t rows, std::optional<std::string> working_folder);
    static std::shared_ptr<term::StartedShell> start_shell(const ShellStart& start);
    // The shell joins its terminal; one whose terminal was closed meanwhile is hung up as it is dropped.
    void shell_started(std::uint32_t number, term::StartedShell& shell);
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
