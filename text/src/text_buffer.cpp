/*
 * Holds a text as a rope and keeps whole earlier states of it for undo and redo. An edit goes
 * through replace(), which checks its input, has begin_edit() save the state before the edit, and
 * only then swaps in the new rope. Undo and redo move states between the two stacks by way of
 * current_state() and install(). While a group is open only the state before its first edit is
 * kept, and close_group() turns that into one undo step.
 */
#include <text/text_buffer.hpp>

#include <core/fatal.hpp>

#include <cstring>
#include <limits>

namespace text {

namespace {

// The walk over the pieces has no early exit, so the flag spares later pieces the search once a
// carriage return is found.
bool holds_carriage_return(const Rope& rope) {
    bool found = false;
    rope.for_each_chunk(ByteOffset(0), ByteOffset(rope.len_bytes()), [&](std::string_view piece) {
        if (!found && std::memchr(piece.data(), '\r', piece.size()) != nullptr)
            found = true;
    });
    return found;
}

std::unique_ptr<BufferSyntax> clone_syntax(const std::unique_ptr<BufferSyntax>& syntax) {
    return syntax ? syntax->clone() : nullptr;
}

HistoryState copy_state(const HistoryState& state) {
    return HistoryState{state.rope, state.revision, clone_syntax(state.syntax)};
}

} // namespace

TextBuffer::TextBuffer(Rope text) : rope_(std::move(text)) {
    // A carriage return counts as a line break but not as a line feed, so equal counts rule one out without
    // reading the text.
    bool only_line_feeds = rope_.len_breaks() == rope_.len_line_feeds();
    // Differing counts may also come from breaks such as U+2028, so the text itself has to be
    // searched before failing.
    if (!only_line_feeds && holds_carriage_return(rope_))
        core::fatal("text buffer given a carriage return");
}

// A state owns its syntax through a unique_ptr, so the stacks are copied state by state with
// cloned syntaxes. next_revision_ is copied too: both buffers then hand out the same numbers, and
// a revision tells texts apart only within one buffer.
TextBuffer::TextBuffer(const TextBuffer& other)
    : rope_(other.rope_), revision_(other.revision_), next_revision_(other.next_revision_),
      syntax_(clone_syntax(other.syntax_)), group_open_(other.group_open_) {
    for (const auto& state : other.undo_)
        undo_.push_back(copy_state(state));
    for (const auto& state : other.redo_)
        redo_.push_back(copy_state(state));
    if (other.pending_group_)
        pending_group_ = copy_state(*other.pending_group_);
}

TextBuffer& TextBuffer::operator=(const TextBuffer& other) {
    if (this != &other)
        *this = TextBuffer(other);
    return *this;
}

std::size_t TextBuffer::content_lines() const {
    std::size_t len = rope_.len_chars();
    if (len == 0)
        return 0;
    char32_t last = rope_.char_at(CharOffset(len - 1));
    // "a\nb" gives 2 lines and "a\n" gives 1: the empty line behind a final line feed is not
    // counted.
    return rope_.len_breaks() + ((last == U'\n' || last == U'\r') ? 0 : 1);
}

std::expected<TextPosition, PositionError> TextBuffer::position_at(CharOffset offset) const {
    if (offset.value > len_chars()) {
        return std::unexpected(PositionError{PositionError::OffsetOutOfBounds{offset, len_chars()}});
    }
    Rope::LineAt at = rope_.line_at(offset);
    return TextPosition{LineNo(at.line), offset - at.start};
}

LineExtent TextBuffer::line_extent(LineNo line) const {
    std::size_t breaks = rope_.len_breaks();
    // n breaks make n + 1 lines, so a line number equal to the break count is still valid.
    if (line.value > breaks)
        core::fatal("line index past the last line");
    Rope::LineSpan span = rope_.line_span(line.value);
    return LineExtent{span.start, span.ends_in_line_feed ? span.next - 1 : span.next, span.next};
}

std::expected<CharOffset, PositionError> TextBuffer::offset_at(LineNo line, std::size_t column) const {
    if (line.value >= len_lines()) {
        return std::unexpected(PositionError{PositionError::LineOutOfBounds{line, len_lines()}});
    }
    LineExtent extent = line_extent(line);
    std::size_t length = extent.end - extent.start;
    if (column > length) {
        return std::unexpected(PositionError{PositionError::ColumnOutOfBounds{TextPosition{line, column}, length}});
    }
    return extent.start + column;
}

RopeSlice TextBuffer::line_content(LineNo line) const {
    LineExtent extent = line_extent(line);
    return RopeSlice(rope_, extent.start, extent.end);
}

std::expected<Selection, SelectionError> TextBuffer::selection(CharOffset anchor, CharOffset head) const {
    for (CharOffset end : {anchor, head}) {
        if (end.value > len_chars()) {
            return std::unexpected(SelectionError{SelectionError::OutOfBounds{end, len_chars()}});
        }
    }
    return Selection{anchor, head, revision_};
}

std::unique_ptr<BufferSyntax> TextBuffer::history_syntax() {
    return syntax_ ? syntax_->historical_clone() : nullptr;
}

HistoryState TextBuffer::current_state(std::unique_ptr<BufferSyntax> syntax) const {
    return HistoryState{rope_, revision_, std::move(syntax)};
}

// Leaves next_revision_ alone, so an edit made after an undo gets a fresh number instead of one
// already given to another text.
void TextBuffer::install(HistoryState state) {
    rope_ = std::move(state.rope);
    revision_ = state.revision;
    syntax_ = std::move(state.syntax);
}

// Must run before rope_ or syntax_ changes, since it saves both as they stand. Inside a group only
// the first edit's state is kept; later ones are dropped.
Revision TextBuffer::begin_edit() {
    if (next_revision_ == std::numeric_limits<std::uint64_t>::max())
        core::fatal("text revision overflow");
    Revision taken(next_revision_++);
    HistoryState before = current_state(history_syntax());
    if (!group_open_) {
        undo_.push_back(std::move(before));
    } else if (!pending_group_) {
        pending_group_ = std::move(before);
    }
    redo_.clear();
    return taken;
}

std::expected<ReplaceOutcome, RangeError> TextBuffer::replace(CharRange range, std::string_view text) {
    if (range.end().value > len_chars()) {
        return std::unexpected(RangeError{RangeError::OutOfBounds{range.end(), len_chars()}});
    }
    std::size_t bytes = rope_.len_bytes();
    // Byte offsets are looked up only when the text would not fit without counting what is
    // removed. With a limit of 100, a rope of 90 bytes and 20 new bytes over 15 old ones, the
    // result is 95 and passes.
    if (text.size() > Rope::kMaxBytes - bytes) {
        std::size_t removed = rope_.char_to_byte(range.end()) - rope_.char_to_byte(range.start());
        std::size_t after = bytes - removed + text.size();
        if (after > Rope::kMaxBytes) {
            return std::unexpected(RangeError{RangeError::TooLarge{after, Rope::kMaxBytes}});
        }
    }
    if (text.find('\r') != std::string_view::npos)
        core::fatal("text buffer given a carriage return");
    // Replacing a range with equal text takes no revision, adds no undo step and keeps the redo
    // stack.
    if (rope_.slice_equals(range.start(), range.end(), text))
        return ReplaceOutcome::unchanged();
    Revision taken = begin_edit();
    // The syntax needs the rope from before the edit, as the range's offsets refer to that one.
    if (syntax_)
        syntax_->apply_edit(rope_, range.start(), range.end(), text);
    rope_ = rope_.replace(range.start(), range.end(), text);
    revision_ = taken;
    return ReplaceOutcome::edited(taken);
}

void TextBuffer::close_group() {
    group_open_ = false;
    if (pending_group_) {
        undo_.push_back(std::move(*pending_group_));
        // A moved-from optional still holds a value; without the reset the next close would push
        // an empty state.
        pending_group_.reset();
    }
}

bool TextBuffer::undo() {
    // Closing first makes the edits of an open group one step, which this call then takes back
    // whole.
    close_group();
    if (undo_.empty())
        return false;
    HistoryState restored = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(current_state(history_syntax()));
    install(std::move(restored));
    return true;
}

bool TextBuffer::redo() {
    close_group();
    if (redo_.empty())
        return false;
    HistoryState restored = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(current_state(history_syntax()));
    install(std::move(restored));
    return true;
}

void TextBuffer::for_each_history_syntax(const std::function<void(BufferSyntax&)>& visit) {
    for (auto& state : undo_) {
        if (state.syntax)
            visit(*state.syntax);
    }
    for (auto& state : redo_) {
        if (state.syntax)
            visit(*state.syntax);
    }
    if (pending_group_ && pending_group_->syntax)
        visit(*pending_group_->syntax);
}

} // namespace text
