/*
 * Sorts characters into spaces, words and punctuation, and moves an offset by characters, words or
 * lines over a text buffer. A motion has its offset checked and its count capped, then is repeated
 * one step at a time from wherever the previous step ended, until the count is used up or a step
 * stays put. The end of a line is worked out directly instead, since repeating it would not leave
 * the line.
 */
#include <text/text_buffer.hpp>

#include <core/fatal.hpp>
#include <core/utf8.hpp>

#include <unicode/uchar.h>

#include <algorithm>

namespace text {

WordClass word_class_of(char32_t c) {
    if (core::utf8::is_white_space(c))
        return WordClass::Space;
    // Unicode files the underscore under punctuation, which would cut a name such as a_b into
    // three runs.
    if (c == U'_')
        return WordClass::Word;
    auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC))
        return WordClass::Word;
    // Digits such as 7 and superscripts such as ² are not alphabetic, so their category is what
    // keeps x7 or x² one run.
    switch (u_charType(cp)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return WordClass::Word;
    default:
        return WordClass::Punctuation;
    }
}

std::optional<WordClass> TextBuffer::word_class_at(CharOffset offset) const {
    if (offset.value > len_chars())
        core::fatal("word class asked past the end of the text");
    if (offset.value == len_chars())
        return std::nullopt;
    return word_class_of(char_at(offset));
}

std::optional<WordClass> TextBuffer::run_class_at(CharOffset offset) const {
    if (offset.value > len_chars())
        core::fatal("word class asked past the end of the text");
    if (offset.value == len_chars())
        return std::nullopt;
    char32_t c = char_at(offset);
    // A line feed ends a run just as the end of the text does, whereas word_class_at gives it a
    // class.
    if (c == U'\n')
        return std::nullopt;
    return word_class_of(c);
}

namespace {

// One step of a motion from a; answers a itself when the step cannot move.
CharOffset step(const TextBuffer& buffer, CharOffset a, Motion kind) {
    CharOffset end(buffer.len_chars());
    auto cls = [&](CharOffset at) { return buffer.word_class_at(at); };
    switch (kind) {
    case Motion::Left:
        return a.value == 0 ? a : a - 1;
    case Motion::Right:
        return a == end ? a : a + 1;
    case Motion::LineStart: {
        std::size_t line = buffer.text().breaks_before(a);
        return buffer.text().char_after_break(line);
    }
    case Motion::LineEnd:
        return a; // handled by the caller
    case Motion::WordForward: {
        auto c = cls(a);
        if (!c)
            return a;
        CharOffset at = a;
        if (*c != WordClass::Space) {
            while (at < end && cls(at) == c)
                ++at;
        }
        while (at < end && cls(at) == WordClass::Space)
            ++at;
        return at;
    }
    case Motion::WordBackward: {
        CharOffset at = a;
        while (at.value > 0 && cls(at - 1) == WordClass::Space)
            --at;
        // Only whitespace lies before a, so there is no word to reach and the step counts as
        // unable to move.
        if (at.value == 0)
            return a;
        auto c = cls(at - 1);
        while (at.value > 0 && cls(at - 1) == c)
            --at;
        return at;
    }
    case Motion::WordEnd: {
        // Inside a run the step goes to its last character; from there it goes to the end of the
        // next run. In "foo bar", 0 gives 2 and 2 gives 6.
        auto c = cls(a);
        if (c && *c != WordClass::Space && a + 1 < end && cls(a + 1) == c) {
            CharOffset at = a + 1;
            while (at + 1 < end && cls(at + 1) == c)
                ++at;
            return at;
        }
        CharOffset at = (c == WordClass::Space) ? a : a + 1;
        if (at > end)
            return a;
        while (at < end && cls(at) == WordClass::Space)
            ++at;
        if (at == end)
            return a;
        auto run = cls(at);
        while (at + 1 < end && cls(at + 1) == run)
            ++at;
        return at;
    }
    }
    return a;
}

} // namespace

std::expected<MotionTarget, PositionError> TextBuffer::motion(CharOffset offset, Motion kind, std::size_t count) const {
    if (offset.value > len_chars()) {
        return std::unexpected(PositionError{PositionError::OffsetOutOfBounds{offset, len_chars()}});
    }
    if (count == 0)
        return MotionTarget{offset, false};
    count = std::min(count, kMaxCount);
    if (kind == Motion::LineEnd) {
        std::size_t line = text().breaks_before(offset);
        std::size_t target = std::min(line + count - 1, len_lines() - 1);
        CharOffset end = line_extent(LineNo(target)).end;
        return MotionTarget{end, end == offset};
    }
    CharOffset at = offset;
    for (std::size_t i = 0; i < count; ++i) {
        CharOffset next = step(*this, at, kind);
        // Ground already gained is kept: Right with a count of 5, two characters before the end,
        // stops at the end and reports true.
        if (next == at)
            return MotionTarget{at, true};
        at = next;
    }
    return MotionTarget{at, false};
}

} // namespace text
