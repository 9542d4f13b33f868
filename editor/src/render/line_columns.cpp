#include <editor/render/line_columns.hpp>

#include <core/utf8.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace editor::render {

namespace {

// Characters between two kept columns, and the shortest line that keeps them: a shorter one is read from
// its start, which costs no more than one stretch.
constexpr std::size_t kMarkStride = 1024;
constexpr std::size_t kMarkedLength = 4 * kMarkStride;
// Long lines whose marks are kept at once: a screenful of them in a few panes.
constexpr std::size_t kKeptLines = 256;

std::size_t capped_sum(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Counts a line's columns from its bytes, no decoding: `mark` sees the column of every character whose
// index is a multiple of kMarkStride.
template <class Mark>
std::size_t count_line_columns(const text::TextBuffer& buffer, text::LineExtent extent, Mark&& mark) {
    const auto& rope = buffer.text();
    std::size_t column = 0;
    std::size_t index = 0;
    rope.for_each_chunk(rope.char_to_byte(extent.start), rope.char_to_byte(extent.end), [&](std::string_view piece) {
        for (unsigned char byte : piece) {
            if ((byte & 0xC0) == 0x80)
                continue;
            if (index++ % kMarkStride == 0)
                mark(column);
            column = column_after(byte, column);
        }
    });
    return column;
}

struct LineMarks {
    std::vector<std::size_t> columns; // columns[k]: where character k × kMarkStride starts
    std::size_t width = 0;
};

// The marks of the long lines drawn lately. Each entry holds its text, which keeps the text's tree alive:
// a tree seen again is the same text.
class MarksMemo {
  public:
    std::shared_ptr<const LineMarks> get(const text::TextBuffer& buffer, std::size_t line) {
        std::lock_guard hold(lock_);
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.line == line && entry.text.same_tree(buffer.text());
        });
        if (found != entries_.end()) {
            std::rotate(found, found + 1, entries_.end());
            return entries_.back().marks;
        }
        auto marks = std::make_shared<LineMarks>();
        marks->width = count_line_columns(buffer, buffer.line_extent(text::LineNo(line)),
                                          [&](std::size_t column) { marks->columns.push_back(column); });
        if (entries_.size() >= kKeptLines)
            entries_.erase(entries_.begin());
        entries_.push_back(Entry{buffer.text(), line, marks});
        return marks;
    }

  private:
    struct Entry {
        text::Rope text;
        std::size_t line = 0;
        std::shared_ptr<const LineMarks> marks;
    };
    std::mutex lock_;
    std::vector<Entry> entries_; // most recently used last
};

MarksMemo& marks_memo() {
    static MarksMemo memo;
    return memo;
}

} // namespace

std::size_t LineWindow::column_of(std::size_t index) const {
    if (index < first_char)
        return first_column() - (first_char - index);
    if (index - first_char > chars.size())
        return end_column() + (index - end_char());
    return columns[index - first_char];
}

std::size_t LineWindow::char_at_column(std::size_t column) const {
    // The first character that ends past the column.
    const auto ends = std::upper_bound(columns.begin() + 1, columns.end(), column);
    return first_char + static_cast<std::size_t>(ends - (columns.begin() + 1));
}

LineWindow line_window(const text::TextBuffer& buffer, std::size_t line, std::size_t from, std::size_t to) {
    LineWindow window;
    if (line >= buffer.len_lines())
        return window;
    const auto extent = buffer.line_extent(text::LineNo(line));
    const std::size_t length = extent.end - extent.start;
    std::size_t start = 0;
    std::size_t column = 0;
    // Each character takes at least one column, so the one holding `from` is at most `from` characters in,
    // or one stretch past the last mark at or before it; a tab takes at most kTabStop.
    std::size_t reach = from;
    if (length >= kMarkedLength) {
        const auto marks = marks_memo().get(buffer, line);
        const auto after = std::upper_bound(marks->columns.begin(), marks->columns.end(), from);
        const auto mark = static_cast<std::size_t>(after - marks->columns.begin()) - 1;
        start = mark * kMarkStride;
        column = marks->columns[mark];
        reach = kMarkStride;
    }
    const std::size_t span = to > from ? to - from : 0;
    const std::size_t count = std::min(length - start, capped_sum(capped_sum(reach, span), kTabStop + 1));
    const std::u32string chars = core::utf8::decode(buffer.text().slice(
        text::CharOffset(extent.start.value + start), text::CharOffset(extent.start.value + start + count)));
    std::size_t i = 0;
    for (; i < chars.size() && column_after(chars[i], column) <= from; ++i)
        column = column_after(chars[i], column);
    window.first_char = start + i;
    window.columns.front() = column;
    for (; i < chars.size() && column < to; ++i) {
        column = column_after(chars[i], column);
        window.chars.push_back(chars[i]);
        window.columns.push_back(column);
    }
    return window;
}

std::size_t line_display_width(const text::TextBuffer& buffer, std::size_t line) {
    if (line >= buffer.len_lines())
        return 0;
    const auto extent = buffer.line_extent(text::LineNo(line));
    if (extent.end - extent.start >= kMarkedLength)
        return marks_memo().get(buffer, line)->width;
    return count_line_columns(buffer, extent, [](std::size_t) {});
}

} // namespace editor::render
