// The vim key tables themselves, and the rows that the cases against vim cannot reach: named keys,
// the folds, and keys where the key map means to differ from vim.

#include "key_fixture.hpp"

#include <editor/modes/vim_keymap.hpp>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace editor::testing {
namespace {

using app::VimMode;
using gui::NamedKey;
using modes::vim::Keymap;

constexpr Keymap kKeymaps[] = {Keymap::Normal,          Keymap::Visual,      Keymap::Insert,       Keymap::CommandLine,
                               Keymap::OperatorPending, Keymap::AfterG,      Keymap::VisualAfterG, Keymap::AfterZ,
                               Keymap::AfterBracket,    Keymap::InnerObject, Keymap::AroundObject};

TEST(VimTables, EveryRowIsNamedDescribedAndFoundByItsKey) {
    for (Keymap keymap : kKeymaps) {
        const auto rows = modes::vim::bindings(keymap);
        EXPECT_FALSE(rows.empty()) << static_cast<int>(keymap);
        std::set<std::uint16_t> keys;
        for (const auto& row : rows) {
            const std::string where = fmt::format("table {} key {}", static_cast<int>(keymap), row.key.value);
            EXPECT_TRUE(keys.insert(row.key.value).second) << where;
            EXPECT_FALSE(row.name.empty()) << where;
            EXPECT_FALSE(row.description.empty()) << where;
            EXPECT_NE(row.run, nullptr) << where;
            EXPECT_EQ(modes::vim::find(keymap, row.key), &row) << where;
        }
    }
    EXPECT_EQ(modes::vim::find(Keymap::Normal, modes::vim::KeyCode::character('Q')), nullptr);
    EXPECT_EQ(modes::vim::find(Keymap::Normal, modes::vim::KeyCode{}), nullptr);
}

// Keys as text: "<Left>" and the like name a key, anything else is typed character by character.
void feed_keys(app::EditorApp& editor, std::string_view keys) {
    static const std::pair<std::string_view, NamedKey> kNamed[] = {
        {"<Left>", NamedKey::ArrowLeft}, {"<Right>", NamedKey::ArrowRight},
        {"<Up>", NamedKey::ArrowUp},     {"<Down>", NamedKey::ArrowDown},
        {"<Home>", NamedKey::Home},      {"<End>", NamedKey::End},
        {"<BS>", NamedKey::Backspace},   {"<Del>", NamedKey::Delete},
        {"<Esc>", NamedKey::Escape},     {"<CR>", NamedKey::Enter},
        {"<F5>", NamedKey::F5},
    };
    while (!keys.empty()) {
        bool named = false;
        for (const auto& [name, key] : kNamed)
            if (keys.starts_with(name)) {
                press(editor, named_press(key));
                keys.remove_prefix(name.size());
                named = true;
                break;
            }
        if (named)
            continue;
        press(editor, char_press(std::string(1, keys.front())));
        keys.remove_prefix(1);
    }
}

struct NamedKeyCase {
    const char* text;
    std::size_t caret;
    const char* keys;
    const char* want_text;
    std::size_t want_caret;
    VimMode want_mode = VimMode::Normal;
};

TEST(VimTables, NamedKeysAndRowsWhereTheKeyMapDiffersFromVim) {
    const NamedKeyCase cases[] = {
        // normal mode's named keys
        {"abc\ndef", 2, "<Left>x", "ac\ndef", 1},
        {"abc\ndef", 0, "<Right>x", "ac\ndef", 1},
        {"abc\ndef", 1, "<Down>", "abc\ndef", 5},
        {"abc\ndef", 5, "<Up>", "abc\ndef", 1},
        {"abc\ndef", 2, "<Home>x", "bc\ndef", 0},
        {"abc\ndef", 0, "<End>", "abc\ndef", 3},
        {"abc", 2, "<BS>", "ac", 1, VimMode::Insert},
        {"abc", 1, "<Del>", "ac", 1, VimMode::Insert},
        {"abc", 0, "2<Del>", "c", 0, VimMode::Insert},
        // a named key the mode binds ends what was pending
        {"abc", 0, "d<Right>x", "ac", 1},
        {"abc", 0, "r<Right>x", "ac", 1},
        {"abc", 0, "r<F5>x", "bc", 0},
        // indenting by one step a key, as the standard map does
        {"ab", 0, ">", "    ab", 4},
        {"    ab", 4, "<", "ab", 2},
        // "dz" is nothing; the key after it is read afresh
        {"abc", 0, "dzx", "bc", 0},
        // "r[" replaces with the bracket
        {"abc", 0, "r[", "[bc", 0},
        // the visual modes' named keys
        {"abc", 0, "v<Right>d", "c", 0},
        {"abc", 2, "v<Left>d", "a", 1},
        {"abcd", 2, "v<Home>d", "d", 0},
        {"abc\ndef", 0, "v<End>d", "def", 0},
        {"abc\ndef", 0, "v<Down>d", "ef", 0},
        {"abc\ndef", 4, "v<Up>d", "ef", 0},
        {"abc", 0, "vl<Del>", "c", 0},
        {"abc", 0, "vl<Esc>x", "ac", 1},
        {"ab\ncd", 0, "Vj>", "    ab\n    cd", 7, VimMode::VisualLine}, // the selection stays
        {"    ab\n    cd", 0, "Vj<", "ab\ncd", 3, VimMode::VisualLine},
        // insert mode's named keys
        {"ab", 1, "i<Left>X<Esc>", "Xab", 1},
        {"ab", 1, "i<Right>X<Esc>", "abX", 3},
        {"ab", 1, "i<Home>X<Esc>", "Xab", 1},
        {"ab", 0, "i<End>X<Esc>", "abX", 3},
        {"ab\ncd", 4, "i<Up>X<Esc>", "aXb\ncd", 2},
        {"ab\ncd", 0, "i<Down>X<Esc>", "ab\nXcd", 4},
        {"ab", 1, "i<BS><Esc>", "b", 0},
        {"ab", 1, "i<Del><Esc>", "a", 1},
        {"ab", 1, "i<CR><Esc>", "a\nb", 2},
    };
    for (const NamedKeyCase& c : cases) {
        auto editor = editor_with(c.text, app::KeymapProfile::Vim);
        {
            modes::EditContext ctx = editor.context();
            ctx.select(text::CharOffset(c.caret), text::CharOffset(c.caret));
        }
        feed_keys(editor, c.keys);
        const std::string where = fmt::format("keys {} on {:?}", c.keys, c.text);
        EXPECT_EQ(text_of(editor), c.want_text) << where;
        EXPECT_EQ(caret_of(editor), c.want_caret) << where;
        EXPECT_EQ(editor.active_pane().vim_mode, c.want_mode) << where;
    }
}

TEST(VimTables, TheCommandLineEditsItsLineAndLeaves) {
    auto editor = editor_with("abc", app::KeymapProfile::Vim);
    feed_keys(editor, ":ab<BS>");
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::Command);
    EXPECT_EQ(editor.prompt_line, "a");
    feed_keys(editor, "<BS><BS>");
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::Normal);
    feed_keys(editor, "/xy<Esc>");
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::Normal);
    EXPECT_EQ(editor.prompt_line, "");
    feed_keys(editor, "x");
    EXPECT_EQ(text_of(editor), "bc");
}

