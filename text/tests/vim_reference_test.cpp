// Motions and text objects compared with vim itself (Debian's vim, run headless with no configuration).
//
// Deliberate differences from vim, kept out of the compared cases:
// - Our Left and Right cross line breaks (vim's h and l stop at the line's ends unless 'whichwrap' says so).
// - Our LineEnd answers the offset after the line's last character; vim's normal-mode cursor rests on that
//   last character, so the comparison moves ours one back on a non-empty line.
// - An empty line is a word for vim's w, b and e; our word motions treat the line feed as white space and
//   pass over empty lines.
// - Our motions may reach the end of the text (len_chars) and report `stopped`; vim keeps the cursor on the
//   last character and beeps, so the comparison moves an answer of len_chars one back.
// - vim gives emoji, CJK and other scripts classes of their own; ours has three classes (space, word,
//   punctuation) from the Unicode properties. The compared texts use ASCII and Latin-1 letters.
// - With a count, vim's aw takes the white space before the first word when the last word has none after it;
//   ours only adds the runs that follow, so counted aw is compared where the words are followed by spaces.
//   Started on white space, vim's counted aw leaves the white space after its last word; ours takes it, so
//   counted aw is compared from words only.
// - When a count asks for more runs than the line holds, vim refuses the whole object (and deletes nothing);
//   ours stops early at the line's end.
// - Caret positions after operators follow our plans (range start), not vim's first-non-blank rules, so only
//   the resulting texts of operators and pastes are compared.

#include <text/text_document.hpp>

#include "support/peer.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace text {
namespace {

const std::string kVim = "/usr/bin/vim";

struct VimCase {
    std::string text;   // lines joined by line feeds
    std::size_t offset; // where the cursor starts
    std::string keys;   // what vim runs with :normal!
    // Our answer in vim's terms: "line charcol" for motions, the text with '|' for line feeds otherwise.
    std::function<std::string(TextDocument&, CharOffset)> ours;
    bool compares_cursor = false; // motions compare the cursor, everything else the resulting text
};

std::string vim_string(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "''";
        else
            out += c;
    }
    return out + "'";
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            return lines;
        start = nl + 1;
    }
}

std::string as_vim_text(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\n')
            c = '|';
    }
    return out;
}

std::string cursor_of(const TextBuffer& buffer, CharOffset at) {
    auto pos = buffer.position_at(at);
    return fmt::format("{} {}", pos->line.value + 1, pos->column + 1);
}

std::function<std::string(TextDocument&, CharOffset)> motion(Motion kind, std::size_t count = 1) {
    return [=](TextDocument& doc, CharOffset at) {
        CharOffset target = doc.buffer().motion(at, kind, count)->offset;
        if (kind != Motion::LineEnd && target.value == doc.buffer().len_chars() && target.value > 0) {
            target = target - 1;
        }
        if (kind == Motion::LineEnd) {
            auto line = doc.buffer().line_extent(doc.buffer().position_at(target)->line);
            if (line.end > line.start)
                target = target - 1;
        }
        return cursor_of(doc.buffer(), target);
    };
}

std::function<std::string(TextDocument&, CharOffset)> operate(TextObject object, std::size_t count, Operator op) {
    return [=](TextDocument& doc, CharOffset at) {
        auto range = doc.buffer().text_object(at, object, count);
        EXPECT_TRUE(doc.apply_operator(*range, op));
        return as_vim_text(doc.buffer().text().to_string());
    };
}

std::function<std::string(TextDocument&, CharOffset)> yank_and_paste(TextObject object, PasteSide side,
                                                                     std::size_t count) {
    return [=](TextDocument& doc, CharOffset at) {
        auto range = doc.buffer().text_object(at, object, 1);
        auto yanked = doc.apply_operator(*range, Operator::Yank);
        Registers registers;
        registers.record(std::nullopt, Append::No, yanked->text, yanked->linewise);
        // Like vim, the caret goes to the start of the yanked text before the paste.
        EXPECT_TRUE(doc.paste(yanked->caret, *registers.unnamed(), side, count));
        return as_vim_text(doc.buffer().text().to_string());
    };
}

