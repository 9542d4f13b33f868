// Every row of the editor's menu table picked in the studio's window the user's way, headless, with what each
// does to the text, the panes, the tabs, the disk or what is drawn. Rows that could do nothing in the state
// are checked drawn disabled and inert; rows the studio leaves out of its bar are checked absent.

#include "app/editor_window.hpp"
#include "app/menu_walk.hpp"

#include <editor/modes/menu.hpp>

#include <set>

namespace studio::app::testing {
namespace {

// The checks below use these lines, counted from zero: the labels on 0 and 3 head the two folds,
// `$d020` stands on 2 and 4, and the last line is 5. Changing the text means changing those
// numbers.
constexpr std::string_view folded_source = "start:\n"
                                           "        lda #1\n"
                                           "        sta $d020\n"
                                           "loop:\n"
                                           "        inc $d020\n"
                                           "        jmp loop\n";

// The accessors are public because the cases are lambdas outside the class, which get the fixture
// as a plain reference.
class EditorMenuWalk : public EditorWindowFixture {
  public:
    auto& headless() { return *ui_; }
    const std::filesystem::path& root() const { return root_; }
    auto& editor() { return app_->editor; }
    // Counts the panes of the active tab, not those of the whole window.
    std::size_t pane_count() const { return app_->editor.active_tab().pane_ids().size(); }
    // Empty while the active tab belongs to no group.
    std::optional<ui::tabs::GroupId> active_group() const {
        return app_->editor.tabs.entries()[app_->editor.tabs.active()].group;
    }
    // The line numbered `n` from zero, without its newline, or an empty string when the text has
    // fewer lines. For "a\nb" and 1 the start moves to 2 and the result is "b".
    std::string line(std::size_t n) const {
        const std::string text = text_of_editor();
        std::size_t start = 0;
        // The missing newline is tested before one is added: `npos + 1` wraps round to 0, and a
        // line past the end would come back as the first one.
        for (std::size_t i = 0; i < n && start != std::string::npos; ++i)
            start = text.find('\n', start) == std::string::npos ? std::string::npos : text.find('\n', start) + 1;
        if (start == std::string::npos)
            return {};
        // On a last line without a newline the length comes out huge, and `substr` cuts it to what
        // is left.
        return text.substr(start, text.find('\n', start) - start);
    }
    std::optional<std::string> clipboard() { return ui().host().memory_clipboard().text; }
    // Refers to the pane that is active now, so ask again after a row that changes the pane.
    const editor::modes::Folds& folds() const { return app_->editor.active_pane().fold_state; }
    editor::app::VimMode vim_mode() const { return app_->editor.active_pane().vim_mode; }
    void git(std::vector<std::string> args) {
        // The options go in front because git takes `-c` before the subcommand. Name and address
        // are given on each call so that commits work on a machine with no git identity, and
        // signing is off so that no key is needed.
        args.insert(args.begin(),
                    {"git", "-c", "user.name=t", "-c", "user.email=t@example.invalid", "-c", "commit.gpgsign=false"});
        const auto ran = project::testing::run_program(args, root_.string());
        // This leaves just the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
        // well.
        ASSERT_EQ(ran.status, 0) << ran.output;
    }
    // Opens the file directly and not through a menu, then waits until it is the active document
    // and no file work is pending, so that the next row acts on the loaded text.
    void open_file(const std::filesystem::path& path) {
        app_->editor.open_file_at(path.string(), 1, 1);
        ASSERT_TRUE(pump_until([&] {
            return app_->editor.active_document().path == path.string() && !app_->editor.io_pending();
        })) << all_texts();
    }
};

using EdCase = MenuCase<EditorMenuWalk>;
using EdW = EditorMenuWalk;

TEST_F(EditorMenuWalk, EveryRowOfTheEditorsTableDoesWhatItSays) {
    // The other files are for later rows: the BASIC program is renumbered near the end, and the
    // table is changed in a second commit to give the comparison something to list.
    ASSERT_NO_FATAL_FAILURE(open_window(
        "; to be reloaded\n", {{"prog.bas", "5 PRINT \"HI\"\n7 GOTO 5\n"}, {"table.asm", "        .byte 1\n"}}));
    // The cases type Vim commands such as `gg`, `x`, `dd` and `uu`, which would mean something
    // else under another profile.
    ASSERT_EQ(editor().keymap_profile, editor::app::KeymapProfile::Vim);
    const auto main = root_ / "main.asm";
    const auto copy = root_ / "copy.asm";
    const float font = editor().font_size;
    // An empty function. As the first of the two it means nothing has to be prepared; as the
    // second it marks a row that has no effect to check in the current state.
    const auto none = std::function<void(EdW&)>{};
    // Captures a copy, since the returned check runs long after `expected` has gone out of scope.
    const auto text_is = [](std::string expected) {
        return [expected](EdW& t) { EXPECT_EQ(t.text_of_editor(), expected); };
    };
    // This and the next two carry values from one lambda to a later one. They are captured by
    // reference, which holds because the cases are walked before this function returns.
    std::string edited;
    std::optional<editor::io::PaneId> pane_before;
    std::size_t tab_before = 0;

    // One window runs through the whole list, each case starting from the text, caret, panes and
    // tabs the earlier ones left. A row moved or added in the middle can break those after it. The
    // first function prepares, the second checks the effect.
    const std::vector<EdCase> cases{
        // Rows that have nothing to act on in a fresh window.
        {"View", "Next Change", none, none},
        {"View", "Previous Change", none, none},
        {"View", "Revert Change", none, none},
        {"View", "Next Changed File", none, none},
        {"View", "Previous Changed File", none, none},
        {"View", "Open Changed File", none, none},
        {"View", "Refresh Comparison", none, none},
        {"View", "Close Comparison", none, none},
        {"Tabs", "Next Tab", none, none},
        {"Tabs", "Previous Tab", none, none},
        {"Tabs", "Ungroup Tab", none, none},
        {"Tabs", "Rename Group…", none, none},
        {"Tabs", "Collapse / Expand Group", none, none},
        {"Edit", "Renumber BASIC Lines", none, none},
        {"Edit", "Complete Word", none, none},

        // File
        {"File", "Open…", none,
         [](EdW& t) {
             // The dialog may appear some turns after the pick, and `back()` below needs a list
             // that is not empty.
             ASSERT_TRUE(t.pump_until([&] { return !t.ui().host().dialogs().empty(); }));
             EXPECT_EQ(t.ui().host().dialogs().back().title, "Open");
         }},
        {"File", "Reload from Disk", [&](EdW&) { project::testing::write_file(main, std::string(folded_source)); },
         [](EdW& t) {
             EXPECT_TRUE(t.pump_until([&] { return t.text_of_editor() == folded_source; })) << t.text_of_editor();
         }},
        {"File", "Save",
         [&](EdW& t) {
             // In normal mode `x` deletes the character under the caret, so "start:" becomes
             // "tart:".
             t.type("x");
             // Kept for the save and for Redo. The disk holds this text from here on, while the
             // last Undo leaves "start:" in the editor; the git rows count on that difference.
             edited = t.text_of_editor();
             ASSERT_NE(edited, folded_source);
         },
         [&](EdW& t) {
             EXPECT_TRUE(t.pump_until([&] { return read_file(main) == edited; })) << read_file(main);
             // Waited for apart from the file's content, since the flag may clear after the bytes
             // are on disk.
             EXPECT_TRUE(t.pump_until([&] { return !t.editor().active_document().is_modified(); }));
         }},
        {"Edit", "Undo", none, text_is(std::string(folded_source)), Way::Keys},
        {"Edit", "Redo", none, [&](EdW& t) { EXPECT_EQ(t.text_of_editor(), edited); }, Way::Keys},
        {"Edit", "Undo", none, text_is(std::string(folded_source)), Way::Keys},

        // Selection and the clipboard
        {"Selection", "Select All", none,
         [](EdW& t) {
             const auto& selection = t.editor().active_pane().selection;
             EXPECT_EQ(selection.anchor.value, 0u);
             // The head rests on the last selected character and not behind it, hence the added
             // one.
             EXPECT_EQ(selection.head.value + 1, folded_source.size());
             EXPECT_EQ(t.vim_mode(), editor::app::VimMode::Visual);
         }},
        {"Edit", "Copy", none,
         [](EdW& t) {
             EXPECT_EQ(t.clipboard(), std::optional<std::string>(folded_source));
             // Copying ends the selection, so the keys typed by later rows are commands again.
             EXPECT_EQ(t.vim_mode(), editor::app::VimMode::Normal);
             EXPECT_EQ(t.text_of_editor(), folded_source);
         }},
        {"Selection", "Select Line", [](EdW& t) { t.type("gg"); },
         [](EdW& t) { EXPECT_EQ(t.vim_mode(), editor::app::VimMode::VisualLine); }},
        {"Edit", "Cut", none,
         [](EdW& t) {
             // A line selection takes the newline along, so the `lda` line moves up to become the
             // first.
             EXPECT_EQ(t.clipboard(), std::optional<std::string>("start:\n"));
             EXPECT_EQ(t.line(0), "        lda #1");
         }},
        {"Edit", "Paste", none,
         [](EdW& t) {
             // Compared by size, as the line does not have to return to its old place: pasted
             // below the caret's line, it leaves the same characters in another order.
             EXPECT_TRUE(t.pump_until([&] { return t.text_of_editor().size() == folded_source.size(); }))
                 << t.text_of_editor();
             EXPECT_NE(t.text_of_editor().find("start:\n"), std::string::npos) << t.text_of_editor();
             // Two undos, one for the paste and one for the cut, bring back the full text for the
             // rows that follow.
             t.type("uu");
             EXPECT_EQ(t.text_of_editor(), folded_source);
         }},
        {"Edit", "Indent", [](EdW& t) { t.type("gg"); },
         [](EdW& t) { EXPECT_EQ(t.line(0), "    start:") << t.text_of_editor(); }},
        {"Edit", "Outdent", none, [](EdW& t) { EXPECT_EQ(t.line(0), "start:") << t.text_of_editor(); }},
        {"Edit", "Complete Word", [](EdW& t) { t.type("ggOld"); },
         [](EdW& t) {
             // `O` opened a line above the first and "ld" was typed there; the completion made it
             // "lda", a word the text already has.
             EXPECT_EQ(t.line(0), "lda") << t.text_of_editor();
             // Back to normal mode, so that `dd` removes the added line and is not typed into it.
             t.named(gui::NamedKey::Escape);
             t.type("dd");
             EXPECT_EQ(t.text_of_editor(), folded_source);
         }},

        // Find
        {"Find", "Find…", none,
         [](EdW& t) {
             EXPECT_TRUE(t.editor().find_bar);
             EXPECT_TRUE(t.shows("Find:")) << t.all_texts();
             // The bar has to be closed again, or it would take the keys of the next case.
             t.named(gui::NamedKey::Escape);
         }},
        {"Find", "Find Next",
         [](EdW& t) {
             t.type("/d020");
             t.named(gui::NamedKey::Enter);
             ASSERT_EQ(t.caret_line(), 2u);
         },
         [](EdW& t) { EXPECT_EQ(t.caret_line(), 4u); }, Way::Keys},
        {"Find", "Find Previous", none, [](EdW& t) { EXPECT_EQ(t.caret_line(), 2u); }, Way::Keys},
        {"Find", "Replace…", none,
         [](EdW& t) {
             // Fatal, because the next line looks inside the bar.
             ASSERT_TRUE(t.editor().find_bar);
             EXPECT_TRUE(t.editor().find_bar->show_replace);
             t.named(gui::NamedKey::Escape);
         }},
        {"Find", "Go to Line…", none,
         [](EdW& t) {
             EXPECT_TRUE(t.shows("line ")) << t.all_texts();
             t.type("5");
             t.named(gui::NamedKey::Enter);
             // The prompt counts from one, the caret from zero: 5 gives 4. The mark set in the
             // next case is placed on this line.
             EXPECT_EQ(t.caret_line(), 4u);
         }},
        {"Find", "Set Mark…", none,
         [](EdW& t) {
             EXPECT_TRUE(t.shows("set mark ")) << t.all_texts();
             t.type("a");
             t.named(gui::NamedKey::Enter);
             // Moves away from the mark, so that the jump in the next case has somewhere to go.
             t.type("gg");
             ASSERT_EQ(t.caret_line(), 0u);
         }},
        {"Find", "Jump to Mark…", none,
         [](EdW& t) {
             EXPECT_TRUE(t.shows("jump to mark ")) << t.all_texts();
             t.type("a");
             t.named(gui::NamedKey::Enter);
             EXPECT_EQ(t.caret_line(), 4u);
             // Back to the top, where Toggle Fold acts on the fold headed by the first line.
             t.type("gg");
         }},

        // View: panes, preview, wrap, folds, zoom, help
        {"View", "Split Left/Right", none, [](EdW& t) { EXPECT_EQ(t.pane_count(), 2u); }},
        {"View", "Split Top/Bottom", none, [](EdW& t) { EXPECT_EQ(t.pane_count(), 3u); }},
        {"View", "Next Pane", [&](EdW& t) { pane_before = t.editor().active_pane().id; },
         [&](EdW& t) { EXPECT_NE(t.editor().active_pane().id, pane_before); }},
        {"File", "Close Pane", none, [](EdW& t) { EXPECT_EQ(t.pane_count(), 2u); }},
        {"File", "Close Pane", none, [](EdW& t) { EXPECT_EQ(t.pane_count(), 1u); }},
        {"View", "Markdown Preview", none,
         [](EdW& t) { EXPECT_TRUE(t.editor().markdown_panes.contains(t.editor().active_pane().id)); }},
        {"View", "Markdown Preview", none,
         [](EdW& t) { EXPECT_FALSE(t.editor().markdown_panes.contains(t.editor().active_pane().id)); }},
        {"View", "Toggle Soft Wrap", none, [](EdW& t) { EXPECT_TRUE(t.editor().wrap); }},
        {"View", "Toggle Soft Wrap", none, [](EdW& t) { EXPECT_FALSE(t.editor().wrap); }},
        {"View", "Toggle Fold", none,
         [](EdW& t) {
             EXPECT_TRUE(t.folds().is_hidden(1));
             EXPECT_FALSE(t.folds().is_hidden(4));
         }},
        {"View", "Unfold All", none, [](EdW& t) { EXPECT_FALSE(t.folds().is_hidden(1)); }},
        {"View", "Fold All", none,
         [](EdW& t) {
             EXPECT_TRUE(t.folds().is_hidden(1));
             EXPECT_TRUE(t.folds().is_hidden(4));
         }},
        {"View", "Unfold All", none, [](EdW& t) { EXPECT_FALSE(t.folds().is_hidden(4)); }},
        {"View", "Next Fold", none, [](EdW& t) { EXPECT_EQ(t.caret_line(), 3u); }},
        {"View", "Previous Fold", none, [](EdW& t) { EXPECT_EQ(t.caret_line(), 0u); }},
        {"View", "Zoom In", none, [&](EdW& t) { EXPECT_EQ(t.editor().font_size, font + 1); }},
        {"View", "Zoom Out", none, [&](EdW& t) { EXPECT_EQ(t.editor().font_size, font); }},
        {"View", "Zoom In", none, [&](EdW& t) { EXPECT_EQ(t.editor().font_size, font + 1); }},
        {"View", "Reset Zoom", none, [](EdW& t) { EXPECT_EQ(t.editor().font_size, 15); }},
        {"View", "Help", none,
         [](EdW& t) {
             EXPECT_TRUE(t.editor().help_open);
             t.named(gui::NamedKey::Escape);
             EXPECT_FALSE(t.editor().help_open);
         }},

        // View: the diff of the working file against git, then a comparison against a branch
        {"View", "Git Diff",
         [](EdW& t) {
             // The first commit takes main.asm from the disk, where it begins with "tart:". The
             // editor's text begins with "start:", so the diff already has one change before a key
             // is typed.
             ASSERT_NO_FATAL_FAILURE(t.git({"init", "-q", "-b", "main"}));
             ASSERT_NO_FATAL_FAILURE(t.git({"add", "-A"}));
             ASSERT_NO_FATAL_FAILURE(t.git({"commit", "-q", "-m", "First"}));
             // Created before the second commit, so that the branch stays one commit behind and
             // differs in table.asm.
             ASSERT_NO_FATAL_FAILURE(t.git({"branch", "baseline"}));
             project::testing::write_file(t.root() / "table.asm", "        .byte 2\n");
             ASSERT_NO_FATAL_FAILURE(t.git({"commit", "-q", "-am", "Second"}));
             // Two changes, on the second line and the last.
             t.type("ggjxjjjjx");
         },
         [](EdW& t) {
             EXPECT_TRUE(t.pump_until([&] { return t.editor().active_pane().compare_role.has_value(); }));
             EXPECT_TRUE(t.shows("main.asm  [HEAD ↔ working]*")) << t.all_texts();
         }},
        // The first two lines differ from the commit (the saved "tart:" and the change below it), then the last.
        {"View", "Previous Change", [](EdW& t) { ASSERT_EQ(t.caret_line(), 5u); },
         [](EdW& t) { EXPECT_EQ(t.caret_line(), 0u); }},
        {"View", "Next Change", none, [](EdW& t) { EXPECT_EQ(t.caret_line(), 5u); }},
        {"View", "Revert Change", none,
         [](EdW& t) {
             // The caret is on the last change, so the deleted space returns there and the line
             // has its eight spaces again.
             EXPECT_TRUE(t.pump_until([&] { return t.line(5) == "        jmp loop"; })) << t.text_of_editor();
             EXPECT_NE(t.line(1), "        lda #1") << "only the change at the caret is reverted";
         }},
        {"View", "Git Diff (unstaged)", none,
         [](EdW& t) {
             // The pane already has a role from the diff before, so waiting for just any role
             // would end at once. The kind tells when the new diff has taken over.
             EXPECT_TRUE(t.pump_until([&] {
                 const auto& role = t.editor().active_pane().compare_role;
                 return role && role->kind == editor::compare::DiffKind::Unstaged;
             })) << t.all_texts();
             EXPECT_TRUE(t.shows("main.asm  [index ↔ working]*")) << t.all_texts();
         }},
        {"View", "Git Diff (staged)", none,
         [](EdW& t) {
             // Waits for the kind again, since the unstaged diff is still shown when the row is
             // picked.
             EXPECT_TRUE(t.pump_until([&] {
                 const auto& role = t.editor().active_pane().compare_role;
                 return role && role->kind == editor::compare::DiffKind::Staged;
             })) << t.all_texts();
         }},
        {"View", "Compare Against…", none,
         [](EdW& t) {
             // The list of what can be compared with arrives later than the picker, and the name
             // is typed once it is there.
             ASSERT_TRUE(t.pump_until(
                 [&] { return t.editor().compare_picker && t.editor().compare_picker->listing().has_value(); }));
             t.type("baseline");
             t.named(gui::NamedKey::Enter);
             // The rows after this one step through and open a changed file, so they need a list
             // that has been filled.
             ASSERT_TRUE(
                 t.pump_until([&] { return t.editor().comparison && !t.editor().comparison->files().empty(); }));
         }},
        {"View", "Next Changed File", none, [](EdW& t) { EXPECT_TRUE(t.editor().comparison); }},
        {"View", "Previous Changed File", none, [](EdW& t) { EXPECT_TRUE(t.editor().comparison); }},
        {"View", "Open Changed File", none,
         [](EdW& t) {
             // Besides the kind, pending file work has to end, because the check after it reads
             // the name of the document that was opened.
             EXPECT_TRUE(t.pump_until([&] {
                 const auto& role = t.editor().active_pane().compare_role;
                 return role && role->kind == editor::compare::DiffKind::Comparison && !t.editor().io_pending();
             })) << t.all_texts();
             EXPECT_TRUE(t.shows(t.editor().active_document().display_name() + "  [revision ↔ now]*")) << t.all_texts();
         }},
        {"View", "Refresh Comparison", none,
         [](EdW& t) {
             // A refresh may empty the list for a while, so the check waits until it has files
             // again.
             EXPECT_TRUE(
                 t.pump_until([&] { return t.editor().comparison && !t.editor().comparison->files().empty(); }));
         }},
        {"View", "Close Comparison", none, [](EdW& t) { EXPECT_FALSE(t.editor().comparison); }},

        // Tabs
        {"Tabs", "New Tab", [&](EdW& t) { tab_before = t.editor().tabs.size(); },
         [&](EdW& t) { EXPECT_EQ(t.editor().tabs.size(), tab_before + 1); }},
        {"Tabs", "Previous Tab", [&](EdW& t) { tab_before = t.editor().tabs.active(); },
         [&](EdW& t) { EXPECT_EQ(t.editor().tabs.active() + 1, tab_before); }},
        {"Tabs", "Next Tab", [&](EdW& t) { tab_before = t.editor().tabs.active(); },
         [&](EdW& t) { EXPECT_EQ(t.editor().tabs.active(), tab_before + 1); }},
        {"Tabs", "Group with Previous Tab", none, [](EdW& t) { EXPECT_TRUE(t.active_group()); }},
        {"Tabs", "Collapse / Expand Group", none,
         [](EdW& t) {
             const auto group = t.active_group();
             // Fatal, because the group's id is dereferenced on the next line.
             ASSERT_TRUE(group);
             EXPECT_TRUE(t.editor().tabs.group(*group)->collapsed);
         }},
        {"Tabs", "Collapse / Expand Group", none,
         [](EdW& t) {
             const auto group = t.active_group();
             ASSERT_TRUE(group);
             // The second pick of the same row opens the group again, which leaves it expanded for
             // the rename and ungroup rows.
             EXPECT_FALSE(t.editor().tabs.group(*group)->collapsed);
         }},
        {"Tabs", "Rename Group…", none,
         [](EdW& t) {
             ASSERT_TRUE(t.editor().rename);
             // Group and file renames share one field, and the target's kind tells them apart.
             // Escape then drops the rename, so the name stays as it was.
             EXPECT_EQ(t.editor().rename->target.kind, editor::app::TargetKind::Group);
             t.named(gui::NamedKey::Escape);
         }},
        {"Tabs", "Ungroup Tab", none, [](EdW& t) { EXPECT_FALSE(t.active_group()); }},
        {"Tabs", "Group with Next Tab", [](EdW& t) { t.editor().tabs.set_active(0); },
         [](EdW& t) { EXPECT_TRUE(t.active_group()); }},
        {"Tabs", "Rename File…", none,
         [](EdW& t) {
             ASSERT_TRUE(t.editor().rename);
             EXPECT_EQ(t.editor().rename->target.kind, editor::app::TargetKind::Tab);
             t.named(gui::NamedKey::Escape);
         }},
        {"Tabs", "Tab Colour…", none,
         [](EdW& t) {
             EXPECT_TRUE(t.editor().color_menu);
             // Closes the colour menu before the next case picks from the menu bar.
             t.named(gui::NamedKey::Escape);
         }},
        {"Tabs", "Close Tab", [&](EdW& t) { tab_before = t.editor().tabs.size(); },
         [&](EdW& t) { EXPECT_EQ(t.editor().tabs.size(), tab_before - 1); }},

        // A BASIC program, renumbered, then the file saved under another name.
        {"Edit", "Renumber BASIC Lines", [&](EdW& t) { t.open_file(t.root() / "prog.bas"); },
         text_is("10 PRINT \"HI\"\n20 GOTO 10\n")},
        {"File", "Save As…", [&](EdW& t) { t.ui().host().set_file_dialog_answer({copy.string()}); },
         [&](EdW& t) {
             // The answer to the dialog was set before the pick. The saved text is the renumbered
             // one: 5 became 10, 7 became 20, and the GOTO followed its target from 5 to 10.
             EXPECT_TRUE(t.pump_until([&] { return read_file(copy) == "10 PRINT \"HI\"\n20 GOTO 10\n"; }))
                 << read_file(copy);
             // The list also holds the Open dialog from the start of the walk, so the latest entry
             // is the one to look at.
             EXPECT_EQ(t.ui().host().dialogs().back().title, "Save As");
             // The document takes on the new path, so prog.bas is no longer the file being edited.
             EXPECT_TRUE(t.pump_until([&] { return t.editor().active_document().path == copy.string(); }));
         }},
        // main.asm is still edited: Quit asks first, and quits once the edits are discarded.
        {"File", "Quit", none,
         [](EdW& t) {
             EXPECT_TRUE(t.shows("Save changes before quitting?")) << t.all_texts();
             t.click_text("Discard");
             // Has to be the last case, since it ends the session.
             EXPECT_TRUE(t.pump_until([&] { return t.ui().host().exit_requested(); }));
         }},
    };

    // The studio shows its own New Window, Settings and About, and its own explorer stands in for the editor's
    // workspace.
    const std::set<std::string_view> left_out{"New Window", "Settings…", "Third-Party Licences",
                                              "About Tamlore Editor"};
    const auto offered = bar_rows(studio());
    // Goes through the editor's own table and not the cases, so a row added to the editor fails
    // here until it has a case or is listed as left out.
    for (const auto& menu : editor::modes::menu::table())
        for (const auto& entry : menu.entries) {
            if (entry.separator())
                continue;
            SCOPED_TRACE(std::string(menu.title) + " ▸ " + std::string(entry.label));
            // A label in the set counts as left out whichever menu it stands in, while the
            // Workspace menu is left out as a whole.
            const bool absent = menu.title == "Workspace" || left_out.contains(entry.label);
            const bool in_bar =
                std::ranges::find(offered, std::pair<std::string, std::string>(menu.title, entry.label)) !=
                offered.end();
            // Exactly one of the two has to hold. Both true means a left-out row is in the bar;
            // both false means a row the studio should offer is missing.
            EXPECT_NE(absent, in_bar);
            if (!absent) {
                // A case without a check does not count. Next Change is first listed as having
                // nothing to act on, and it is the later case with an effect that satisfies this.
                EXPECT_TRUE(std::ranges::any_of(cases, [&](const EdCase& c) {
                    return c.title == menu.title && c.label == entry.label && c.check;
                })) << "no effect written down for this row";
            }
        }
    // Comes after the comparison of the tables, whose checks are not fatal, so gaps in the list
    // are reported even when the walk fails.
    walk_menu_cases(*this, headless(), studio(), cases);
}

} // namespace
} // namespace studio::app::testing
