#pragma once

#include "term/cell.hpp"
#include "term/session.hpp"

#include <core/theme/theme.hpp>

#include <gui/gui.hpp>
#include <ui/wrappers.hpp>

#include <optional>
#include <string>
#include <vector>

// The terminal drawn with the toolkit's cell grid: rows of styled runs, the cursor as a block, the
// selection, a thin strip with the exit status above every prompt, and a dimming layer when unfocused.
// Rebuilt from the session on every frame; it never changes the session.
namespace term::surface {

struct GridMetrics {
    const core::theme::Theme* theme = nullptr;
    float font_size = 13;
    float cell_width = 8;
    float row_height = 16;
};

// A colour of the screen model in the theme's palette (256 and above: the theme's foreground).
gui::Color resolve(const CellColor& color, const core::theme::Theme& theme);

// A row as runs of one style each: wide characters and combining sequences in runs of their own, trailing
// blank cells left out.
std::vector<gui::GridRun> row_runs(const Row& cells, const core::theme::Theme& theme);

// "√" for status 0, "× {status}" for another, none without a status.
std::optional<std::string> boundary_marker(std::optional<std::int32_t> status);

// Where the caret is drawn in the terminal's area, when its row is.
struct Drawn {
    gui::WidgetPtr widget;
    std::optional<QRectF> caret;
};

Drawn draw(const TerminalSession& session, const GridMetrics& metrics, bool focused);

// The cell the cursor takes in the terminal's area, in either phase of its blink; none while the view is
// scrolled back, the program hides the cursor, or its row is not laid out.
std::optional<QRectF> cursor_cell(const TerminalSession& session, const GridMetrics& metrics);

} // namespace term::surface

namespace term {

// The terminal's element for a host: `on_commit` turns text the input method commits into the host's message.
template <class Message, class F>
gui::Element<Message> view(const TerminalSession& session, const surface::GridMetrics& metrics, bool focused,
                           bool report_caret, F on_commit) {
    surface::Drawn drawn = surface::draw(session, metrics, focused);
    std::optional<QRectF> caret;
    if (report_caret) {
        // The cursor's cell in both phases of its blink, so the input method's window stays put.
        if (!drawn.caret)
            drawn.caret = surface::cursor_cell(session, metrics);
        caret = drawn.caret.value_or(QRectF(0, metrics.row_height * std::max(0, static_cast<int>(session.pty_rows) - 1),
                                            metrics.cell_width, metrics.row_height));
    }
    return ui::ime_anchor<Message>(gui::Element<Message>(drawn.widget), std::move(on_commit), caret,
                                   gui::InputPurpose::Terminal, metrics.font_size);
}

} // namespace term