std::vector<VimCase> cases() {
    std::vector<VimCase> out;
    const std::string words = "foo bar.baz(qux)  end_1 x";
    for (std::size_t at = 0; at < 24; ++at) {
        out.push_back({words, at, "w", motion(Motion::WordForward), true});
        out.push_back({words, at, "e", motion(Motion::WordEnd), true});
        out.push_back({words, at, "2w", motion(Motion::WordForward, 2), true});
        if (at > 0)
            out.push_back({words, at, "b", motion(Motion::WordBackward), true});
        out.push_back({words, at, "0", motion(Motion::LineStart), true});
        out.push_back({words, at, "$", motion(Motion::LineEnd), true});
    }
    const std::string lines = "if x:\n    caf\xC3\xA9 = 1\n  \xC3\xA9t\xC3\xA9 + b\nend";
    for (std::size_t at : {0u, 3u, 4u, 6u, 10u, 14u, 16u, 20u, 24u, 27u}) {
        out.push_back({lines, at, "w", motion(Motion::WordForward), true});
        out.push_back({lines, at, "e", motion(Motion::WordEnd), true});
        out.push_back({lines, at, "b", motion(Motion::WordBackward), true});
        out.push_back({lines, at, "2$", motion(Motion::LineEnd, 2), true});
        out.push_back({lines, at, "dd", operate(TextObject::Lines, 1, Operator::Delete)});
        out.push_back({lines, at, "2dd", operate(TextObject::Lines, 2, Operator::Delete)});
        out.push_back({lines, at, "9dd", operate(TextObject::Lines, 9, Operator::Delete)});
        out.push_back({lines, at, "yyp", yank_and_paste(TextObject::Lines, PasteSide::After, 1)});
        out.push_back({lines, at, "yyP", yank_and_paste(TextObject::Lines, PasteSide::Before, 1)});
        out.push_back({lines, at, "yy3p", yank_and_paste(TextObject::Lines, PasteSide::After, 3)});
    }
    const std::string phrase = "one two  three, four";
    for (std::size_t at = 0; at < 20; ++at) {
        out.push_back({phrase, at, "diw", operate(TextObject::InnerWord, 1, Operator::Delete)});
        if (at < 15)
            out.push_back({phrase, at, "d2iw", operate(TextObject::InnerWord, 2, Operator::Delete)});
        out.push_back({phrase, at, "daw", operate(TextObject::AroundWord, 1, Operator::Delete)});
        out.push_back({phrase, at, "yiwp", yank_and_paste(TextObject::InnerWord, PasteSide::After, 1)});
        out.push_back({phrase, at, "yiwP", yank_and_paste(TextObject::InnerWord, PasteSide::Before, 1)});
        out.push_back({phrase, at, "yiw2p", yank_and_paste(TextObject::InnerWord, PasteSide::After, 2)});
    }
    const std::string spaced = "alpha beta  gamma delta x";
    for (std::size_t at = 0; at < 17; ++at) {
        if (spaced[at] != ' ')
            out.push_back({spaced, at, "d2aw", operate(TextObject::AroundWord, 2, Operator::Delete)});
    }
    return out;
}

TEST(VimReference, MotionsTextObjectsAndPastesAgreeWithVim) {
    ASSERT_TRUE(std::filesystem::exists(kVim)) << "vim is a test peer (package vim)";
    auto all = cases();
    test::TempFolder folder;
    std::string script = "let g:out = []\n";
    for (const auto& c : all) {
        TextBuffer buffer(c.text);
        auto pos = buffer.position_at(CharOffset(c.offset));
        std::string list;
        for (const auto& line : split_lines(c.text))
            list += (list.empty() ? "" : ", ") + vim_string(line);
        script += "silent! %delete _\n";
        script += fmt::format("call setline(1, [{}])\n", list);
        script += fmt::format("call setcursorcharpos({}, {})\n", pos->line.value + 1, pos->column + 1);
        script += fmt::format("silent! normal! {}\n", c.keys);
        script += "call add(g:out, line('.') . ' ' . charcol('.') . '#' . join(getline(1, '$'), '|'))\n";
    }
    script += fmt::format("call writefile(g:out, {})\nqa!\n", vim_string((folder.path() / "out.txt").string()));
    test::write_file(folder.path() / "script.vim", script);
    auto run = test::run_peer(
        {kVim, "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", "-S", (folder.path() / "script.vim").string()}, 60);
    ASSERT_TRUE(run);
    std::istringstream results(test::read_file(folder.path() / "out.txt"));
    for (const auto& c : all) {
        std::string line;
        ASSERT_TRUE(std::getline(results, line)) << "vim gave fewer answers than cases";
        std::size_t hash = line.find('#');
        std::string vim_cursor = line.substr(0, hash);
        std::string vim_text = line.substr(hash + 1);
        TextDocument doc = *TextDocument::from_text(c.text);
        std::string ours = c.ours(doc, CharOffset(c.offset));
        EXPECT_EQ(ours, c.compares_cursor ? vim_cursor : vim_text)
            << "keys " << c.keys << " at " << c.offset << " in \"" << as_vim_text(c.text) << "\"";
    }
}

} // namespace
} // namespace text
