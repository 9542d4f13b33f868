// The vim key map where it means to differ from vim, and its bounds.

#include "key_fixture.hpp"

#include <editor/app/keys/key_owner.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace editor::testing {
namespace {

using app::VimMode;
using gui::NamedKey;

app::EditorApp vim_editor(std::string_view text) {
    return editor_with(text, app::KeymapProfile::Vim);
}

void feed_text(app::EditorApp& editor, std::string_view keys) {
    for (char c : keys)
        press(editor, char_press(std::string(1, c)));
}

TEST(VimKeyMap, HugeCountsAreCappedAndNeverFreeze) {
    // Uncapped, the counts would repeat the edits for days (this test would run out of time).
    auto editor = vim_editor("abc\ndef\n");
    feed_text(editor, "9999999999999999999999999x");
    feed_text(editor, "999999999p");
    feed_text(editor, "999999999dd");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_LE(editor.active_pane().vim_pending.count.value_or(0), text::kMaxCount);
}

// Escape cancels what is pending but keeps a count: "5", Escape, "x" deletes five characters. An operator followed
// by a key that is no motion is dropped, and the key is then read as in normal mode.
TEST(VimKeyMap, EscapeKeepsACountAndAnUnfinishedOperatorIsDropped) {
    auto editor = vim_editor("abcdefgh");
    feed_text(editor, "5");
    press(editor, named_press(NamedKey::Escape));
    EXPECT_EQ(editor.active_pane().vim_pending.count, 5u);
    feed_text(editor, "x");
    EXPECT_EQ(text_of(editor), "fgh");
    feed_text(editor, "dx");
    EXPECT_EQ(text_of(editor), "gh");
    EXPECT_EQ(editor.registers.unnamed()->text, "f");
    // In a visual mode too: Escape leaves it and the count stays.
    feed_text(editor, "v2");
    press(editor, named_press(NamedKey::Escape));
    EXPECT_EQ(editor.active_pane().vim_mode, app::VimMode::Normal);
    feed_text(editor, "x");
    EXPECT_EQ(text_of(editor), "");
}

// A paging chord turns one page (Ctrl-D and Ctrl-U half of one) whatever count was typed before it; the count is
// not the chord's and waits for the next command that takes one. PageDown and PageUp are written 'F' and 'B'.
TEST(VimKeyMap, ACountBeforeAPagingChordWaitsForTheNextCommand) {
    struct Case {
        char chord;
        const char* count;
        long lines; // how far the caret moves, with four lines shown
    };
    const Case cases[] = {
        {'f', "3", 4}, {'b', "3", -4}, {'d', "3", 2}, {'u', "3", -2}, {'f', "", 4}, {'b', "", -4},
        {'d', "", 2},  {'u', "", -2},  {'F', "3", 4}, {'B', "3", -4}, {'F', "", 4}, {'B', "", -4},
    };
    std::string text;
    for (int line = 0; line < 60; ++line)
        text += "line " + std::to_string(line) + "\n";
    for (const Case& c : cases) {
        auto editor = vim_editor(text);
        editor.active_pane_mut().visible_lines = 4;
        feed_text(editor, "30G");
        feed_text(editor, c.count);
        if (c.chord == 'F' || c.chord == 'B')
            press(editor, named_press(c.chord == 'F' ? NamedKey::PageDown : NamedKey::PageUp));
        else
            press(editor, char_press(std::string(1, c.chord), ctrl()));
        const std::string key = c.chord == 'F'   ? "PageDown"
                                : c.chord == 'B' ? "PageUp"
                                                 : std::string("Ctrl-") + c.chord;
        const std::string where = key + " after \"" + c.count + "\"";
        EXPECT_EQ(editor.active_pane().vim_pending.count.has_value(), *c.count != '\0') << where;
        feed_text(editor, "x");
        modes::EditContext ctx = editor.context();
        const std::size_t line = ctx.line_of(ctx.caret());
        EXPECT_EQ(static_cast<long>(line), 29 + c.lines) << where;
        EXPECT_EQ(text_of(editor).size(), text.size() - (*c.count != '\0' ? 3 : 1)) << where;
        EXPECT_FALSE(editor.active_pane().vim_pending.count) << where;
    }
}

// A paging key turns the page before the half-typed command is read, so the operator typed before it (with its
// count) waits for the motion after it, and a count typed before the page waits too (vim ends them instead).
TEST(VimKeyMap, APagingKeyBetweenAnOperatorAndItsMotionKeepsTheOperator) {
    struct Case {
        const char* start;  // typed first, to place the caret
        const char* before; // typed before the paging key
        NamedKey page;
        const char* after;   // typed after it
        std::string deleted; // the lines the command took
        std::size_t caret_line;
    };
    const Case cases[] = {
        {"", "d", NamedKey::PageDown, "d", "line 4\n", 4}, {"", "2d", NamedKey::PageDown, "d", "line 4\nline 5\n", 4},
        {"", "d", NamedKey::PageDown, "w", "line ", 4},    {"", "d", NamedKey::PageDown, "$", "line 4", 4},
        {"10G", "y", NamedKey::PageUp, "y", "", 5},        {"10G", "d", NamedKey::PageUp, "d", "line 5\n", 5},
    };
    std::string text;
    for (int line = 0; line < 20; ++line)
        text += "line " + std::to_string(line) + "\n";
    for (const Case& c : cases) {
        const std::string where =
            std::string(c.start) + c.before + (c.page == NamedKey::PageDown ? "<PageDown>" : "<PageUp>") + c.after;
        auto editor = vim_editor(text);
        editor.active_pane_mut().visible_lines = 4;
        feed_text(editor, c.start);
        feed_text(editor, c.before);
        press(editor, named_press(c.page));
        EXPECT_TRUE(std::holds_alternative<modes::pending::Operator>(editor.active_pane().vim_pending.prefix)) << where;
        feed_text(editor, c.after);
        std::string expected = text;
        if (!c.deleted.empty())
            expected.erase(expected.find(c.deleted, expected.find("line " + std::to_string(c.caret_line))),
                           c.deleted.size());
        EXPECT_EQ(text_of(editor), expected) << where;
        modes::EditContext ctx = editor.context();
        EXPECT_EQ(ctx.line_of(ctx.caret()), c.caret_line) << where;
        EXPECT_TRUE(modes::no_prefix(editor.active_pane().vim_pending.prefix)) << where;
    }
}

TEST(VimKeyMap, NamedEditingKeysInNormalModeEnterInsert) {
    auto editor = vim_editor("ab");
    feed_text(editor, "3");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "\n\n\nab");
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::Insert);
    press(editor, named_press(NamedKey::Escape));
    feed_text(editor, "u");
    EXPECT_EQ(text_of(editor), "ab");
}

