#include <editor/compare/line_diff.hpp>

#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

namespace {

TEST(BufferLineDiff, NumbersLinesAsTheBufferDoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},       {"a\nb\n", "a\nc\n"}, {"a\nb", "a\nb\n"}, {"one\ntwo\nthree\n", "zero\none\nthree\nfour"},
        {"\n\n", "\n"},
    };
    for (const auto& [old_text, new_text] : cases) {
        auto ours = editor::compare::line_diff(text::TextBuffer(old_text), text::TextBuffer(new_text));
        auto plain = diff::diff_texts(old_text, new_text);
        EXPECT_EQ(ours.changes, plain.changes) << old_text << " | " << new_text;
        EXPECT_EQ(ours.a_lines, text::TextBuffer(old_text).content_lines());
        EXPECT_EQ(ours.b_lines, text::TextBuffer(new_text).content_lines());
    }
}

} // namespace
