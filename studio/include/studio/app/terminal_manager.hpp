#pragma once

// The studio's terminals: the sessions in the order they were opened, the shown one, and the number the
// next one gets. Numbers are never reused, also after closes and renames.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio::app {

// What a terminal was opened with; the shell session joins it once the terminal library provides one.
struct TerminalSession {
    std::uint32_t id = 0;
    std::uint16_t columns = 80;
    std::uint16_t rows = 12;
    std::optional<std::string> working_folder;
};

struct ManagedSession {
    TerminalSession session;
    std::string name;
};

class TerminalManager {
  public:
    void open(std::uint16_t columns, std::uint16_t rows, std::optional<std::string> working_folder);
    bool close(std::size_t index);
    bool rename(std::size_t index, std::string_view text);

    const std::vector<ManagedSession>& sessions() const { return sessions_; }
    std::optional<std::size_t> active() const { return active_; }
    bool select(std::size_t index);
    std::uint32_t next_number() const { return next_number_; }
    // Only tests need to start elsewhere than 1.
    void set_next_number(std::uint32_t next) { next_number_ = next; }

  private:
    std::optional<std::size_t> active_;
    std::vector<ManagedSession> sessions_;
    std::uint32_t next_number_ = 1;
};

} // namespace studio::app
