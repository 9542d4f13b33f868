// The editor's surface in the studio's window, used with the keys and the pointer as a user does: the find
// and replace row, the status line's prompts, the hover card, go to definition, the drag that scrolls at an
// edge and the editor's menu entries; what the window draws and what the text becomes are read back.

#include "app/editor_window.hpp"

#include <editor/app/panes/drag_autoscroll.hpp>
#include <editor/render/geometry.hpp>

#include <text/context/syntax_state.hpp>
#include <text/machine/machine.hpp>

namespace studio::app::testing {
namespace {

constexpr std::string_view three_loads = "        lda #1\n"
                                         "        sta $d020\n"
                                         "        lda #2\n"
                                         "        lda #3\n";

class EditorSurface : public EditorWindowFixture {};

TEST_F(EditorSurface, CtrlFShowsTheFindRowAndItsFieldFindsStepsAndReplaces) {
    ASSERT_NO_FATAL_FAILURE(open_window(three_loads));
    app_->editor.keymap_profile = editor::app::KeymapProfile::Standard;
    EXPECT_FALSE(shows("Find:"));

    chord('f', ctrl());
    for (const char* part : {"Find:", "Aa", "ab", "⊂", ".*", "‹", "›", "✕hl", "✕"})
        EXPECT_TRUE(shows(part)) << part << " in " << all_texts();
    EXPECT_FALSE(shows("Replace:"));

    // The query field has the typing; the row counts the matches as they are typed.
    type("LDA");
    EXPECT_TRUE(shows("LDA")) << all_texts();
    EXPECT_TRUE(shows("1 of 3")) << all_texts();
    EXPECT_EQ(text_of_editor(), three_loads) << "the typing went to the field, not the text";

    // Enter moves to the next match; Shift+Enter back.
    named(gui::NamedKey::Enter);
    EXPECT_TRUE(shows("2 of 3")) << all_texts();
    EXPECT_EQ(caret_line(), 2u);
    named(gui::NamedKey::Enter);
    EXPECT_EQ(caret_line(), 3u);
    gui::Modifiers shift;
    shift.shift = true;
    named(gui::NamedKey::Enter, shift);
    EXPECT_EQ(caret_line(), 2u);

    // The field edits as fields do: Backspace, and a paste at the caret.
    named(gui::NamedKey::Backspace);
    EXPECT_TRUE(shows("LD")) << all_texts();
    ui().host().memory_clipboard().text = "A #2";
    chord('v', ctrl());
    EXPECT_TRUE(shows("LDA #2")) << all_texts();
    EXPECT_TRUE(shows("1 of 1")) << all_texts();

    // Match case from its toggle, by a click and by Alt+C.
    click_text("Aa");
    EXPECT_TRUE(shows("no matches")) << all_texts();
    chord('c', alt());
    EXPECT_TRUE(shows("1 of 1")) << all_texts();
    EXPECT_EQ(text_of_editor(), three_loads);

    // Escape closes the row; Ctrl+Alt+F opens it with the replace row under the query.
    named(gui::NamedKey::Escape);
    EXPECT_FALSE(shows("Find:"));
    chord('f', ctrl(false, true));
    for (const char* part : {"Find:", "Replace:", "Replace", "All"})
        EXPECT_TRUE(shows(part)) << part << " in " << all_texts();
    const auto query = ui().bounds_of(gui::Id("editor-find-query"));
    const auto replacement = ui().bounds_of(gui::Id("editor-find-replacement"));
    ASSERT_TRUE(query && replacement);
    EXPECT_EQ(query->left(), replacement->left()) << "the two fields line up";
    EXPECT_GT(replacement->top(), query->top());

    // A new query; Tab takes the typing to the replacement; Enter there replaces the current match.
    named(gui::NamedKey::Backspace);
    ui().host().memory_clipboard().text = "lda";
    chord('a', ctrl());
    chord('v', ctrl());
    EXPECT_TRUE(shows("3 of 3")) << "the current match is the first at or after the caret: " << all_texts();
    named(gui::NamedKey::Tab);
    type("ldx");
    EXPECT_TRUE(shows("ldx")) << all_texts();
    named(gui::NamedKey::Enter);
    EXPECT_EQ(text_of_editor(), "        lda #1\n        sta $d020\n        lda #2\n        ldx #3\n");
    EXPECT_TRUE(shows("1 of 2")) << all_texts();
    // All replaces the rest as one step that one undo takes back.
    click_text("All");
    EXPECT_EQ(text_of_editor(), "        ldx #1\n        sta $d020\n        ldx #2\n        ldx #3\n");
    EXPECT_TRUE(shows("no matches")) << all_texts();
    // The row's own close button, beside "✕hl" (the tab strip has "✕" buttons too).
    const auto clear = where("✕hl");
    ASSERT_TRUE(clear);
    std::optional<QRectF> close;
    for (const auto& [bounds, text] : texts())
        if (text == "✕" && std::abs(bounds.center().y() - clear->center().y()) < 2 && bounds.left() > clear->right())
            close = bounds;
    ASSERT_TRUE(close) << all_texts();
    ui().click(close->center());
    ui().render();
    EXPECT_FALSE(shows("Find:"));
    chord('z', ctrl());
    EXPECT_EQ(text_of_editor(), "        lda #1\n        sta $d020\n        lda #2\n        ldx #3\n");
}

TEST_F(EditorSurface, VimsCommandLineAndSearchShowWhatIsTypedInTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(open_window("aaa\nbab\n"));
    ASSERT_EQ(app_->editor.keymap_profile, editor::app::KeymapProfile::Vim);
    EXPECT_TRUE(shows("NORMAL")) << all_texts();

    // ":" then Escape leaves nothing behind.
    type(":");
    EXPECT_TRUE(shows(":")) << all_texts();
    EXPECT_TRUE(shows("▌")) << all_texts();
    named(gui::NamedKey::Escape);
    EXPECT_FALSE(shows(":")) << all_texts();
    EXPECT_FALSE(shows("▌")) << all_texts();
    EXPECT_TRUE(shows("NORMAL")) << all_texts();

    // The substitution shows as it is typed and changes the text after Enter.
    type(":s/a/b/g");
    EXPECT_TRUE(shows(":s/a/b/g")) << all_texts();
    EXPECT_EQ(text_of_editor(), "aaa\nbab\n");
    named(gui::NamedKey::Enter);
    EXPECT_EQ(text_of_editor(), "bbb\nbab\n");
    EXPECT_FALSE(shows(":s/a/b/g")) << all_texts();

    // Backspace edits the line; on an empty line it leaves the prompt.
    type(":sx");
    named(gui::NamedKey::Backspace);
    EXPECT_TRUE(shows(":s")) << all_texts();
    named(gui::NamedKey::Backspace);
    named(gui::NamedKey::Backspace);
    EXPECT_TRUE(shows("NORMAL")) << all_texts();

    // A bad pattern is told in the status line, and the text stays.
    type(":%s/(/x/");
    named(gui::NamedKey::Enter);
    bool told = false;
    for (const auto& [bounds, text] : texts())
        told = told || text.starts_with("Bad pattern: ");
    EXPECT_TRUE(told) << all_texts();
    EXPECT_EQ(text_of_editor(), "bbb\nbab\n");

    // The search text shows after "/" and Enter goes to the match.
    type("/ab");
    EXPECT_TRUE(shows("/ab")) << all_texts();
    named(gui::NamedKey::Enter);
    EXPECT_EQ(caret_line(), 1u);
    EXPECT_FALSE(shows("/ab")) << all_texts();
}

// Typed in the window, a count moves its motion only ("4jx" deletes one character four lines down), and x after
// "$" deletes the line's last character.
TEST_F(EditorSurface, AVimCountMovesItsOwnMotionAndXAfterDollarDeletesTheLastCharacter) {
    ASSERT_NO_FATAL_FAILURE(open_window("l0\nl1\nl2\nl3\nl4 abc\nl5\n"));
    ASSERT_EQ(app_->editor.keymap_profile, editor::app::KeymapProfile::Vim);
    type("4jx");
    EXPECT_EQ(caret_line(), 4u);
    EXPECT_EQ(text_of_editor(), "l0\nl1\nl2\nl3\n4 abc\nl5\n");
    type("$x");
    EXPECT_EQ(text_of_editor(), "l0\nl1\nl2\nl3\n4 ab\nl5\n");
    type("2kx");
    EXPECT_EQ(caret_line(), 2u);
    EXPECT_EQ(text_of_editor(), "l0\nl1\nl\nl3\n4 ab\nl5\n");
}

TEST_F(EditorSurface, TheStandardMapsPromptsShowTheirTextInTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(open_window("one\ntwo\nthree\nfour\n"));
    app_->editor.keymap_profile = editor::app::KeymapProfile::Standard;
    struct Prompt {
        const char* name;
        gui::Modifiers held;
        char letter;
        std::string typed;
        std::string shown;
    };
    const std::vector<Prompt> prompts{
        {"go to line", ctrl(), 'l', "3", "line 3"},
        {"set mark", ctrl(false, true), 'm', "a", "set mark a"},
        {"jump to mark", ctrl(false, true), 'j', "a", "jump to mark a"},
    };
    for (const auto& prompt : prompts) {
        SCOPED_TRACE(prompt.name);
        chord(prompt.letter, prompt.held);
        type(prompt.typed);
        EXPECT_TRUE(shows(prompt.shown)) << all_texts();
        EXPECT_FALSE(shows("STANDARD")) << "the prompt holds the whole line";
        named(gui::NamedKey::Enter);
        EXPECT_FALSE(shows(prompt.shown)) << all_texts();
        EXPECT_TRUE(shows("STANDARD")) << all_texts();
    }
    EXPECT_EQ(caret_line(), 2u) << "line 3, then the mark set there";
    // Escape leaves a prompt without a trace.
    chord('l', ctrl());
    type("4");
    named(gui::NamedKey::Escape);
    EXPECT_FALSE(shows("line 4")) << all_texts();
    EXPECT_EQ(caret_line(), 2u);
}

TEST_F(EditorSurface, HoveringAnInstructionOrARegisterShowsItsCard) {
    ASSERT_NO_FATAL_FAILURE(open_window("        lda $d020\n        rts\n"));
    ASSERT_EQ(app_->editor.machine, "c64") << "the project's target names the machine";
    const auto* register_info =
        text::machine::c64::MACHINE.describe_register(0xD020) ? &text::machine::c64::MACHINE : nullptr;
    ASSERT_NE(register_info, nullptr);
    const std::string register_title = "$D020 " + register_info->describe_register(0xD020)->name;
    ASSERT_TRUE(pump_until([&] {
        const auto* syntax = text::context::SyntaxState::of(app_->editor.active_document().text()->buffer());
        return syntax != nullptr && syntax->token_at(9).has_value();
    })) << "the syntax of the file is ready";

    const float w = app_->editor.cell_size.first;
    const float gutter = static_cast<float>(editor::render::gutter_cells(app_->editor, app_->editor.active_pane()));
    const auto cell = [&](std::size_t line, std::size_t column) { return cell_centre(line, column); };
    ui().move_to(cell(0, 9));
    ui().render();
    EXPECT_TRUE(shows("LDA")) << all_texts();
    EXPECT_FALSE(shows(register_title));
    ui().move_to(cell(0, 14));
    ui().render();
    EXPECT_TRUE(shows(register_title)) << all_texts();
    EXPECT_FALSE(shows("LDA"));
    // Over the gutter or past the last row there is no card.
    ui().move_to(cell(0, 0) - QPointF(w * (gutter - 1), 0));
    ui().render();
    EXPECT_FALSE(shows(register_title) || shows("LDA")) << all_texts();
    ui().move_to(cell(40, 9));
    ui().render();
    EXPECT_FALSE(shows(register_title) || shows("LDA")) << all_texts();
}

TEST_F(EditorSurface, GdAndCtrlShiftClickOpenTheFileThatDefinesTheLabel) {
    const std::vector<std::pair<std::string, std::string>> lib{
        {"lib.asm", "; helpers\nflash   inc $d020\n        rts\n"}};
    struct Way {
        const char* name;
        std::function<void(EditorSurface&)> ask;
    };
    const std::vector<Way> ways{
        {"gd on the label", [](EditorSurface& t) { t.type("wwgd"); }},
        {"Ctrl+Shift+click on the label",
         [](EditorSurface& t) {
             const QPointF at = t.cell_centre(0, 13);
             t.hold(ctrl(true));
             t.ui().click(at);
             t.hold({});
             t.ui().render();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(open_window("        jsr flash\n        rts\n", lib));
        way.ask(*this);
        ASSERT_TRUE(pump_until([&] {
            return app_->editor.active_document().path == (root_ / "lib.asm").string() && !app_->editor.io_pending();
        })) << all_texts();
        EXPECT_EQ(caret_line(), 1u);
        EXPECT_TRUE(shows("lib.asm")) << all_texts();
        ui_.reset();
    }
}

TEST_F(EditorSurface, ASelectionDragHeldAtThePanesBottomEdgeScrollsAndSelectsOn) {
    std::string source;
    for (int i = 0; i < 300; ++i)
        source += "        nop ; line " + std::to_string(i) + "\n";
    ASSERT_NO_FATAL_FAILURE(open_window(source));
    const auto& pane = app_->editor.active_pane();
    ASSERT_EQ(pane.scroll_line, 0u);
    const std::size_t rows = pane.visible_lines;
    ui().move_to(cell_centre(2, 3));
    ui().press();
    // Down to the last row, then past the text's last row, where the drag holds still.
    ui().move_to(cell_centre(rows - 1, 3));
    const QPointF edge = cell_centre(rows - 1, 3) + QPointF(0, app_->editor.cell_size.second / 2 + 1);
    ui().move_to(edge);
    ASSERT_NE(editor::app::drag_autoscroll_step(app_->editor), 0.0f) << "held at the bottom edge";
    ui().advance(std::chrono::milliseconds(800));
    ui().render();
    EXPECT_GT(app_->editor.active_pane().scroll_line, 0u) << "the pane scrolled on while the drag was held";
    const auto& selection = app_->editor.active_pane().selection;
    const auto& buffer = app_->editor.active_document().text()->buffer();
    EXPECT_GT(buffer.position_at(selection.head)->line.value, rows - 1) << "the selection followed";
    EXPECT_EQ(buffer.position_at(selection.anchor)->line.value, 2u);
    ui().release();
    ui().advance(std::chrono::milliseconds(200));
    const auto stopped = app_->editor.active_pane().scroll_line;
    ui().advance(std::chrono::milliseconds(400));
    EXPECT_EQ(app_->editor.active_pane().scroll_line, stopped) << "letting go stops it";
}

TEST_F(EditorSurface, RenumberingKeepsEachLinesOwnEnding) {
    const std::string program = "10 PRINT \"HI\"\r\n20 GOTO 10\n30 END\r\n";
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n", {{"prog.bas", program}}));
    const auto file = root_ / "prog.bas";
    type(":tabe " + file.string());
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until([&] {
        return app_->editor.active_document().path == file.string() && !app_->editor.io_pending();
    })) << all_texts();
    type(":renumber 100 10");
    named(gui::NamedKey::Enter);
    EXPECT_TRUE(shows("Renumbered 3 lines from 100 by 10")) << all_texts();
    type(":w");
    named(gui::NamedKey::Enter);
    const std::string expected = "100 PRINT \"HI\"\r\n110 GOTO 100\n120 END\r\n";
    EXPECT_TRUE(pump_until([&] { return read_file(file) == expected; })) << read_file(file);
}

// A diff pane's status line names what the pair compares after the document's name, for each way a user opens
// one: ":gdiff", View ▸ Git Diff (unstaged), ":gdiff staged", and a changed file of a comparison against a branch.
TEST_F(EditorSurface, EachDiffViewNamesWhatItComparesInTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(open_window(three_loads, {{"table.asm", "        .byte 1\n"}}));
    const auto git = [&](std::vector<std::string> args) {
        args.insert(args.begin(),
                    {"git", "-c", "user.name=t", "-c", "user.email=t@example.invalid", "-c", "commit.gpgsign=false"});
        const auto ran = project::testing::run_program(args, root_.string());
        ASSERT_EQ(ran.status, 0) << ran.output;
    };
    ASSERT_NO_FATAL_FAILURE(git({"init", "-q", "-b", "main"}));
    ASSERT_NO_FATAL_FAILURE(git({"add", "-A"}));
    ASSERT_NO_FATAL_FAILURE(git({"commit", "-q", "-m", "First"}));
    ASSERT_NO_FATAL_FAILURE(git({"branch", "baseline"}));
    project::testing::write_file(root_ / "table.asm", "        .byte 2\n");
    ASSERT_NO_FATAL_FAILURE(git({"commit", "-q", "-am", "Second"}));
    const auto pair_shown = [&] { return app_->editor.active_pane().compare_role.has_value(); };

    EXPECT_TRUE(shows("main.asm")) << "a plain pane names only its document: " << all_texts();
    type("x");
    type(":gdiff");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until(pair_shown)) << all_texts();
    EXPECT_TRUE(shows("main.asm  [HEAD ↔ working]*")) << all_texts();

    ASSERT_TRUE(choose("View", "Git Diff (unstaged)"));
    ASSERT_TRUE(pump_until(
        [&] { return app_->editor.active_pane().compare_role->kind == editor::compare::DiffKind::Unstaged; }));
    EXPECT_TRUE(shows("main.asm  [index ↔ working]*")) << all_texts();

    type(":gdiff staged");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(
        pump_until([&] { return app_->editor.active_pane().compare_role->kind == editor::compare::DiffKind::Staged; }));
    EXPECT_TRUE(shows(app_->editor.active_document().display_name() + "  [HEAD ↔ index]")) << all_texts();

    ASSERT_TRUE(choose("View", "Compare Against…"));
    ASSERT_TRUE(
        pump_until([&] { return app_->editor.compare_picker && app_->editor.compare_picker->listing().has_value(); }));
    type("baseline");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until([&] { return app_->editor.comparison && !app_->editor.comparison->files().empty(); }))
        << all_texts();
    ASSERT_TRUE(choose("View", "Next Changed File"));
    ASSERT_TRUE(choose("View", "Open Changed File"));
    ASSERT_TRUE(pump_until([&] {
        return pair_shown() && app_->editor.active_pane().compare_role->kind == editor::compare::DiffKind::Comparison &&
               !app_->editor.io_pending();
    })) << all_texts();
    EXPECT_TRUE(shows("table.asm  [revision ↔ now]")) << all_texts();
}

// The editor's menu entries in the studio's menu bar, chosen with the menu keys: what each changes, and that an
// entry which could do nothing in the state is offered disabled.

class EditorMenus : public EditorWindowFixture {
  public:
    std::size_t pane_count() const { return app_->editor.active_tab().pane_ids().size(); }
    std::optional<ui::tabs::GroupId> active_group() const {
        return app_->editor.tabs.entries()[app_->editor.tabs.active()].group;
    }
};

struct Choice {
    const char* title;
    const char* label;
    std::function<void(EditorMenus&)> before;
    std::function<bool(EditorMenus&)> done;
};

TEST_F(EditorMenus, EachEntryChosenThroughTheMenuDoesWhatItNames) {
    ASSERT_NO_FATAL_FAILURE(open_window("        lda #1\n        rts\n"));
    const auto path = root_ / "main.asm";
    const auto font = app_->editor.font_size;
    const std::vector<Choice> choices{
        {"View", "Toggle Soft Wrap", {}, [](EditorMenus& t) { return t.studio().editor.wrap; }},
        {"View", "Toggle Soft Wrap", {}, [](EditorMenus& t) { return !t.studio().editor.wrap; }},
        {"View", "Zoom In", {}, [font](EditorMenus& t) { return t.studio().editor.font_size == font + 1; }},
        {"View", "Reset Zoom", {}, [](EditorMenus& t) { return t.studio().editor.font_size == 15; }},
        {"View", "Split Left/Right", {}, [](EditorMenus& t) { return t.pane_count() == 2; }},
        {"View", "Next Pane", {}, [](EditorMenus& t) { return t.pane_count() == 2; }},
        {"File", "Close Pane", {}, [](EditorMenus& t) { return t.pane_count() == 1; }},
        {"View",
         "Markdown Preview",
         {},
         [](EditorMenus& t) { return t.studio().editor.markdown_panes.contains(t.studio().editor.active_pane().id); }},
        {"View",
         "Markdown Preview",
         {},
         [](EditorMenus& t) { return !t.studio().editor.markdown_panes.contains(t.studio().editor.active_pane().id); }},
        {"Find", "Find…", {}, [](EditorMenus& t) { return t.shows("Find:"); }},
        {"Selection",
         "Select All",
         {},
         [](EditorMenus& t) {
             const auto& selection = t.studio().editor.active_pane().selection;
             return selection.anchor.value == 0 && selection.head.value > 10;
         }},
        {"File", "Reload from Disk",
         [path](EditorMenus&) { project::testing::write_file(path, "        ldx #2\n        rts\n"); },
         [](EditorMenus& t) {
             return t.pump_until([&] { return t.text_of_editor() == "        ldx #2\n        rts\n"; });
         }},
        {"Tabs", "New Tab", {}, [](EditorMenus& t) { return t.studio().editor.tabs.size() == 2; }},
        {"Tabs", "Group with Previous Tab", {}, [](EditorMenus& t) { return t.active_group().has_value(); }},
        {"Tabs",
         "Collapse / Expand Group",
         {},
         [](EditorMenus& t) {
             const auto group = t.active_group();
             return group && t.studio().editor.tabs.group(*group)->collapsed;
         }},
        {"Tabs",
         "Collapse / Expand Group",
         {},
         [](EditorMenus& t) {
             const auto group = t.active_group();
             return group && !t.studio().editor.tabs.group(*group)->collapsed;
         }},
        {"Tabs",
         "Rename Group…",
         {},
         [](EditorMenus& t) {
             return t.studio().editor.rename && t.studio().editor.rename->target.kind == editor::app::TargetKind::Group;
         }},
        {"Tabs", "Ungroup Tab", [](EditorMenus& t) { t.named(gui::NamedKey::Escape); },
         [](EditorMenus& t) { return !t.active_group().has_value() && t.studio().editor.tabs.size() == 2; }},
        {"Tabs", "Group with Previous Tab", {}, [](EditorMenus& t) { return t.active_group().has_value(); }},
        {"Tabs", "Close Tab", {}, [](EditorMenus& t) { return t.studio().editor.tabs.size() == 1; }},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(std::string(choice.title) + " ▸ " + choice.label);
        if (choice.before)
            choice.before(*this);
        ui().render();
        ASSERT_TRUE(choose(choice.title, choice.label)) << "offered and enabled";
        EXPECT_TRUE(choice.done(*this));
        // The menu bar lets go of the keyboard after a choice.
        named(gui::NamedKey::Escape);
    }
}

TEST_F(EditorMenus, EntriesThatCouldDoNothingAreDisabled) {
    ASSERT_NO_FATAL_FAILURE(open_window("        lda #1\n"));
    // The studio brings its own explorer: the editor's workspace entries have nothing to act on.
    for (const char* label : {"New Workspace", "Reveal Active File", "Rename Workspace…", "Add Folder…"}) {
        const auto item = menu_item("Workspace", label);
        if (item) {
            EXPECT_FALSE(item->enabled) << label;
        }
    }
    // A single ungrouped tab: nothing to step to and no group to act on.
    for (const char* label : {"Next Tab", "Previous Tab", "Ungroup Tab", "Rename Group…", "Collapse / Expand Group"}) {
        const auto item = menu_item("Tabs", label);
        ASSERT_TRUE(item) << label;
        EXPECT_FALSE(item->enabled) << label;
    }
    // An edited file is not reloaded over the edits.
    type("x");
    const auto reload = menu_item("File", "Reload from Disk");
    ASSERT_TRUE(reload);
    EXPECT_FALSE(reload->enabled);
}

} // namespace
} // namespace studio::app::testing
