/*
 * Turns the text of a row's runs into cells with a column, a run index and a character index, so
 * each cell can be placed and traced back. decode_row walks the runs and passes a cluster run
 * whole to add_cluster, and other text one code point at a time to add_single. Both use
 * visible_form to decide whether a code may be drawn as itself, then append one cell. Text of
 * several code points goes into the row's cluster list, and the cell keeps its index plus one.
 */
#include "grid_cells.hpp"

#include <QChar>

#include <algorithm>

namespace gui::grid_detail {

constexpr char32_t dotted_circle = 0x25CC;

bool is_invisible_format(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// A result equal to the argument means the code may be drawn as it is. add_single and add_cluster
// rely on that comparison to detect placeholders.
char32_t visible_form(char32_t code) {
    if (code >= 0x20 && code < 0x7F)
        return code;
    if (code < 0x20)
        return 0x2400 + code; // the control pictures ␀ … ␟
    if (code == 0x7F)
        return 0x2421; // ␡
    if (code >= 0x80 && code < 0xA0)
        return hollow_box;
    if (code == replacement)
        return replacement;
    if (is_invisible_format(code))
        return hollow_box;
    return code;
}

bool is_combining_mark(char32_t code) {
    if (code < 0x300)
        return false;
    const auto category = QChar::category(code);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

// Needs at < text.size(), since the lead byte is read unchecked. Every path advances at by at
// least one, so loops over a text end.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong forms, and bytes above F4 only codes past 0x10FFFF. They
    // fall to the last branch along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return replacement;
    }
    if (at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return replacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            // Only the lead is consumed, so the byte that broke the sequence is read again as a
            // lead: E2 41 gives a replacement, then A.
            ++at;
            return replacement;
        }
        // For E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // Well-formed bytes can still be overlong (E0 80 80 gives 0, below 0x800) or encode a
    // surrogate (ED A0 80 gives 0xD800).
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++at;
        return replacement;
    }
    at += static_cast<std::size_t>(length);
    return code;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// A lone combining mark is shown on a dotted circle, so that it stays inside its own cell.
void add_single(RowCells& out, char32_t code, Cell cell) {
    const char32_t shown = visible_form(code);
    if (shown == code && is_combining_mark(code)) {
        std::string text;
        append_utf8(text, dotted_circle);
        append_utf8(text, code);
        out.clusters.push_back(std::move(text));
        // Taken after the push, so the first cluster is 1 and 0 keeps meaning none.
        cell.cluster = static_cast<std::uint32_t>(out.clusters.size());
    } else {
        cell.code = shown;
    }
    out.cells.push_back(cell);
}

// A terminal cell's base character with its combining marks; anything that could reorder or
// hide text inside it is dropped.
void add_cluster(RowCells& out, std::string_view text, Cell cell) {
    std::vector<char32_t> codes;
    for (std::size_t at = 0; at < text.size();)
        codes.push_back(next_code_point(text, at));
    if (codes.empty()) {
        cell.code = U' ';
        out.cells.push_back(cell);
        return;
    }
    // A base that needs a placeholder stands for the whole cluster, and its marks are dropped.
    if (visible_form(codes.front()) != codes.front()) {
        cell.code = visible_form(codes.front());
        out.cells.push_back(cell);
        return;
    }
    std::string kept;
    std::size_t count = 0;
    // The circle is counted, so a leading mark always makes at least two and takes the cluster
    // path.
    if (is_combining_mark(codes.front()))
        append_utf8(kept, dotted_circle), ++count;
    for (char32_t code : codes) {
        if (visible_form(code) != code)
            continue;
        append_utf8(kept, code);
        ++count;
    }
    // The first code is always kept, so a count of one means it alone is left: A followed by
    // U+200D becomes a plain A.
    if (count == 1) {
        cell.code = codes.front();
    } else {
        out.clusters.push_back(std::move(kept));
        cell.cluster = static_cast<std::uint32_t>(out.clusters.size());
    }
    out.cells.push_back(cell);
}

RowCells decode_row(const GridRow& row, int max_columns) {
    RowCells out;
    int column = 0;
    std::size_t character = 0;
    for (std::uint32_t run_index = 0; run_index < row.runs.size() && column < max_columns; ++run_index) {
        const GridRun& run = row.runs[run_index];
        // At least 1, so every cell moves the column forward even when a run gives 0.
        const int width = std::clamp(run.columns, 1, 2);
        if (run.cluster) {
            if (run.text.empty())
                continue;
            add_cluster(out, run.text, Cell{U' ', 0, column, width, run_index, character++});
            column += width;
            continue;
        }
        for (std::size_t at = 0; at < run.text.size() && column < max_columns;) {
            const char32_t code = next_code_point(run.text, at);
            add_single(out, code, Cell{U' ', 0, column, width, run_index, character++});
            column += width;
        }
    }
    // Can pass max_columns by one: with a limit of 5, a wide cell starting at column 4 ends at 6.
    out.end_column = column;
    return out;
}

} // namespace gui::grid_detail