// The folds follow indentation: a line with deeper lines under it heads a fold.
TEST(VimTables, FoldKeysCloseOpenAndStepBetweenFolds) {
    const char* const text = "one\n    a\n    b\ntwo\n    c\nend";
    struct FoldCase {
        std::size_t from_line;
        const char* keys;
        std::size_t want_line;
    };
    const FoldCase cases[] = {
        {0, "zcj", 3}, {0, "zazaj", 1}, {0, "zaj", 3}, {0, "zczoj", 1}, {5, "zMk", 3}, {0, "zMzRj", 1},
        {0, "zj", 3},  {5, "zk", 3},    {1, "zc", 0},  {0, "zxj", 1}, // "zx" is no fold key: the z and the x are
                                                                      // dropped
    };
    for (const FoldCase& c : cases) {
        auto editor = editor_with(text, app::KeymapProfile::Vim);
        {
            modes::EditContext ctx = editor.context();
            ctx.select(ctx.extent(c.from_line).start, ctx.extent(c.from_line).start);
        }
        feed_keys(editor, c.keys);
        modes::EditContext ctx = editor.context();
        EXPECT_EQ(ctx.line_of(ctx.caret()), c.want_line) << c.keys << " from line " << c.from_line;
        EXPECT_EQ(text_of(editor), text) << c.keys;
    }
}

} // namespace
} // namespace editor::testing

namespace editor::testing {
namespace {

std::size_t caret_line_of(app::EditorApp& editor) {
    modes::EditContext ctx = editor.context();
    return ctx.line_of(ctx.caret());
}

// The Control rows page by the pane's height, redo, select a block, open a statement line and reach the next
// pane; a Control chord ends what was pending.
TEST(VimTables, ControlRowsPageRedoSelectABlockOpenALineAndReachTheNextPane) {
    auto editor = editor_with("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9", app::KeymapProfile::Vim);
    editor.active_pane_mut().visible_lines = 4;
    const std::pair<const char*, std::size_t> pages[] = {{"f", 4}, {"d", 6}, {"u", 4}, {"b", 0}};
    for (const auto& [letter, line] : pages) {
        press(editor, char_press(letter, ctrl()));
        EXPECT_EQ(caret_line_of(editor), line) << "Ctrl+" << letter;
    }
    // "d" then Ctrl+F: the operator is gone and x deletes one character.
    feed_keys(editor, "d");
    press(editor, char_press("f", ctrl()));
    EXPECT_EQ(caret_line_of(editor), 4u);
    feed_keys(editor, "xu");
    press(editor, char_press("r", ctrl()));
    EXPECT_EQ(text_of(editor), "l0\nl1\nl2\nl3\n4\nl5\nl6\nl7\nl8\nl9");

    press(editor, char_press("v", ctrl()));
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::VisualBlock);
    press(editor, char_press("v", ctrl()));
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::Normal);
    feed_keys(editor, "v");
    press(editor, char_press("v", ctrl()));
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::VisualBlock);
    feed_keys(editor, "<Esc>");

    press(editor, named_press(NamedKey::Enter, ctrl()));
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::Insert);
    EXPECT_EQ(caret_line_of(editor), 5u);
    press(editor, named_press(NamedKey::Enter, ctrl(true)));
    EXPECT_EQ(caret_line_of(editor), 5u);
    EXPECT_EQ(editor.active_document().text()->buffer().len_lines(), 12u);
    feed_keys(editor, "<Esc>");

    (void)app::update(editor, app::msg::MenuCommand{app::Command::SplitLeftRight});
    const auto split = editor.active_pane().id;
    press(editor, char_press("w", ctrl()));
    EXPECT_NE(editor.active_pane().id, split);
    press(editor, char_press("w", ctrl()));
    EXPECT_EQ(editor.active_pane().id, split);
}

} // namespace
} // namespace editor::testing
