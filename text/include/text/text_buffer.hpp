#pragma once

// A text with its revision counter, its undo and redo history of whole states, and the syntax layer's
// state for it. Positions count characters; lines end at the Unicode line breaks (see rope.hpp); the text
// never holds a carriage return.

#include <text/buffer_syntax.hpp>
#include <text/motion.hpp>
#include <text/position.hpp>
#include <text/registers.hpp>
#include <text/rope.hpp>
#include <text/text_errors.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace text {

// One restorable state: the rope (shared, not copied), its revision and the history copy of the syntax state.
struct HistoryState {
    Rope rope;
    Revision revision;
    std::unique_ptr<BufferSyntax> syntax;
};

struct ReplaceOutcome {
    enum class Kind : std::uint8_t { Edited, Unchanged };
    Kind kind = Kind::Unchanged;
    Revision revision; // the revision the edit took, for Edited

    static ReplaceOutcome edited(Revision r) { return {Kind::Edited, r}; }
    static ReplaceOutcome unchanged() { return {Kind::Unchanged, Revision()}; }
    bool is_edited() const { return kind == Kind::Edited; }
    friend bool operator==(const ReplaceOutcome&, const ReplaceOutcome&) = default;
};

// The offsets of one line: its first character, the end of its text (before a final line feed) and the
// first offset after its break (the next line's start, or len_chars for the last line).
struct LineExtent {
    CharOffset start;
    CharOffset end;
    CharOffset next;
    friend bool operator==(const LineExtent&, const LineExtent&) = default;
};

class TextBuffer {
  public:
    TextBuffer() = default;
    // The text must hold no carriage return (documents refuse one first); a carriage return stops the program.
    // A text larger than Rope::kMaxBytes cannot be made into a rope: loaders refuse it first.
    explicit TextBuffer(Rope text);
    explicit TextBuffer(std::string_view text) : TextBuffer(Rope::from(text)) {}

    // Copies share the ropes; syntax states are copied whole (a clone for the save writer).
    TextBuffer(const TextBuffer& other);
    TextBuffer& operator=(const TextBuffer& other);
    TextBuffer(TextBuffer&&) noexcept = default;
    TextBuffer& operator=(TextBuffer&&) noexcept = default;
    ~TextBuffer() = default;

    // Lines and positions.
    std::size_t len_chars() const { return rope_.len_chars(); }
    std::size_t len_lines() const { return rope_.len_breaks() + 1; }
    // The line count used for line diffs: a final line feed starts no further line.
    std::size_t content_lines() const;
    const Rope& text() const { return rope_; }
    std::expected<TextPosition, PositionError> position_at(CharOffset offset) const;
    std::expected<CharOffset, PositionError> offset_at(LineNo line, std::size_t column) const;
    // The line must be below len_lines; a larger one stops the program.
    LineExtent line_extent(LineNo line) const;
    RopeSlice line_content(LineNo line) const;
    std::expected<Selection, SelectionError> selection(CharOffset anchor, CharOffset head) const;
    // The character at an offset below len_chars.
    char32_t char_at(CharOffset offset) const { return rope_.char_at(offset); }

    // Edits and history.
    Revision revision() const { return revision_; }
    Revision begin_edit();
    // The text must hold no carriage return; one stops the program. A result larger than Rope::kMaxBytes is
    // refused with TooLarge.
    std::expected<ReplaceOutcome, RangeError> replace(CharRange range, std::string_view text);
    bool undo();
    bool redo();
    void open_group() { group_open_ = true; }
    // Closes the group; its starting state, if an edit was applied, becomes one undo step.
    void close_group();
    bool group_open() const { return group_open_; }
    std::size_t undo_depth() const { return undo_.size(); }
    std::size_t redo_depth() const { return redo_.size(); }

    // The syntax layer's state of the current text (null for plain text) and of every history state.
    BufferSyntax* syntax() { return syntax_.get(); }
    const BufferSyntax* syntax() const { return syntax_.get(); }
    void set_syntax(std::unique_ptr<BufferSyntax> syntax) { syntax_ = std::move(syntax); }
    // Visits the syntax copies of the undo, redo and pending group states (those that have one).
    void for_each_history_syntax(const std::function<void(BufferSyntax&)>& visit);

    // Motions, word classes and text objects (motion.cpp, text_object.cpp).
    std::optional<WordClass> word_class_at(CharOffset offset) const;
    std::optional<WordClass> run_class_at(CharOffset offset) const;
    std::expected<MotionTarget, PositionError> motion(CharOffset offset, Motion kind, std::size_t count) const;
    std::expected<ObjectRange, PositionError> text_object(CharOffset offset, TextObject kind, std::size_t count) const;
    std::expected<OperatorPlan, RangeError> operator_plan(ObjectRange object, Operator op) const;
    std::expected<PastePlan, PositionError> paste_plan(CharOffset offset, const RegisterEntry& entry, PasteSide side,
                                                       std::size_t count) const;

  private:
    HistoryState current_state(std::unique_ptr<BufferSyntax> syntax) const;
    void install(HistoryState state);
    std::unique_ptr<BufferSyntax> history_syntax();

    Rope rope_;
    Revision revision_;
    std::uint64_t next_revision_ = 1;
    std::unique_ptr<BufferSyntax> syntax_;
    // Deques: a long history grows in small blocks, without the spare capacity of a doubling vector.
    std::deque<HistoryState> undo_;
    std::deque<HistoryState> redo_;
    std::optional<HistoryState> pending_group_;
    bool group_open_ = false;
};

} // namespace text
