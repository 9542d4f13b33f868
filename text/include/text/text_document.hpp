#pragma once

// The editable document every editor pane shows: a TextBuffer plus the TextFormat of the file it came from,
// kept in step with the text through every edit, undo and redo. It is the only way the editor changes
// text: it refuses carriage returns, merges edits into undo groups and runs operator and paste plans as
// single edits.
//
// The syntax layer reaches the document's syntax state through buffer().syntax() and
// buffer().for_each_history_syntax(); id() is the document's process-wide number.

#include <text/codec.hpp>
#include <text/motion.hpp>
#include <text/position.hpp>
#include <text/registers.hpp>
#include <text/text_buffer.hpp>
#include <text/text_errors.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace text {

struct DocumentError {
    struct UnexpectedCarriageReturn {
        friend bool operator==(const UnexpectedCarriageReturn&, const UnexpectedCarriageReturn&) = default;
    };
    std::variant<RangeError, EncodeError, PositionError, UnexpectedCarriageReturn> kind;
    friend bool operator==(const DocumentError&, const DocumentError&) = default;
};

// "Range(OutOfBounds { end: CharOffset(9), len: 5 })", "UnexpectedCarriageReturn", ...
std::string debug_string(const DocumentError& error);

struct PasteOutcome {
    ReplaceOutcome outcome;
    CharRange inserted;
    CharOffset caret;
};

struct OperatorOutcome {
    std::optional<ReplaceOutcome> outcome; // none for a yank
    std::string text;                      // the removed or yanked text, for the registers
    CharOffset caret;
    bool linewise = false;
};

// Whether bytes read from a file are to be shown as bytes rather than as text: they hold a NUL byte, or
// control bytes other than tab, line feed and carriage return (DEL included) make up at least one byte in
// a hundred.
bool looks_binary(std::string_view bytes);

// Bytes handed over together with what keeps them alive.
struct HandedBytes {
    std::string_view bytes;
    std::shared_ptr<const void> owner;
};

// The process-wide document counter; its first value is 1.
std::uint64_t take_document_id();

class TextDocument {
  public:
    // An empty document.
    TextDocument();
    // A text larger than Rope::kMaxBytes is refused with RangeError TooLarge.
    static std::expected<TextDocument, DocumentError> from_text(std::string_view text);
    // The decoded text must not be larger than Rope::kMaxBytes (file loaders refuse such a file first); a
    // larger one stops the program.
    static TextDocument from_decoded(DecodedText decoded);
    // The document of bytes handed over, decoded as codec::decode does them: plain UTF-8 (no carriage
    // return) keeps its storage and is checked while its characters and lines are counted, in one pass.
    // Bytes larger than Rope::kMaxBytes stop the program, as for from_decoded.
    static TextDocument from_bytes(std::string bytes);
    // A file's document, or nothing when its bytes look binary (looks_binary). Plain UTF-8 is read where
    // it lies, kept alive by the owner, and is checked, counted and told from binary bytes in one pass;
    // other bytes are decoded into text of the document's own. Bytes larger than Rope::kMaxBytes stop the
    // program, as for from_decoded.
    static std::optional<TextDocument> from_file_bytes(HandedBytes bytes);

    // A copy is a complete, independent snapshot sharing the rope; it keeps the document number.
    TextDocument(const TextDocument& other);
    TextDocument& operator=(const TextDocument& other);
    TextDocument(TextDocument&&) noexcept = default;
    TextDocument& operator=(TextDocument&&) noexcept = default;

    std::uint64_t id() const { return id_; }
    const TextBuffer& buffer() const { return buffer_; }
    TextBuffer& buffer() { return buffer_; }
    const TextFormat& format() const { return format_; }
    Revision revision() const { return buffer_.revision(); }

    // Edits. Every refusal leaves text, format and history unchanged.
    std::expected<ReplaceOutcome, DocumentError> replace(CharRange range, std::string_view text);
    std::expected<PasteOutcome, DocumentError> paste(CharOffset offset, const RegisterEntry& entry, PasteSide side,
                                                     std::size_t count);
    std::expected<OperatorOutcome, DocumentError> apply_operator(ObjectRange object, Operator op);

    // Undo groups: edits between begin and end undo as one step.
    void begin_undo_group();
    void end_undo_group();
    bool undo_group_open() const { return group_open_; }
    bool undo();
    bool redo();

    // Queries.
    std::expected<std::string, EncodeError> to_bytes() const;
    std::size_t newlines_before(CharOffset offset) const;
    std::size_t newlines_in(CharOffset start, CharOffset end) const;

  private:
    TextDocument(TextBuffer buffer, TextFormat format);
    // Records the format step of an applied edit: the format before it when the edit changed it.
    void record_format_step(const TextFormat& before, bool changed);

    TextBuffer buffer_;
    TextFormat format_;
    // One step per buffer undo (redo) step: the format before that step, or none when it did not change.
    // Only the changes are stored, so the common step costs nothing.
    class FormatSteps {
      public:
        bool empty() const { return size_ == 0; }
        void push(std::optional<TextFormat> before);
        std::optional<TextFormat> pop();
        void clear();

      private:
        std::size_t size_ = 0;
        std::vector<std::pair<std::size_t, TextFormat>> changes_; // step index and format, indices ascending
    };

    FormatSteps format_undo_;
    FormatSteps format_redo_;
    std::optional<TextFormat> group_format_;
    bool group_open_ = false;
    std::uint64_t id_ = 0;
};

} // namespace text
