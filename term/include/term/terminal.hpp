#pragma once

#include "term/cell.hpp"
#include "term/parser.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The in-memory picture of one terminal: the grid, the scrollback, the cursor, the pen and the modes, and
// the prompt marks, title and working folder the shell reports. It is the parser's handler, so the shell's
// output reaches it through `feed`. Used on the interface thread only.
namespace term {

inline constexpr std::size_t SCROLLBACK_LIMIT = 5000;

enum class Charset : std::uint8_t { Ascii, LineDrawing };

// What DECSC keeps and DECRC brings back.
struct SavedCursor {
    std::uint16_t row = 0, col = 0;
    CellColor fg, bg;
    bool has_bg = false, bold = false, inverse = false, underline = false;
    bool origin_mode = false;
    std::array<Charset, 2> charsets{Charset::Ascii, Charset::Ascii};
    std::uint8_t shift = 0;
};

struct VisibleRow {
    std::uint64_t line = 0;
    const Row* cells = nullptr;
};

class Terminal final : public ParserHandler {
  public:
    Terminal(std::uint16_t cols, std::uint16_t rows);

    // The shell's output, split by the terminal's own parser.
    void feed(std::string_view bytes) { parser_.advance(*this, bytes); }

    // ParserHandler
    void print(char32_t c) override;
    void print_ascii(std::string_view run) override;
    void execute(std::uint8_t byte) override;
    void csi_dispatch(const CsiParams& params, std::span<const std::uint8_t> intermediates, bool overflow,
                      char final_char) override;
    void esc_dispatch(std::span<const std::uint8_t> intermediates, bool overflow, std::uint8_t final_byte) override;
    void osc_dispatch(std::span<const std::string_view> params, bool bell_terminated) override;
    void handle_sgr(const CsiParams& params);

    void scroll_up(std::size_t n);
    void scroll_down(std::size_t n);
    void resize(std::uint16_t cols, std::uint16_t rows);
    void line_feed();

    // The cursor's row and column; a pending wrap shows on the last column.
    std::pair<std::uint16_t, std::uint16_t> cursor() const;
    // Rows by index into the scrollback (oldest first) followed by the grid.
    std::vector<VisibleRow> visible_rows(std::size_t begin, std::size_t end) const;
    std::size_t total_rows() const { return scrollback.size() + grid.size(); }
    std::uint64_t first_grid_line() const { return last_line + 1 - rows; }

    static void repair_row(Row& row);
    static void clear_occupied_cell(Row& row, std::size_t col);

    // The visible screen (the alternate one while `alt_screen`), top row first.
    std::vector<Row> grid;
    std::deque<Row> scrollback;
    std::vector<BlockBoundary> boundaries;
    std::string replies;
    std::optional<std::string> cwd;
    std::optional<std::string> title;
    std::optional<std::int32_t> pending_status;
    std::uint16_t rows = 0, cols = 0;
    std::uint64_t last_line = 0;
    std::size_t scroll_offset = 0;
    float scroll_fraction = 0.0f;
    std::uint16_t cursor_row = 0, cursor_col = 0;
    std::uint64_t prompt_count = 0;
    std::uint16_t scroll_top = 0;
    std::optional<std::uint16_t> scroll_bottom;
    CellColor pen_fg;
    std::optional<CellColor> pen_bg;
    bool pen_bold = false, pen_inverse = false, pen_underline = false;

    bool cursor_visible = true;
    bool at_prompt = false;
    bool alt_screen = false;
    bool mouse_reporting = false;
    bool sgr_mouse = false;
    bool origin_mode = false;
    bool autowrap = true;             // mode 7
    bool insert_mode = false;         // IRM
    bool application_cursor = false;  // mode 1: arrows send ESC O A…D
    bool application_keypad = false;  // DECKPAM
    bool bracketed_paste = false;     // mode 2004
    bool synchronized_output = false; // mode 2026
    bool focus_reporting = false;     // mode 1004

  private:
    std::uint16_t effective_top() const;
    std::uint16_t effective_bottom() const;
    Cell erased_cell() const;
    Row erased_row() const { return Row(cols, erased_cell()); }
    void settle_pending_wrap();
    void advance_cursor(int width);
    void stamp(Cell& cell, char32_t c, int width, bool has_bg, const CellColor& bg) const;
    void print_wide_or_narrow(char32_t c, int width);
    void attach_zero_width(char32_t c);
    void erase_span(Row& row, std::size_t begin, std::size_t end);
    void set_private_mode(std::uint16_t mode, bool on);
    void set_alt_screen(bool on, bool clear_on_enter, bool clear_on_leave);
    void insert_blank_cells(std::size_t n);
    static void repair_edges(Row& row, std::size_t c, std::size_t k);
    void cursor_to(std::uint32_t row_param, std::uint32_t col_param, bool set_col);
    // The steps of csi_dispatch, the screen's ones named after their mnemonics.
    void csi_with_intermediate(const CsiParams& params, std::uint8_t intermediate, char final_char);
    bool csi_without_screen(const CsiParams& params, char final_char);
    void csi_on_screen(const CsiParams& params, char final_char);
    void ed(std::uint16_t p, Row& row, std::size_t c);
    void el(std::uint16_t p, Row& row, std::size_t c);
    void il(std::uint16_t n, std::uint16_t bottom);
    void dl(std::uint16_t n, std::uint16_t bottom);
    void dch(Row& row, std::size_t c, std::uint16_t n);
    void rep(std::uint16_t n);
    void decstbm(std::uint16_t top_param, std::uint16_t bottom_param);
    void save_cursor();
    void restore_cursor();
    void full_reset();
    void soft_reset();
    void next_tab(std::size_t n);
    void previous_tab(std::size_t n);
    void osc_133(std::span<const std::string_view> params);
    void report(std::string_view text) { replies.append(text); }

    Parser parser_;
    std::vector<Row> other_grid_; // the screen not shown: the alternate one while on the main one, and back
    std::vector<bool> tab_stops_;
    std::array<Charset, 2> charsets_{Charset::Ascii, Charset::Ascii};
    std::uint8_t shift_ = 0;               // 0: G0 in use, 1: G1 (SO/SI)
    std::optional<char32_t> last_printed_; // for REP
    std::optional<SavedCursor> saved_main_, saved_alt_;
};

std::optional<std::string> parse_osc7_cwd(std::string_view text);

} // namespace term
