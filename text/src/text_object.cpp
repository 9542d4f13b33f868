/*
 * Works out which characters a text object covers and what an operator or a paste would do with
 * them, without changing the buffer. text_object() turns an offset and a count into a range,
 * operator_plan() turns such a range into the text taken and its replacement, and paste_plan()
 * finds the text to insert and its place. The plans are carried out by the caller. Word objects
 * grow by runs of characters of one class, line objects by line extents.
 */
#include <text/text_buffer.hpp>
#include <core/try.hpp>

#include <algorithm>

namespace text {

namespace {

// Moves end forward over characters whose run class is c.
CharOffset extend_forward(const TextBuffer& buffer, CharOffset end, std::optional<WordClass> c) {
    while (end.value < buffer.len_chars() && buffer.run_class_at(end) == c)
        ++end;
    return end;
}

// Tests the character before start, so the result is the first character of the run, or 0.
CharOffset extend_backward(const TextBuffer& buffer, CharOffset start, std::optional<WordClass> c) {
    while (start.value > 0 && buffer.run_class_at(start - 1) == c)
        --start;
    return start;
}

// A count of zero acts as one.
std::size_t capped(std::size_t count) {
    return std::clamp<std::size_t>(count, 1, kMaxCount);
}

} // namespace

std::expected<ObjectRange, PositionError> TextBuffer::text_object(CharOffset offset, TextObject kind,
                                                                  std::size_t count) const {
    if (offset.value > len_chars()) {
        return std::unexpected(PositionError{PositionError::OffsetOutOfBounds{offset, len_chars()}});
    }
    count = capped(count);
    const auto space = std::optional<WordClass>(WordClass::Space);
    switch (kind) {
    case TextObject::InnerWord: {
        auto h = run_class_at(offset);
        // A character without a class belongs to no word, so the object is empty there.
        if (!h)
            return ObjectRange{CharRange::empty_at(offset), false};
        CharOffset start = extend_backward(*this, offset, h);
        CharOffset end = extend_forward(*this, offset, h);
        // Every further count adds one run of whatever class comes next, spaces included: in "foo
        // bar" from offset 0, count 2 covers "foo " and count 3 all seven characters.
        for (std::size_t i = 1; i < count; ++i) {
            if (end.value == len_chars())
                break;
            auto next = run_class_at(end);
            if (!next)
                break;
            end = extend_forward(*this, end, next);
        }
        return ObjectRange{CharRange::ordered(start, end), false};
    }
    case TextObject::AroundWord: {
        auto h = run_class_at(offset);
        CharOffset start = offset;
        CharOffset end = offset;
        if (h && *h != WordClass::Space) {
            start = extend_backward(*this, offset, h);
            end = extend_forward(*this, offset, h);
            CharOffset spaced = extend_forward(*this, end, space);
            if (spaced > end) {
                end = spaced;
            } else {
                // Without spaces behind the word the ones ahead of it are taken: in "a foo" from
                // offset 2 the range is 1 to 5.
                start = extend_backward(*this, start, space);
            }
        } else if (h) {
            // Starting on spaces, the object is the spaces and the run after them, or the run
            // before them when none follows on the line.
            start = extend_backward(*this, offset, space);
            end = extend_forward(*this, offset, space);
            auto after = end.value < len_chars() ? run_class_at(end) : std::nullopt;
            if (after) {
                end = extend_forward(*this, end, after);
            } else if (start.value > 0 && char_at(start - 1) != U'\n') {
                start = extend_backward(*this, start, run_class_at(start - 1));
            }
        }
        // Each further count takes a run with the spaces around it: "foo bar baz" from offset 0
        // with count 2 covers 0 to 8. A round that adds nothing ends the loop, so a large count
        // costs no more than the text allows.
        for (std::size_t i = 1; i < count; ++i) {
            CharOffset before = end;
            end = extend_forward(*this, end, space);
            auto next = end.value < len_chars() ? run_class_at(end) : std::nullopt;
            if (next) {
                end = extend_forward(*this, end, next);
                end = extend_forward(*this, end, space);
            }
            if (end == before)
                break;
        }
        return ObjectRange{CharRange::ordered(start, end), false};
    }
    case TextObject::LineText:
    case TextObject::Lines: {
        std::size_t line = text().breaks_before(offset);
        std::size_t last = std::min(line + count - 1, len_lines() - 1);
        LineExtent first_extent = line_extent(LineNo(line));
        LineExtent last_extent = line_extent(LineNo(last));
        if (kind == TextObject::LineText) {
            return ObjectRange{CharRange::ordered(first_extent.start, last_extent.end), false};
        }
        CharOffset start = first_extent.start;
        bool ends_text = last == len_lines() - 1;
        if (ends_text && start.value > 0)
            --start;
        return ObjectRange{CharRange::ordered(start, last_extent.next), true};
    }
    }
    return ObjectRange{CharRange::empty_at(offset), false};
}

std::expected<OperatorPlan, RangeError> TextBuffer::operator_plan(ObjectRange object, Operator op) const {
    CharRange range = object.range;
    if (range.end().value > len_chars()) {
        return std::unexpected(RangeError{RangeError::OutOfBounds{range.end(), len_chars()}});
    }
    OperatorPlan plan;
    plan.text = text().slice(range.start(), range.end());
    plan.range = range;
    plan.caret = range.start();
    plan.linewise = object.linewise;
    plan.edits = op != Operator::Yank;
    if (op == Operator::Change && object.linewise) {
        plan.replacement.push_back('\n');
        if (!plan.text.empty() && plan.text.front() == '\n')
            ++plan.caret;
    }
    return plan;
}

std::expected<PastePlan, PositionError> TextBuffer::paste_plan(CharOffset offset, const RegisterEntry& entry,
                                                               PasteSide side, std::size_t count) const {
    // This also checks the offset, so the line passed to line_extent() below exists.
    auto position = TAMLORE_TRY(position_at(offset));
    count = capped(count);
    // Copies are limited by total size, but one is kept even if it alone is over the limit. An
    // empty entry is left out to avoid dividing by zero.
    if (!entry.text.empty())
        count = std::min(count, std::max<std::size_t>(1, kMaxPasteBytes / entry.text.size()));
    std::string repeated;
    repeated.reserve(entry.text.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        repeated += entry.text;

    LineExtent extent = line_extent(position.line);
    bool after = side == PasteSide::After;
    if (!entry.linewise) {
        // Held at the line's end, so pasting after the caret on an empty line stays on that line.
        CharOffset at = after ? std::min(offset + 1, extent.end) : offset;
        return PastePlan{std::move(repeated), at, false};
    }
    if (!after)
        return PastePlan{std::move(repeated), extent.start, false};
    if (extent.next > extent.end)
        return PastePlan{std::move(repeated), extent.next, false};
    // The last line has no line feed to paste behind, so the break moves from the back of the text
    // to its front: "x\n" after "ab" becomes "\nx" and gives "ab\nx".
    if (!repeated.empty() && repeated.back() == '\n')
        repeated.pop_back();
    repeated.insert(repeated.begin(), '\n');
    return PastePlan{std::move(repeated), extent.end, true};
}

} // namespace text
