#pragma once

#include "term/git_status.hpp"
#include "term/pty.hpp"
#include "term/synchronized_output.hpp"
#include "term/terminal.hpp"

#include <gui/keyboard.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One terminal as the studio sees it: the user's shell on a pseudo-terminal, the screen its output paints,
// the selection, the scroll position and the git state of the shell's folder. Everything here runs on the
// interface thread and never waits; dropping a session ends its shell.
namespace term {

// A row of the screen model (an absolute line number, stable while the row exists) and a column.
struct GridPoint {
    std::uint64_t line = 0;
    std::uint16_t col = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
    friend auto operator<=>(const GridPoint&, const GridPoint&) = default;
};

struct Selection {
    GridPoint anchor; // where the drag began
    GridPoint head;   // where it is now; either may come first
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
};
struct PixelPoint {
    float x = 0, y = 0;
};

// The rows the view draws for the scroll position, top first, moved up by `shift` pixels.
struct ScrolledRows {
    std::vector<VisibleRow> rows;
    float shift = 0;
    float height = 0;
};

// What one tick's drain did: whether output arrived, and whether more is waiting for the next tick.
struct Drained {
    bool arrived = false;
    bool more = false;
};

class TerminalSession {
  public:
    // Bytes of shell output one drain feeds to the screen at most, so a flood never freezes a frame.
    static constexpr std::size_t DRAIN_BUDGET = 512 * 1024;
    // …and the time one drain may take before it leaves the rest for the next tick, whatever the bytes cost.
    static constexpr std::chrono::milliseconds DRAIN_TIME_BUDGET{8};
    static constexpr float STRIP_HEIGHT = 13;

    // Starts the user's shell (or the one `options.environment` names) at the size and in the folder given.
    // A shell that cannot start leaves one sentence saying so on the screen.
    TerminalSession(std::uint32_t id, std::uint16_t cols, std::uint16_t rows,
                    std::optional<std::string> working_folder = std::nullopt, SpawnOptions options = {});
    // A terminal whose shell is being started elsewhere (Pty::spawn waits on files): what is typed and pasted
    // meanwhile is kept, and reaches the shell in order once `start` hands it over.
    static TerminalSession waiting_for_shell(std::uint32_t id, std::uint16_t cols, std::uint16_t rows);
    // The shell arrives: it gets the terminal's size of now and what was kept for it; one that could not start
    // leaves its sentence on the screen.
    void start(std::expected<std::unique_ptr<Pty>, std::string> shell);
    // The shell is still being started.
    bool starting() const { return starting_; }
    TerminalSession(TerminalSession&&) = default;
    TerminalSession& operator=(TerminalSession&&) = default;

    // Bytes for the shell, unchanged.
    void write(std::string_view bytes);
    // The bytes of one key press: typing also returns the view to the live screen.
    void write_key(std::string_view bytes);
    // A pasted text, bracketed when the program asked for it (see paste_bytes).
    void paste(std::string_view text);
    // The bytes for a key press under the program's current cursor-key mode.
    std::optional<std::string> encode_key(const gui::Key& key, std::string_view text,
                                          const gui::Modifiers& modifiers) const;

    // Feeds waiting output to the screen, at most `budget` bytes and about DRAIN_TIME_BUDGET, and sends the
    // terminal's replies.
    Drained drain_output(std::size_t budget = DRAIN_BUDGET);
    // Takes a finished git query's answer and starts one when the shell moved to another folder.
    void poll_git_status();
    void resize(std::uint16_t cols, std::uint16_t rows);

    // Shift+Home/End/PageUp/PageDown scroll the history outside full-screen programs.
    bool scroll_key(const gui::Key& key, const gui::Modifiers& modifiers);
    bool drag_scroll(float distance, float row_height);
    void wheel_at(std::optional<GridPoint> cell, std::uint8_t steps_per_notch, float distance, float row_height);
    ScrolledRows scrolled_rows(float row_height) const;
    // The rows the view lays out: on the live screen the candidates end at the last row with content or the
    // cursor, then as many as fit are kept from the bottom up (a prompt strip takes STRIP_HEIGHT above its row).
    ScrolledRows laid_out_rows(float row_height) const;
    // Whether a prompt strip is drawn above the row with this line (never on the alternate screen).
    bool begins_block(std::uint64_t line) const;
    std::optional<GridPoint> hit_test(PixelRect grid, PixelPoint point, float cell_width, float row_height) const;
    std::optional<std::string> selected_text() const;

    // The shell closed its side of the terminal (it exited, or could not start); not while it is starting.
    bool shell_ended() const;
    pid_t shell_pid() const { return pty ? pty->pid() : -1; }
    const std::optional<GitInfo>& git() const { return git_.git(); }
    GitStatusTracker& git_tracker() { return git_; }
    const GitStatusTracker& git_tracker() const { return git_; }

    Terminal terminal;
    std::optional<Selection> selection;
    std::unique_ptr<Pty> pty; // none when the shell could not be started
    SynchronizedOutput sync;
    std::uint16_t pty_cols = 0, pty_rows = 0;
    float wheel_remainder = 0;
    std::uint32_t id = 0;
    bool cursor_blink_on = true;
    bool selecting = false;

  private:
    struct Waiting {};
    TerminalSession(Waiting, std::uint32_t id, std::uint16_t cols, std::uint16_t rows);

    GitStatusTracker git_;
    bool starting_ = false;
    std::string kept_input_; // typed and pasted while starting
};

} // namespace term
