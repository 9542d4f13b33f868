#pragma once

#include "term/char_width.hpp"
#include "term/terminal.hpp"
#include "vterm_reference.hpp"

#include <core/utf8.hpp>
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

// The model's screen and libvterm's as comparable text, column by column, and their first difference.
namespace term::testing {

inline std::string color_text(const CellColor& c) {
    switch (c.kind) {
    case CellColor::Kind::Default:
        return "default";
    case CellColor::Kind::Indexed:
        return fmt::format("#{}", c.index);
    case CellColor::Kind::Rgb:
        return fmt::format("rgb({},{},{})", c.r, c.g, c.b);
    }
    return {};
}

inline std::string vterm_color_text(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return "default";
    if (VTERM_COLOR_IS_INDEXED(&c))
        return fmt::format("#{}", c.indexed.idx);
    return fmt::format("rgb({},{},{})", c.rgb.red, c.rgb.green, c.rgb.blue);
}

inline std::string attributes(const std::string& fg, const std::string& bg, bool bold, bool underline, bool inverse) {
    return fmt::format(" fg={} bg={}{}{}{}", fg, bg, bold ? " bold" : "", underline ? " ul" : "",
                       inverse ? " rev" : "");
}

// One row as one entry a column: "text/width attributes", "_ bg=…" for a blank, "+" for the right half of a
// wide character.
inline std::vector<std::string> our_row(const Row& row) {
    std::vector<std::string> out;
    for (const Cell& c : row) {
        const std::string bg = c.has_bg ? color_text(c.bg) : "default";
        if (c.kind == CellKind::Spacer) {
            out.push_back("+");
        } else if (c.kind == CellKind::Empty) {
            out.push_back(fmt::format("_ bg={}", bg));
        } else {
            std::string text;
            c.append_text(text);
            out.push_back(fmt::format("{}/{}{}", text, c.width,
                                      attributes(color_text(c.fg), bg, c.bold, c.underline, c.inverse)));
        }
    }
    return out;
}

// libvterm leaves broken halves where a wide character was partly overwritten, inserted into or erased (a
// narrow character reported two columns wide, an orphaned right half, a wide one reported one column wide);
// the model blanks the whole wide character there. Those columns read "~" and match a blank.
inline std::vector<std::string> vterm_row(const std::vector<VTermScreenCell>& row) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const VTermScreenCell& c = row[i];
        const std::string bg = vterm_color_text(c.bg, false);
        if (c.chars[0] == 0) {
            out.push_back(fmt::format("_ bg={}", bg));
            continue;
        }
        if (c.chars[0] == 0xFFFFFFFFu) {
            out.push_back(i > 0 && out.back() != "~" && out.back().find("/2 ") != std::string::npos ? "+" : "~");
            continue;
        }
        std::string text;
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k]; ++k)
            core::utf8::append(text, c.chars[k]);
        const std::string attrs =
            attributes(vterm_color_text(c.fg, true), bg, c.attrs.bold, c.attrs.underline, c.attrs.reverse);
        if (c.width == 2 && char_width(c.chars[0]) == 1) {
            out.push_back(fmt::format("{}/1{}", text, attrs));
            out.push_back("~");
            ++i;
        } else if (c.width != char_width(c.chars[0])) {
            out.push_back("~");
        } else {
            out.push_back(fmt::format("{}/{}{}", text, static_cast<int>(c.width), attrs));
        }
    }
    return out;
}

inline bool cells_agree(const std::string& ours, const std::string& vterm) {
    if (ours == vterm)
        return true;
    const bool ours_blank = ours.starts_with("_ ");
    return ours_blank && (vterm == "~" || vterm == "+" || vterm.find("/2 ") != std::string::npos);
}

inline std::vector<VTermScreenCell> vterm_screen_row(const VtermReference& ref, int row, int cols) {
    std::vector<VTermScreenCell> cells;
    for (int col = 0; col < cols; ++col)
        cells.push_back(ref.cell(row, col));
    return cells;
}

inline std::string row_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size())
        return fmt::format("{} columns, libvterm {}", a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!cells_agree(a[i], b[i]))
            return fmt::format("cell {}: ours {} libvterm {}", i, a[i], b[i]);
    return {};
}

// The first difference between the two screens, or an empty text.
inline std::string first_difference(const Terminal& ours, const VtermReference& ref) {
    for (int r = 0; r < ours.rows; ++r) {
        const auto difference = row_difference(our_row(ours.grid[r]), vterm_row(vterm_screen_row(ref, r, ours.cols)));
        if (!difference.empty())
            return fmt::format("row {} {}", r, difference);
    }
    const auto pos = ref.cursor();
    const auto [row, col] = ours.cursor();
    // At a pending wrap after a wide character libvterm shows the cursor on the wide character's first
    // column, the model on the last column.
    const bool pending_wrap = ours.cursor_col >= ours.cols;
    if (pos.row != row || (pos.col != col && !pending_wrap))
        return fmt::format("cursor ours {},{} libvterm {},{}", row, col, pos.row, pos.col);
    if (ours.scrollback.size() != ref.scrollback.size())
        return fmt::format("scrollback ours {} libvterm {}", ours.scrollback.size(), ref.scrollback.size());
    return {};
}

inline std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char ch : bytes)
        out += ch == 0x1b  ? std::string("\\e")
               : ch < 0x20 ? fmt::format("\\x{:02x}", ch)
                           : std::string(1, static_cast<char>(ch));
    return out;
}

} // namespace term::testing
