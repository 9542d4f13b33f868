#pragma once

// The colour runs of a display row: syntax colours of tokens, then highlights carved over them
// (search matches, the bracket pair). Positions are display columns of the row's expanded line.

#include <editor/app/editor_app.hpp>
#include <editor/render/line_columns.hpp>

#include <core/theme/theme.hpp>
#include <gui/color.hpp>
#include <text/context/token.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace editor::render {

struct ColorRun {
    std::size_t start = 0;
    std::size_t end = 0;
    gui::Color foreground;
    std::optional<gui::Color> background;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const ColorRun&, const ColorRun&) = default;
};
using ColorRuns = std::vector<ColorRun>;

// The colour and face of a token class.
struct TokenLook {
    gui::Color color;
    bool bold = false;
    bool italic = false;
};
TokenLook token_look(const core::theme::Theme& theme, text::context::TokenKind kind);

// The runs of the tokens over a line's characters [line_start, line_end): `shown` holds the line's
// characters on screen, columns are limited to `expanded_length`.
ColorRuns token_runs(const core::theme::Theme& theme, const std::vector<text::context::Token>& tokens,
                     std::size_t line_start, std::size_t line_end, const LineWindow& shown,
                     std::size_t expanded_length);

// Paints [a, b) over the runs in the given colours; the runs' own faces are kept, uncovered
// columns get the regular face. Sorted by start.
ColorRuns carve_bg_highlight(ColorRuns runs, std::size_t a, std::size_t b, gui::Color foreground,
                             gui::Color background);

using CharSpan = std::pair<std::size_t, std::size_t>;
// The spans (document offsets) that touch the line [line_start, line_end), made line-relative.
std::vector<CharSpan> line_match_spans(const std::vector<CharSpan>& matches, std::size_t line_start,
                                       std::size_t line_end);

// The search matches to tint in the characters [from, to) of a line [line_start, line_end), made
// line-relative: the find bar's matches while it is open with a query, else the last search text (literal,
// case-sensitive). Only the window around the visible characters is searched, so a long line costs what
// is shown. None unless the search highlight is on and the pane shows the focused document.
std::vector<CharSpan> search_match_spans(const app::EditorApp& editor, const app::EditorPane& pane,
                                         std::size_t line_start, std::size_t line_end, std::size_t from,
                                         std::size_t to);

// The bracket at (or before) the caret and its partner, as two one-character spans; empty when
// there is no pair within 20,000 characters.
std::vector<CharSpan> bracket_match_spans(const app::EditorApp& editor, const app::EditorPane& pane);

} // namespace editor::render
