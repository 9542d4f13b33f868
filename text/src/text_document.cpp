/*
 * Pairs a text buffer, whose breaks are plain line feeds, with the format needed to write the text
 * back as bytes. Edits, pastes and operators all go through replace(), which keeps the list of
 * line endings in step with the line feeds in the text. Each undo step of the buffer has one
 * format step beside it, so undo() and redo() move both histories together, and whatever adds a
 * step to one must add it to the other.
 */
#include <text/text_document.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace text {

namespace {

std::atomic<std::uint64_t> next_document_id{1};

bool endings_equal(const LineEndings& a, const LineEndings& b) {
    return a == b;
}

bool has_carriage_return(std::string_view text) {
    return text.find('\r') != std::string_view::npos;
}

std::size_t count_line_feeds(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Counts the bytes that are not of the form 10xxxxxx, which is one per character in valid UTF-8.
std::size_t count_chars(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

LineEnding default_ending(const LineEndings& endings) {
    if (const auto* uniform = std::get_if<LineEndings::Uniform>(&endings.kind))
        return uniform->ending;
    const auto& list = std::get<LineEndings::PerBreak>(endings.kind).endings;
    return list.empty() ? LineEnding::Lf : list.front();
}

} // namespace

std::uint64_t take_document_id() {
    // Relaxed order is enough: ids only have to differ, and no other data is published through the
    // counter.
    return next_document_id.fetch_add(1, std::memory_order_relaxed);
}

std::string debug_string(const DocumentError& error) {
    struct Visitor {
        std::string operator()(const RangeError& e) const { return fmt::format("Range({})", debug_string(e)); }
        std::string operator()(const EncodeError& e) const { return fmt::format("Format({})", debug_string(e)); }
        std::string operator()(const PositionError& e) const { return fmt::format("Position({})", debug_string(e)); }
        std::string operator()(const DocumentError::UnexpectedCarriageReturn&) const {
            return "UnexpectedCarriageReturn";
        }
    };
    return std::visit(Visitor{}, error.kind);
}

TextDocument::TextDocument() : TextDocument(TextBuffer(), TextFormat{}) {}

// A sparse stack: size_ counts all steps, while changes_ holds just those with a format, each
// under its step's index. Pushing nothing, A, nothing gives size_ 3 and the single entry (1, A).
void TextDocument::FormatSteps::push(std::optional<TextFormat> before) {
    if (before)
        changes_.emplace_back(size_, std::move(*before));
    ++size_;
}

std::optional<TextFormat> TextDocument::FormatSteps::pop() {
    // The caller must check empty() first, or the unsigned size wraps. With (1, A) stored and
    // size_ 3, the first pop finds index 2 and returns nothing; the second finds index 1 and
    // returns A.
    --size_;
    if (changes_.empty() || changes_.back().first != size_)
        return std::nullopt;
    std::optional<TextFormat> before = std::move(changes_.back().second);
    changes_.pop_back();
    return before;
}

void TextDocument::FormatSteps::clear() {
    size_ = 0;
    changes_.clear();
}

// A copy keeps the id of its source; the constructor from a buffer and a format takes a new one.
TextDocument::TextDocument(const TextDocument& other)
    : buffer_(other.buffer_), format_(other.format_), format_undo_(other.format_undo_),
      format_redo_(other.format_redo_), group_format_(other.group_format_), group_open_(other.group_open_),
      id_(other.id_) {}

TextDocument& TextDocument::operator=(const TextDocument& other) {
    if (this != &other)
        *this = TextDocument(other);
    return *this;
}

TextDocument::TextDocument(TextBuffer buffer, TextFormat format)
    : buffer_(std::move(buffer)), format_(std::move(format)), id_(take_document_id()) {}

std::expected<TextDocument, DocumentError> TextDocument::from_text(std::string_view text) {
    if (text.size() > Rope::kMaxBytes) {
        return std::unexpected(DocumentError{RangeError{RangeError::TooLarge{text.size(), Rope::kMaxBytes}}});
    }
    // Reported as an error here because the TextBuffer constructor ends the program on a carriage
    // return.
    if (has_carriage_return(text))
        return std::unexpected(DocumentError{DocumentError::UnexpectedCarriageReturn{}});
    return TextDocument(TextBuffer(text), TextFormat{});
}

TextDocument TextDocument::from_decoded(DecodedText decoded) {
    return TextDocument(TextBuffer(Rope(std::move(decoded.text))), std::move(decoded.format));
}

TextDocument TextDocument::from_bytes(std::string bytes) {
    // The bytes are decoded from the same string when this attempt fails, so it has to leave them
    // unchanged.
    if (auto plain = Rope::from_plain_utf8(bytes)) {
        return TextDocument(TextBuffer(std::move(*plain)),
                            TextFormat{LineEndings::uniform(LineEnding::Lf), Encoding::Utf8});
    }
    return from_decoded(codec::decode(std::move(bytes)));
}

std::expected<ReplaceOutcome, DocumentError> TextDocument::replace(CharRange range, std::string_view text) {
    if (has_carriage_return(text))
        return std::unexpected(DocumentError{DocumentError::UnexpectedCarriageReturn{}});
    std::size_t len = buffer_.len_chars();
    if (range.end().value > len) {
        return std::unexpected(DocumentError{RangeError{RangeError::OutOfBounds{range.end(), len}}});
    }
    // One ending for every break: new breaks take it too, and nothing needs a list.
    if (std::holds_alternative<LineEndings::Uniform>(format_.line_endings.kind)) {
        auto outcome = buffer_.replace(range, text);
        if (!outcome)
            return std::unexpected(DocumentError{outcome.error()});
        // An unchanged outcome left no undo step in the buffer, so a format step here would put
        // the two histories out of line.
        if (outcome->is_edited())
            record_format_step(format_, false);
        return *outcome;
    }

    const Rope& rope = buffer_.text();
    // The number of line feeds ahead of the edit is also the list index of the first break at or
    // after its start.
    std::size_t before = rope.line_feeds_before(range.start());
    // The work is done on this separate list, so format_ is still whole if the buffer refuses the
    // edit.
    auto endings = format_.endings_for_breaks(rope.len_line_feeds());
    if (!endings)
        return std::unexpected(DocumentError{endings.error()});
    // New breaks take the ending of the break that ends the line the edit starts on, or else of the last
    // break ahead of it.
    LineEnding chosen = default_ending(format_.line_endings);
    if (before < endings->size()) {
        chosen = (*endings)[before];
    } else if (before > 0) {
        chosen = (*endings)[before - 1];
    }
    // Both counts must be taken before buffer_.replace(), since rope refers to the buffer's
    // current text.
    std::size_t removed = rope.line_feeds_before(range.end()) - before;
    std::size_t added = count_line_feeds(text);
    auto first = endings->begin() + static_cast<std::ptrdiff_t>(before);
    endings->erase(first, first + static_cast<std::ptrdiff_t>(removed));
    // The erase invalidated the earlier iterators, so the place is computed again. With "a\nb\nc"
    // and endings [X, Y], inserting "\n" at offset 3 gives before 1, chosen Y and the list [X, Y,
    // Y].
    endings->insert(endings->begin() + static_cast<std::ptrdiff_t>(before), added, chosen);

    TextFormat format_before = format_;
    auto outcome = buffer_.replace(range, text);
    if (!outcome)
        return std::unexpected(DocumentError{outcome.error()});
    if (outcome->is_edited()) {
        format_.line_endings = LineEndings::from_list(std::move(*endings), chosen);
        record_format_step(format_before, !endings_equal(format_before.line_endings, format_.line_endings));
    }
    return *outcome;
}

void TextDocument::record_format_step(const TextFormat& before, bool changed) {
    if (group_open_) {
        // The first edit of a group stores the format even if it did not change: the stored value
        // also marks that the group holds an edit and needs a step when it ends.
        if (!group_format_) {
            group_format_ = before;
            format_redo_.clear();
        }
        return;
    }
    format_redo_.clear();
    format_undo_.push(changed ? std::optional<TextFormat>(before) : std::nullopt);
}

void TextDocument::begin_undo_group() {
    // Groups do not nest: a second begin does nothing, and the first end closes the group.
    if (group_open_)
        return;
    group_open_ = true;
    buffer_.open_group();
}

void TextDocument::end_undo_group() {
    group_open_ = false;
    buffer_.close_group();
    if (group_format_) {
        // The formats before and after the whole group are compared, so changes that cancel out
        // inside it store no format.
        bool same = group_format_->encoding == format_.encoding &&
                    endings_equal(group_format_->line_endings, format_.line_endings);
        format_undo_.push(same ? std::nullopt : std::move(group_format_));
        // Moving from an optional leaves it holding a value; without the reset the next group
        // would look already edited.
        group_format_.reset();
    }
}

bool TextDocument::undo() {
    end_undo_group();
    if (format_undo_.empty())
        return false;
    std::optional<TextFormat> entry = format_undo_.pop();
    if (!buffer_.undo()) {
        // The buffer had nothing to undo, so the popped step goes back and both histories stay as
        // they were.
        format_undo_.push(std::move(entry));
        return false;
    }
    if (entry) {
        // The current format goes to the redo side before the older one replaces it. A step
        // without a format change passes on an empty entry, so the step counts still match.
        format_redo_.push(std::move(format_));
        format_ = std::move(*entry);
    } else {
        format_redo_.push(std::nullopt);
    }
    return true;
}

bool TextDocument::redo() {
    end_undo_group();
    if (format_redo_.empty())
        return false;
    std::optional<TextFormat> entry = format_redo_.pop();
    if (!buffer_.redo()) {
        format_redo_.push(std::move(entry));
        return false;
    }
    if (entry) {
        format_undo_.push(std::move(format_));
        format_ = std::move(*entry);
    } else {
        format_undo_.push(std::nullopt);
    }
    return true;
}

// A linewise paste of "x\n" after a last line "ab" is planned as "\nx" at offset 2: the pasted
// range is 2 to 4, and the caret goes to 3, past the added break.
std::expected<PasteOutcome, DocumentError> TextDocument::paste(CharOffset offset, const RegisterEntry& entry,
                                                               PasteSide side, std::size_t count) {
    auto plan = buffer_.paste_plan(offset, entry, side, count);
    if (!plan)
        return std::unexpected(DocumentError{plan.error()});
    auto outcome = TAMLORE_TRY(replace(CharRange::empty_at(plan->at), plan->text));
    std::size_t inserted_chars = count_chars(plan->text);
    return PasteOutcome{outcome, CharRange::ordered(plan->at, plan->at + inserted_chars),
                        plan->leading_break ? plan->at + 1 : plan->at};
}

std::expected<OperatorOutcome, DocumentError> TextDocument::apply_operator(ObjectRange object, Operator op) {
    auto plan = buffer_.operator_plan(object, op);
    if (!plan)
        return std::unexpected(DocumentError{plan.error()});
    OperatorOutcome result{std::nullopt, std::move(plan->text), plan->caret, plan->linewise};
    // A yank carries no edit: its outcome stays empty and the document is left alone.
    if (plan->edits) {
        auto outcome = TAMLORE_TRY(replace(plan->range, plan->replacement));
        result.outcome = outcome;
    }
    return result;
}

std::expected<std::string, EncodeError> TextDocument::to_bytes() const {
    return codec::encode(buffer_.text().to_string(), format_);
}

std::size_t TextDocument::newlines_before(CharOffset offset) const {
    const Rope& rope = buffer_.text();
    // Offsets past the end count every line feed instead of reaching the rope.
    if (offset.value >= rope.len_chars())
        return rope.len_line_feeds();
    return rope.line_feeds_before(offset);
}

std::size_t TextDocument::newlines_in(CharOffset start, CharOffset end) const {
    // An empty or reversed range gives 0, which also keeps the unsigned subtraction from wrapping.
    if (end <= start)
        return 0;
    return newlines_before(end) - newlines_before(start);
}

} // namespace text