TEST(VimKeyMap, InsertTypingUndoesAsOneStepAndPairsBrackets) {
    auto editor = vim_editor("");
    feed_text(editor, "if(x");
    press(editor, named_press(NamedKey::Escape));
    EXPECT_EQ(text_of(editor), "f(x)");
    EXPECT_EQ(caret_of(editor), 3u); // Escape never steps back
    feed_text(editor, "u");
    EXPECT_EQ(text_of(editor), "");
    press(editor, char_press("r", ctrl()));
    EXPECT_EQ(text_of(editor), "f(x)");
}

TEST(VimKeyMap, SearchPromptAndRepeat) {
    auto editor = vim_editor("one two one two");
    feed_text(editor, "/two");
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::Search);
    EXPECT_EQ(editor.prompt_line, "two");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(caret_of(editor), 4u);
    feed_text(editor, "n");
    EXPECT_EQ(caret_of(editor), 12u);
    feed_text(editor, "n");
    EXPECT_EQ(caret_of(editor), 4u);
    feed_text(editor, "/");
    press(editor, named_press(NamedKey::Enter));
    feed_text(editor, "n");
    EXPECT_EQ(caret_of(editor), 4u); // an empty search finds nothing
}

TEST(VimKeyMap, SubstitutionsAndTheirErrors) {
    auto editor = vim_editor("aaa\naaa\naaa");
    feed_text(editor, ":s/a/b/");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "baa\naaa\naaa");
    feed_text(editor, ":%s/a/c/xg");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "bcc\nccc\nccc");
    feed_text(editor, "u");
    EXPECT_EQ(text_of(editor), "baa\naaa\naaa");
    feed_text(editor, ":%s/(/x/");
    press(editor, named_press(NamedKey::Enter));
    ASSERT_TRUE(editor.status.has_value());
    EXPECT_TRUE(editor.status->text.starts_with("Bad pattern: "));
    EXPECT_EQ(text_of(editor), "baa\naaa\naaa");
    feed_text(editor, ":%s/(a+)+$/x/");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "bx\nx\nx"); // short lines stay within the engine's limits
}

