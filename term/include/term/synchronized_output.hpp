#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Holds back a synchronized update (between ESC [?2026h and ESC [?2026l) until it is complete, so the screen
// never shows half of one; a marker split across chunks is still found. A block that never ends is given
// up after MAX_BLOCK bytes, so output is never held back without bound.
namespace term {

class Terminal;

class SynchronizedOutput {
  public:
    static constexpr std::string_view BEGIN = "\x1b[?2026h";
    static constexpr std::string_view END = "\x1b[?2026l";
    static constexpr std::size_t MAX_BLOCK = 0x100000;

    // Passes what may be shown of the chunk to the terminal; true when anything reached it.
    bool feed(std::string_view chunk, Terminal& terminal);
    // Hands over whatever is held (the shell has gone); true when anything reached the terminal.
    bool flush(Terminal& terminal);

    const std::string& pending() const { return pending_; }
    bool active() const { return active_; }

  private:
    bool outside_block(std::string_view run, Terminal& terminal);

    std::string pending_;
    bool active_ = false;
};

} // namespace term
