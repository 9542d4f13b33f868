#include <editor/compare/line_diff.hpp>

#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Every break the buffer knows ends a line, and each line is what line_content gives for it.
TEST(BufferLineDiff, LinesAreTheBuffersLinesForEveryBreak) {
    const std::string texts[] = {
        "a\nb\n",
        "a\x0b"
        "b\x0c"
        "c",
        "a\xc2\x85"
        "b\n",
        "x\xe2\x80\xa8y\xe2\x80\xa9z",
        "\xc3\xa9\n\n",
        "one\x0b",
        "tail\xe2\x80\xa9",
        "\n",
        "\xc2\xa9\xe2\x80\xa0",
    };
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            text::TextBuffer old_text(a);
            text::TextBuffer new_text(b);
            auto own_lines = [](const text::TextBuffer& buffer) {
                std::vector<std::string> out;
                for (std::size_t i = 0; i < buffer.content_lines(); ++i)
                    out.push_back(buffer.line_content(text::LineNo(i)).to_string());
                return out;
            };
            auto old_lines = own_lines(old_text);
            auto new_lines = own_lines(new_text);
            auto expected = diff::diff(diff::lines(old_lines), diff::lines(new_lines));
            auto ours = editor::compare::line_diff(old_text, new_text);
            EXPECT_EQ(ours.changes, expected.changes) << a << " | " << b;
            EXPECT_EQ(ours.a_lines, old_lines.size());
            EXPECT_EQ(ours.b_lines, new_lines.size());
        }
    }
}

} // namespace
