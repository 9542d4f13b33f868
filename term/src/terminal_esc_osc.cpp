/*
 * Carries out the terminal's plain escape sequences and its operating system commands (title,
 * working directory, shell prompt marks). esc_dispatch acts on the final byte, while osc_dispatch
 * acts on the first field and passes prompt marks to osc_133. The cursor saving and the resets
 * also serve the CSI code, so both paths change the same pen, modes and saved cursors. Prompt
 * marks depend on order: an exit status is held in pending_status until the next prompt start
 * consumes it.
 */
#include "term/terminal.hpp"

#include <charconv>
#include <core/utf8.hpp>
#include <unicode/uchar.h>

namespace term {
namespace {

bool is_unicode_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string trimmed_unicode(std::string_view text) {
    // Trimming works on code points, as some white space, such as U+3000, takes several bytes in
    // UTF-8.
    std::u32string chars = core::utf8::decode(text);
    std::size_t begin = 0, end = chars.size();
    while (begin < end && is_unicode_space(chars[begin]))
        ++begin;
    while (end > begin && is_unicode_space(chars[end - 1]))
        --end;
    return core::utf8::encode(std::u32string_view(chars).substr(begin, end - begin));
}

std::optional<std::int32_t> parse_status(std::string_view text) {
    // One optional sign: from_chars takes a minus itself, so a plus is dropped only before a digit.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12x" stops before the end and 3000000000 overflows, and
    // both give no status rather than a partial one.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> parse_osc7_cwd(std::string_view text) {
    constexpr std::string_view scheme = "file://";
    if (!text.starts_with(scheme))
        return std::nullopt;
    text.remove_prefix(scheme.size());
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(slash));
}

void Terminal::esc_dispatch(std::span<const std::uint8_t> intermediates, bool, std::uint8_t final_byte) {
    if (!intermediates.empty()) {
        // Character-set designations; DECALN and the like are not for a shell's terminal.
        if (intermediates.size() == 1 && (intermediates[0] == '(' || intermediates[0] == ')')) {
            const std::size_t slot = intermediates[0] == '(' ? 0 : 1;
            if (final_byte == '0')
                charsets_[slot] = Charset::LineDrawing;
            else if (final_byte == 'B')
                charsets_[slot] = Charset::Ascii;
        }
        return;
    }
    switch (final_byte) {
    case 'D':
        line_feed();
        break;
    case 'E':
        line_feed();
        cursor_col = 0;
        break;
    case 'M':
        if (cursor_row > effective_top()) {
            --cursor_row;
            // The row changed, so a wrap pending on the old row must be settled, as csi_dispatch
            // does after its own row moves.
            settle_pending_wrap();
        } else {
            scroll_down(1);
        }
        break;
    case 'H':
        // With no columns, cols - 1u would wrap round to a huge index. The clamp below is for a
        // pending wrap, when cursor_col is one past the last column.
        if (cols > 0)
            tab_stops_[std::min<std::size_t>(cursor_col, cols - 1u)] = true;
        break;
    case '7':
        save_cursor();
        break;
    case '8':
        restore_cursor();
        break;
    case 'c':
        full_reset();
        break;
    case '=':
        application_keypad = true;
        break;
    case '>':
        application_keypad = false;
        break;
    default:
        break;
    }
}

// Each screen has its own slot, so a save made on the alternate screen leaves the main screen's
// saved cursor alone.
void Terminal::save_cursor() {
    SavedCursor saved;
    saved.row = cursor_row;
    saved.col = std::min<std::uint16_t>(cursor_col, cols > 0 ? cols - 1 : 0); // a pending wrap is not kept
    saved.fg = pen_fg;
    saved.has_bg = pen_bg.has_value();
    saved.bg = pen_bg.value_or(CellColor{});
    saved.bold = pen_bold;
    saved.inverse = pen_inverse;
    saved.underline = pen_underline;
    saved.origin_mode = origin_mode;
    saved.charsets = charsets_;
    saved.shift = shift_;
    (alt_screen ? saved_alt_ : saved_main_) = saved;
}

void Terminal::restore_cursor() {
    // With nothing saved, the defaults of SavedCursor are restored. The position is clamped
    // because the screen may have shrunk since the save.
    const SavedCursor saved = (alt_screen ? saved_alt_ : saved_main_).value_or(SavedCursor{});
    cursor_row = std::min<std::uint16_t>(saved.row, rows > 0 ? rows - 1 : 0);
    cursor_col = std::min<std::uint16_t>(saved.col, cols);
    pen_fg = saved.fg;
    pen_bg = saved.has_bg ? std::optional(saved.bg) : std::nullopt;
    pen_bold = saved.bold;
    pen_inverse = saved.inverse;
    pen_underline = saved.underline;
    origin_mode = saved.origin_mode;
    charsets_ = saved.charsets;
    shift_ = saved.shift;
}

// Resets modes, pen, margins, character sets and both saved cursors, but leaves the cells, the
// cursor position, the tab stops and the mouse modes to full_reset.
void Terminal::soft_reset() {
    cursor_visible = true;
    insert_mode = origin_mode = application_cursor = application_keypad = false;
    autowrap = true;
    scroll_top = 0;
    scroll_bottom.reset();
    pen_fg = CellColor{};
    pen_bg.reset();
    pen_bold = pen_inverse = pen_underline = false;
    charsets_ = {Charset::Ascii, Charset::Ascii};
    shift_ = 0;
    saved_main_.reset();
    saved_alt_.reset();
}

void Terminal::full_reset() {
    soft_reset();
    if (alt_screen)
        set_alt_screen(false, false, false);
    // The main screen must be back in grid by now, since leaving the alternate one swaps the two.
    // Both are blanked with default cells, so no pen colour is carried over.
    for (auto* g : {&grid, &other_grid_})
        for (auto& r : *g)
            r.assign(cols, Cell{});
    cursor_row = cursor_col = 0;
    mouse_reporting = sgr_mouse = bracketed_paste = synchronized_output = focus_reporting = false;
    scroll_offset = 0;
    scroll_fraction = 0.0f;
    // Default stops are at columns 0, 8, 16 and so on.
    for (std::size_t i = 0; i < tab_stops_.size(); ++i)
        tab_stops_[i] = i % 8 == 0;
    last_printed_.reset();
}

void Terminal::osc_dispatch(std::span<const std::string_view> params, bool) {
    if (params.empty())
        return;
    const std::string_view kind = params[0];
    if (kind == "0" || kind == "2") {
        std::string joined;
        bool first = true;
        for (std::size_t i = 1; i < params.size(); ++i) {
            // An invalid piece is skipped together with its separator, so the rest of the title
            // survives.
            if (!core::utf8::is_valid(params[i]))
                continue;
            if (!first)
                joined += ';';
            joined += params[i];
            first = false;
        }
        std::string text = trimmed_unicode(joined);
        if (text.empty())
            title.reset();
        else
            title = std::move(text);
    } else if (kind == "7" && params.size() >= 2) {
        // A folder name may hold semicolons, which split the string: put them back.
        std::string joined(params[1]);
        for (std::size_t i = 2; i < params.size(); ++i) {
            joined += ';';
            joined += params[i];
        }
        // Checked only after joining; a path that isn't valid UTF-8 leaves the previous cwd in
        // place.
        if (!core::utf8::is_valid(joined))
            return;
        if (auto folder = parse_osc7_cwd(joined))
            cwd = std::move(folder);
    } else if (kind == "133") {
        osc_133(params);
    }
}

void Terminal::osc_133(std::span<const std::string_view> params) {
    if (params.size() < 2 || params[1].size() != 1)
        return;
    switch (params[1][0]) {
    case 'A': {
        at_prompt = true;
        ++prompt_count;
        const auto status = pending_status;
        pending_status.reset();
        // Without a finished command's status, only the very first prompt gets a boundary; a
        // prompt merely drawn again adds none.
        if (!status && !boundaries.empty())
            return;
        const std::uint64_t line = first_grid_line() + cursor_row;
        if (!boundaries.empty() && boundaries.back().line == line)
            return;
        boundaries.push_back({status, line});
        break;
    }
    case 'C':
        at_prompt = false;
        break;
    case 'D':
        // Cleared first, so that a mark with a missing or unreadable status doesn't leave an older
        // command's status for the next prompt.
        pending_status.reset();
        if (params.size() >= 3 && core::utf8::is_valid(params[2]))
            pending_status = parse_status(params[2]);
        break;
    default:
        break;
    }
}

} // namespace term
