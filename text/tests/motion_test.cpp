/*
 * Pins down cursor motions, text objects and operator ranges on small buffers where each offset
 * can be counted by hand. Offsets count characters from 0, and ranges exclude their end. A motion
 * gives a target offset with a flag, a text object gives a range with a linewise mark, and an
 * operator plan takes such a range and may refuse it.
 */
#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

namespace text {
namespace {

// Dereferences the result unchecked, so it is only for offsets the buffer accepts; the refused
// case calls motion() directly.
MotionTarget move(std::string_view text, std::size_t from, Motion kind, std::size_t count = 1) {
    return *TextBuffer(text).motion(CharOffset(from), kind, count);
}

TEST(WordClass, UnicodeClasses) {
    EXPECT_EQ(word_class_of(U'\u3000'), WordClass::Space);
    EXPECT_EQ(word_class_of(U'\u00A0'), WordClass::Space);
    EXPECT_EQ(word_class_of(U'_'), WordClass::Word);
    EXPECT_EQ(word_class_of(U'\u00E9'), WordClass::Word);
    EXPECT_EQ(word_class_of(U'\u0661'), WordClass::Word) << "Arabic-Indic digit one";
    EXPECT_EQ(word_class_of(U'\u00BD'), WordClass::Word) << "vulgar fraction one half is numeric";
    EXPECT_EQ(word_class_of(U'.'), WordClass::Punctuation);
    EXPECT_EQ(word_class_of(U'\U0001F600'), WordClass::Punctuation);
    TextBuffer buffer("a\nb");
    // A line feed classes as Space when asked for its word class, but has no run class. Offset 3
    // is the end of the text, where there is no character to classify.
    EXPECT_EQ(buffer.word_class_at(CharOffset(1)), WordClass::Space);
    EXPECT_EQ(buffer.run_class_at(CharOffset(1)), std::nullopt);
    EXPECT_EQ(buffer.word_class_at(CharOffset(3)), std::nullopt);
}

TEST(Motion, WordMotionsOfTheListedCases) {
    struct Case {
        std::string_view text;
        std::size_t from;
        Motion kind;
        // The flag is true when a step found nowhere to go. From 4 in "foo bar" a word forward
        // still reaches the end at 7, so it is false; from 7 it can't move, so it is true.
        MotionTarget target;
    };
    // WordEnd from 2 in "foo  bar" starts on the end of a word already, so it crosses both spaces
    // to the r at 7. In "foo" the same start has no next word, and the cursor stays at 2 with the
    // flag set.
    const Case cases[] = {
        {"foo bar", 0, Motion::WordForward, {CharOffset(4), false}},
        {"foo bar", 4, Motion::WordForward, {CharOffset(7), false}},
        {"foo bar", 7, Motion::WordForward, {CharOffset(7), true}},
        {"foo  bar", 0, Motion::WordEnd, {CharOffset(2), false}},
        {"foo  bar", 2, Motion::WordEnd, {CharOffset(7), false}},
        {"  foo", 2, Motion::WordBackward, {CharOffset(2), true}},
        {"a.b", 0, Motion::WordForward, {CharOffset(1), false}},
        {"foo bar", 6, Motion::WordBackward, {CharOffset(4), false}},
        {"ab\ncd", 2, Motion::Right, {CharOffset(3), false}},
        {"ab\ncd", 3, Motion::Left, {CharOffset(2), false}},
        {"ab", 0, Motion::Left, {CharOffset(0), true}},
        {"ab\ncd", 4, Motion::LineStart, {CharOffset(3), false}},
        {"ab\ncd", 3, Motion::LineStart, {CharOffset(3), true}},
        {"ab\ncd", 0, Motion::LineEnd, {CharOffset(2), false}},
        {"ab\ncd", 2, Motion::LineEnd, {CharOffset(2), true}},
        {"foo bar", 0, Motion::WordEnd, {CharOffset(2), false}},
        {"foo", 2, Motion::WordEnd, {CharOffset(2), true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(move(c.text, c.from, c.kind), c.target) << c.text << " from " << c.from;
    }
}

TEST(Motion, CountsRepeatAndLineEndCountsLines) {
    EXPECT_EQ(move("a b c d", 0, Motion::WordForward, 2), (MotionTarget{CharOffset(4), false}));
    // The steps go 0, 2, 3 and then stick, so the count of 5 is cut short and the flag is set.
    EXPECT_EQ(move("a b", 0, Motion::WordForward, 5), (MotionTarget{CharOffset(3), true}));
    EXPECT_EQ(move("ab\ncd\nef", 0, Motion::LineEnd, 2), (MotionTarget{CharOffset(5), false}));
    // A LineEnd count larger than the number of lines settles on the end of the last line without
    // setting the flag, unlike the word motion above.
    EXPECT_EQ(move("ab\ncd\nef", 0, Motion::LineEnd, 9), (MotionTarget{CharOffset(8), false}));
    EXPECT_EQ(move("ab", 1, Motion::Right, 0), (MotionTarget{CharOffset(1), false}));
    // Offset 3 is past the end of a two-character text and is refused rather than clamped; offset
    // 2 would be the last valid one.
    auto past = TextBuffer("ab").motion(CharOffset(3), Motion::Left, 1);
    EXPECT_FALSE(past);
}

TEST(TextObject, WordsOfTheListedCases) {
    TextBuffer three("foo bar baz");
    EXPECT_EQ(three.text_object(CharOffset(1), TextObject::InnerWord, 1)->range,
              CharRange::ordered(CharOffset(0), CharOffset(3)));
    // Around a word includes the blank after it, hence 4 and not 3; a count of 2 takes the second
    // word with its blank, up to 8.
    EXPECT_EQ(three.text_object(CharOffset(1), TextObject::AroundWord, 1)->range,
              CharRange::ordered(CharOffset(0), CharOffset(4)));
    EXPECT_EQ(three.text_object(CharOffset(1), TextObject::AroundWord, 2)->range,
              CharRange::ordered(CharOffset(0), CharOffset(8)));
    // The last word has no blank after it, so the one before it is taken and the range starts at
    // 3.
    TextBuffer two("foo bar");
    EXPECT_EQ(two.text_object(CharOffset(5), TextObject::AroundWord, 1)->range,
              CharRange::ordered(CharOffset(3), CharOffset(7)));
    // Offset 3 is the line feed of the empty line. The result is an empty range there, so neither
    // the line feed nor a neighbouring line is included.
    TextBuffer blank("ab\n\ncd");
    EXPECT_EQ(blank.text_object(CharOffset(3), TextObject::InnerWord, 1)->range, CharRange::empty_at(CharOffset(3)));
}

TEST(TextObject, LinesOfTheListedCases) {
    TextBuffer buffer("ab\ncd");
    // The last line has no line feed of its own, so the range takes the one before it, at 2. The
    // first line takes the one after it, so removing either leaves no blank line behind.
    auto last = buffer.text_object(CharOffset(4), TextObject::Lines, 1);
    EXPECT_EQ(last->range, CharRange::ordered(CharOffset(2), CharOffset(5)));
    EXPECT_TRUE(last->linewise);
    EXPECT_EQ(buffer.text_object(CharOffset(0), TextObject::Lines, 1)->range,
              CharRange::ordered(CharOffset(0), CharOffset(3)));
    auto text = buffer.text_object(CharOffset(0), TextObject::LineText, 2);
    EXPECT_EQ(text->range, CharRange::ordered(CharOffset(0), CharOffset(5)));
    EXPECT_FALSE(text->linewise);
}

TEST(OperatorPlan, RangesPastTheEndAreRefused) {
    TextBuffer buffer("abc");
    auto plan =
        buffer.operator_plan(ObjectRange{CharRange::ordered(CharOffset(1), CharOffset(5)), false}, Operator::Delete);
    ASSERT_FALSE(plan);
    // The error carries the offending offset and the length of the text, here 5 against 3.
    EXPECT_EQ(plan.error(), (RangeError{RangeError::OutOfBounds{CharOffset(5), 3}}));
}

} // namespace
} // namespace text
