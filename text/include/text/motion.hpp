#pragma once

// The vocabulary of cursor motions, word classes, text objects, operator plans and paste plans. The
// computations are TextBuffer methods (text_buffer.hpp); none of them changes the text.

#include <text/position.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace text {

enum class WordClass : std::uint8_t { Space, Word, Punctuation };

// Space for Unicode white space; Word for letters and digits (Unicode) and the underscore; else Punctuation.
WordClass word_class_of(char32_t c);

enum class Motion : std::uint8_t { Left, Right, LineStart, LineEnd, WordForward, WordBackward, WordEnd };

struct MotionTarget {
    CharOffset offset;
    bool stopped = false; // the motion could not go as far as asked
    friend bool operator==(const MotionTarget&, const MotionTarget&) = default;
};

enum class TextObject : std::uint8_t { InnerWord, AroundWord, LineText, Lines };

struct ObjectRange {
    CharRange range;
    bool linewise = false;
    friend bool operator==(const ObjectRange&, const ObjectRange&) = default;
};

enum class Operator : std::uint8_t { Delete, Change, Yank };

struct OperatorPlan {
    std::string text;        // a copy of the characters in the range
    std::string replacement; // empty, or one line feed for a line-wise change
    CharRange range;
    CharOffset caret;
    bool linewise = false;
    bool edits = true; // false for a yank
};

enum class PasteSide : std::uint8_t { Before, After };

struct PastePlan {
    std::string text;
    CharOffset at;
    bool leading_break = false;
};

// Counts typed before a motion, an object or a paste are capped here, so a mistyped "4000000000p" cannot
// build a text of billions of copies.
constexpr std::size_t kMaxCount = 100000;
// A paste's count is lowered further so the repeated text stays within this many bytes.
constexpr std::size_t kMaxPasteBytes = std::size_t{64} << 20;

} // namespace text