TEST(VimKeyMap, VisualLineSubstitutionTouchesOnlyTheSelectedLines) {
    auto editor = vim_editor("a\na\na\na");
    feed_text(editor, "jVj:");
    EXPECT_EQ(editor.prompt_line, "'<,'>");
    feed_text(editor, "s/a/b/");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "a\nb\nb\na");
}

TEST(VimKeyMap, BlockAppendAtLineEnds) {
    auto editor = vim_editor("ab\nabcd\na");
    press(editor, char_press("v", ctrl()));
    feed_text(editor, "jj$A;");
    press(editor, named_press(NamedKey::Escape));
    EXPECT_EQ(text_of(editor), "ab;\nabcd;\na;");
    feed_text(editor, "u");
    EXPECT_EQ(text_of(editor), "ab\nabcd\na");
}

TEST(VimKeyMap, ReadOnlyDocumentsStayInNormalMode) {
    auto editor = vim_editor("abc");
    editor.active_document_mut().read_only = true;
    feed_text(editor, "ixo");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "abc");
    EXPECT_EQ(editor.active_pane().vim_mode, VimMode::Normal);
}

TEST(VimKeyMap, BasicRenumberCommand) {
    auto editor = vim_editor("1 PRINT \"A\"\n2 GOTO 1\n");
    editor.active_document_mut().language = text::lang::language("basic");
    feed_text(editor, ":renumber 100 5");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(text_of(editor), "100 PRINT \"A\"\n105 GOTO 100\n");
    feed_text(editor, ":renum 1 2 3");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_EQ(editor.status->text, "Renumber: takes a start and a step, not '3'");
}

TEST(VimKeyMap, KeyboardOwnership) {
    auto editor = vim_editor("abc");
    EXPECT_TRUE(editor.document_owns_keyboard());
    feed_text(editor, ":");
    EXPECT_FALSE(editor.document_owns_keyboard());
    press(editor, named_press(NamedKey::Escape));
    feed_text(editor, "v");
    EXPECT_TRUE(editor.document_owns_keyboard());
    editor.help_open = true;
    EXPECT_TRUE(editor.has_modal());
    EXPECT_TRUE(editor.owns_keyboard());
    EXPECT_FALSE(editor.document_owns_keyboard());
}

// The pane closes only once its save succeeded: a refused write keeps the buffer and its edits.
TEST(VimKeyMap, WriteQuitClosesOnlyAfterTheSaveSucceeded) {
    auto editor = vim_editor("");
    editor.create_tab(loaded_text("kept", "/w/a.txt"), "", true);
    type_into_active(editor, "!");
    const std::size_t tabs = editor.tabs.size();
    (void)editor.take_io_requests();
    auto write_quit = [&] {
        feed_text(editor, ":wq");
        press(editor, named_press(NamedKey::Enter));
        std::vector<io::IoTicket> writes;
        for (const auto& request : editor.take_io_requests())
            if (const auto* write = std::get_if<io::request::Write>(&request))
                writes.push_back(write->ticket);
        EXPECT_EQ(writes.size(), 1u);
        return writes.empty() ? io::IoTicket{0} : writes.front();
    };

    const io::IoTicket refused = write_quit();
    app::update(editor,
                app::msg::HostIo{io::completion::Saved{
                    "/w/a.txt", save_agent::outcome::Failed{"No space left on device", core::IoKind::StorageFull}, 1,
                    refused}});
    EXPECT_EQ(editor.tabs.size(), tabs);
    EXPECT_EQ(text_of(editor), "kept!");
    EXPECT_TRUE(editor.active_document().is_modified());

    const io::IoTicket written = write_quit();
    app::update(editor,
                app::msg::HostIo{io::completion::Saved{"/w/a.txt", save_agent::outcome::Written{}, 2, written}});
    EXPECT_EQ(editor.tabs.size(), tabs - 1);
}

