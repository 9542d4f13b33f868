/*
 * Collects the text between the two ends of a selection, going line by line over history and grid
 * alike. Lines are absolute numbers, which row_of_line maps to a stored row. Rows joined by an
 * automatic wrap come out as one line of text, and other rows end in a newline except the last.
 */
#include "term/session.hpp"

#include <algorithm>

namespace term {
namespace {

// The row of an absolute line, or none when it has left the scrollback or lies past the grid.
const Row* row_of_line(const Terminal& t, std::uint64_t line) {
    // The number of the oldest line still kept; subtracting it turns a line into the index
    // visible_rows expects. The pointer returned leads into the terminal's own storage, so it must
    // not outlive a change there.
    const std::uint64_t first = t.first_grid_line() - t.scrollback.size();
    if (line < first || line > t.last_line)
        return nullptr;
    const auto rows =
        t.visible_rows(static_cast<std::size_t>(line - first), static_cast<std::size_t>(line - first + 1));
    return rows.empty() ? nullptr : rows.front().cells;
}

void trim_trailing_space(std::string& text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
}

} // namespace

std::optional<std::string> TerminalSession::selected_text() const {
    if (!selection)
        return std::nullopt;
    // The head may lie before the anchor when the user selects backwards.
    const GridPoint start = std::min(selection->anchor, selection->head);
    const GridPoint end = std::max(selection->anchor, selection->head);
    std::string out;
    for (std::uint64_t line = start.line; line <= end.line; ++line) {
        const Row* row = row_of_line(terminal, line);
        // One lost row voids the whole selection rather than giving part of its text.
        if (!row)
            return std::nullopt;
        const bool is_end = line == end.line;
        const bool continues = !is_end && !row->empty() && row->back().wrapped;
        std::string text;
        if (!row->empty()) {
            std::size_t from = 0;
            if (line == start.line) {
                from = start.col;
                // A start on the right half of a wide character steps back to include that
                // character.
                if (from < row->size() && from > 0 && (*row)[from].kind == CellKind::Spacer)
                    --from;
            }
            std::size_t to = row->size(); // exclusive
            if (is_end)
                to = std::min<std::size_t>(row->size(), static_cast<std::size_t>(end.col) + 1);
            if (continues) {
                // A wrapped row goes on in the next: keep its spaces, leave out only cells with no character.
                while (to > from && (*row)[to - 1].kind != CellKind::Char)
                    --to;
            }
            for (std::size_t c = from; c < to; ++c)
                (*row)[c].append_text(text);
        }
        if (continues) {
            out += text;
            continue;
        }
        // Padding after the text is dropped only where the line really ends.
        trim_trailing_space(text);
        out += text;
        if (!is_end)
            out += '\n';
    }
    return out;
}

} // namespace term