// A relative name after ":tabe" or ":e" starts from the host's project folder, else from the focused file's
// folder; an untitled buffer outside a project has nowhere to start from and says so.
TEST(VimKeyMap, RelativePathsAfterTabeAndEStartFromTheProjectOrTheFilesFolder) {
    auto read_paths = [](app::EditorApp& editor) {
        std::vector<std::string> paths;
        for (const auto& request : editor.take_io_requests())
            if (const auto* read = std::get_if<io::request::Read>(&request))
                if (const auto* op = std::get_if<fs_agent::read_op::Read>(&read->op))
                    paths.push_back(op->path.path);
        return paths;
    };
    struct Case {
        std::optional<std::string> base;
        std::optional<std::string> file; // the focused document's
        std::string command;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {"/p/demo", "/p/demo/src/main.asm", ":tabe notes.md", {"/p/demo/notes.md"}},
        {"/p/demo", "/p/demo/src/main.asm", ":e lib/../io.asm", {"/p/demo/io.asm"}},
        {"/p/demo", std::nullopt, ":tabe notes.md", {"/p/demo/notes.md"}},
        {std::nullopt, "/w/src/main.asm", ":tabe notes.md", {"/w/src/notes.md"}},
        {std::nullopt, "/w/src/main.asm", ":e /abs/x.txt", {"/abs/x.txt"}},
        {std::nullopt, std::nullopt, ":tabe notes.md", {}},
    };
    for (const Case& c : cases) {
        auto editor = vim_editor("");
        editor.typed_path_base = c.base;
        if (c.file)
            editor.create_tab(loaded_text("x", *c.file), "", true);
        (void)editor.take_io_requests();
        feed_text(editor, c.command);
        press(editor, named_press(NamedKey::Enter));
        EXPECT_EQ(read_paths(editor), c.reads) << c.command;
        if (c.reads.empty()) {
            ASSERT_TRUE(editor.status) << c.command;
            EXPECT_EQ(editor.status->text, "A relative path needs an open project or a saved file to start from.");
        }
    }
}

TEST(VimKeyMap, ComposedTextIsTypedInInsertMode) {
    auto editor = vim_editor("");
    feed_text(editor, "i");
    app::update(editor, app::msg::Composed{"é日本"});
    EXPECT_EQ(text_of(editor), "é日本");
    std::string huge(1 << 20, 'x');
    app::update(editor, app::msg::Composed{huge});
    EXPECT_EQ(text_of(editor).size(), huge.size() + 8);
}

} // namespace
} // namespace editor::testing

// Who has the editor's keys: the first owner present takes them, in the order the editor's fields, menus,
// questions and pages stand in front of each other.
namespace editor::testing {
namespace {

TEST(KeyOwner, TheFrontmostOwnerTakesTheKeys) {
    auto editor = editor_with("abc\ndef", app::KeymapProfile::Vim);
    EXPECT_EQ(app::key_owner(editor), app::KeyOwner::Document);
    // A focused sidebar without a workspace has no section to take keys.
    editor.sidebar_focused = true;
    EXPECT_EQ(app::key_owner(editor), app::KeyOwner::Document);

    // Each state put in front of the ones before it takes the keys from them.
    const std::pair<std::function<void(app::EditorApp&)>, app::KeyOwner> layers[] = {
        {[](app::EditorApp& e) { e.standard_prompt = modes::standard::Prompt{}; }, app::KeyOwner::StandardPrompt},
        {[](app::EditorApp& e) {
             e.menu_state = ui::menu::bar_state::Open{0, std::nullopt};
         },
         app::KeyOwner::MenuBar},
        {[](app::EditorApp& e) { e.find_bar = modes::FindBar{}; }, app::KeyOwner::FindBar},
        {[](app::EditorApp& e) { e.help_open = true; }, app::KeyOwner::Help},
        {[](app::EditorApp& e) { e.legal_page = app::LegalPage::About; }, app::KeyOwner::LegalPage},
        {[](app::EditorApp& e) { e.settings_shown = true; }, app::KeyOwner::Settings},
        {[](app::EditorApp& e) { e.prompt = app::prompt::Quit{}; }, app::KeyOwner::Prompt},
        {[](app::EditorApp& e) { e.active_document_mut().changed_on_disk = true; }, app::KeyOwner::DiskQuestion},
        {[](app::EditorApp& e) { e.workspace_rename = "group"; }, app::KeyOwner::Rename},
    };
    for (const auto& [put, owner] : layers) {
        put(editor);
        EXPECT_EQ(app::key_owner(editor), owner) << static_cast<int>(owner);
    }
}

// The owner takes the key whole: the question's "c" cancels it and never reaches the find row behind it,
// and the next key goes to the find row.
TEST(KeyOwner, AKeyReachesOnlyItsOwner) {
    auto editor = editor_with("abc", app::KeymapProfile::Vim);
    editor.find_bar = modes::FindBar{};
    editor.prompt = app::prompt::Quit{};
    press(editor, char_press("c"));
    EXPECT_FALSE(editor.prompt);
    EXPECT_EQ(editor.find_bar->query, "");
    EXPECT_EQ(app::key_owner(editor), app::KeyOwner::FindBar);
}

} // namespace
} // namespace editor::testing
