// "Compare Against…", the diff panes and reverting, driven by messages over the real read helper and git.

#include "app/app_fixtures.hpp"
#include "comparison/flow/flow.hpp"
#include "compare/git_fixture.hpp"
#include "modes/key_fixture.hpp"
#include "support/processes.hpp"

#include <editor/io/editor_io.hpp>
#include <editor/modes/menu.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace editor::testing {
namespace {

using namespace app;

// Takes the text after the last tab, so it reads both kinds of git listing used here: a status
// line such as M, tab, main.asm gives main.asm, and a plain ls-files line has no tab and is taken
// whole. Empty lines are skipped.
std::set<std::string> listed_paths(const std::string& output) {
    std::set<std::string> out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            out.insert(line.substr(line.rfind('\t') == std::string::npos ? 0 : line.rfind('\t') + 1));
    return out;
}

// git with its index in another file, for working out what git itself makes of a patch.
std::string git_with_index(const std::string& root, const std::string& index, const std::vector<std::string>& args) {
    core::process::Command c{.program = "git", .args = {"-C", root}};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.env["LC_ALL"] = "C";
    // Points git at the copied index, so that apply --cached leaves the repository's own index to
    // the editor under test.
    c.env["GIT_INDEX_FILE"] = index;
    // User and system configuration are shut out, because a setting there could change what git
    // prints or applies.
    c.env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    c.env["GIT_CONFIG_NOSYSTEM"] = "1";
    c.timeout = std::chrono::seconds(60);
    auto out = core::process::run(c);
    // run gives no value when git does not start, so out is tested before its status is read. A
    // failure is recorded, but the test goes on with whatever output there is.
    EXPECT_TRUE(out && out->status.code == 0) << (out ? out->err : "git did not start");
    return out ? out->out : std::string();
}

// Fixture that pairs an editor with the real reader and a scratch repository. Each helper that
// sends something also waits for the answers, so a check may follow it at once. Helpers that use
// ASSERT return from themselves alone when it fails; the calling test runs on.
class EditorComparing : public ::testing::Test {
  protected:
    EditorComparing() : io_(TAMLORE_CORVANA_EXE), editor_(fresh_editor()) {}

    void settle() {
        io::deliver(io_, editor_, io_.drain(editor_));
        // Delivering an answer can make the editor queue a further request, so each round polls
        // for answers and then drains again, until both the editor and the reader are idle.
        bool done = eventually([&] {
            io::deliver(io_, editor_, io_.poll(editor_));
            io::deliver(io_, editor_, io_.drain(editor_));
            return !editor_.io_pending() && !io_.busy();
        });
        ASSERT_TRUE(done) << "requests still pending";
    }

    void message(Message m) {
        send(editor_, std::move(m));
        settle();
    }
    void compare(CompareMessage m) { message(msg::Comparison{std::move(m)}); }

    void open(const std::string& path) {
        editor_.open_file_nailed(path);
        settle();
    }

    // "Compare Against…" with a typed revision, through the pickers.
    void compare_against(const std::string& revision) {
        // Opening the picker reads the branches first, and settling inside compare is what makes
        // the listing present before typing starts.
        compare(compare_msg::CompareOpen{});
        ASSERT_TRUE(editor_.compare_picker.has_value()) << (editor_.status ? editor_.status->text : "");
        ASSERT_TRUE(editor_.compare_picker->listing().has_value());
        for (char c : revision)
            compare(compare_msg::PickerTyped{static_cast<char32_t>(c)});
        compare(compare_msg::PickerCommit{});
        ASSERT_TRUE(editor_.comparison.has_value()) << (editor_.status ? editor_.status->text : "");
    }

    std::string text_of(PaneId pane) const {
        const EditorPane* found = editor_.find_pane(pane);
        return editor_.documents.at(found->document).text()->buffer().text().to_string();
    }

    // Lines count from 0, and the caret moves in the active pane, so a test that means the other
    // pane sets the focus first.
    void caret_to_line(std::size_t line) {
        modes::EditContext ctx = editor_.context();
        auto offset = ctx.buffer().offset_at(text::LineNo(line), 0);
        ASSERT_TRUE(offset.has_value());
        ctx.select(*offset, *offset);
    }

    std::string untouched() const {
        // The index is fingerprinted as well as the status, because an index can be rewritten with
        // no change in what status lists. --no-optional-locks keeps git status from refreshing the
        // index file itself.
        std::string index = index_fingerprint(repo_.root());
        return git_ok(repo_.root(),
                      {"--no-optional-locks", "status", "--porcelain=v1", "-z", "--untracked-files=all"}) +
               "|" + index;
    }

    // Members are destroyed in reverse order, so the repository outlives the reader and the editor
    // that use its files.
    GitRepo repo_;
    io::EditorIo io_;
    EditorApp editor_;
};

TEST_F(EditorComparing, CompareAgainstHeadListsWhatGitListsWithUntrackedAndUnsavedFiles) {
    repo_.write(".gitignore", "*.o\n");
    repo_.write("main.asm", "  lda #1\n  sta $d020\n  rts\n");
    repo_.write("gone.asm", "; will be deleted\n  nop\n");
    repo_.write("kept.asm", "; unchanged on disk\n  brk\n");
    repo_.write("staged.asm", "  ldx #0\n");
    repo_.write("lib/sub dir/names with space.inc", "  .byte 1\n");
    repo_.commit_all("first");
    repo_.write("main.asm", "  lda #2\n  sta $d020\n  rts\n");
    std::filesystem::remove(repo_.path("gone.asm"));
    repo_.write("staged.asm", "  ldx #1\n");
    repo_.git({"add", "staged.asm"});
    repo_.write("new file.asm", "  inc $d020\n");
    // Matched by *.o in .gitignore, so it has to stay out of the list.
    repo_.write("build.o", "\x01\x02");
    repo_.write("lib/sub dir/names with space.inc", "  .byte 2\n");

    open(repo_.path("kept.asm"));
    // kept.asm equals its committed text on disk, so it can be listed for its unsaved text alone.
    type_into_active(editor_, "  ; typed, not saved\n");
    std::string before = untouched();

    compare_against("HEAD");

    // The expected list comes from git itself: tracked differences, then untracked files that are
    // not ignored, then the one file git cannot know about. --no-renames keeps a deletion and an
    // addition as two paths.
    std::set<std::string> expected = listed_paths(repo_.git({"diff", "--name-status", "--no-renames", "HEAD"}));
    for (const auto& path : listed_paths(repo_.git({"ls-files", "-o", "--exclude-standard"})))
        expected.insert(path);
    expected.insert("kept.asm");
    auto rows = editor_.comparison_rows().value();
    std::set<std::string> shown;
    for (const auto& row : rows)
        shown.insert(row.path);
    EXPECT_EQ(shown, expected);
    auto kept = std::find_if(rows.begin(), rows.end(), [](const compare::Row& r) { return r.path == "kept.asm"; });
    ASSERT_NE(kept, rows.end());
    EXPECT_TRUE(kept->unsaved_only);
    EXPECT_EQ(editor_.comparison_label()->find("HEAD ("), 0u);
    EXPECT_EQ(untouched(), before) << "comparing changed the repository";

    // A refresh after saving nothing new gives the same list; a second refresh answered first wins.
    compare(compare_msg::CompareRescan{});
    // The count includes kept.asm, so a rescan takes the unsaved buffer into account again.
    EXPECT_EQ(editor_.comparison_rows()->size(), expected.size());
    compare(compare_msg::CompareClose{});
    EXPECT_FALSE(editor_.comparison_rows().has_value());
}

TEST_F(EditorComparing, PickerKeysFilterBranchesAndRefuseAnEmptyChoice) {
    repo_.write("a.asm", "  nop\n");
    repo_.commit_all("first");
    repo_.git({"branch", "feature/x"});
    open(repo_.path("a.asm"));
    compare(compare_msg::CompareOpen{});
    ASSERT_TRUE(editor_.compare_picker && editor_.compare_picker->listing());
    EXPECT_TRUE(editor_.owns_keyboard());
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto* ref : editor_.compare_picker->matches())
            out.push_back(ref->name);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"feature/x", "main"}));
    // Typed in capitals to show that the filter ignores case: MA keeps main and drops feature/x.
    compare(compare_msg::PickerTyped{U'M'});
    compare(compare_msg::PickerTyped{U'A'});
    EXPECT_EQ(names(), (std::vector<std::string>{"main"}));
    compare(compare_msg::PickerToggleMode{});
    EXPECT_TRUE(editor_.since_common_ancestor);
    compare(compare_msg::PickerCommit{});
    ASSERT_TRUE(editor_.comparison.has_value());
    EXPECT_EQ(editor_.comparison->baseline().revision, "refs/heads/main");
    EXPECT_EQ(editor_.comparison->baseline().mode, comparison::ComparisonMode::SinceCommonAncestor);
    // main is the checked-out branch and nothing was edited, so the session opens with an empty
    // list and a status that says so.
    EXPECT_TRUE(editor_.comparison->files().empty());
    EXPECT_EQ(editor_.status->text, "No differences against refs/heads/main");

    compare(compare_msg::CompareOpen{});
    ASSERT_TRUE(editor_.compare_picker.has_value());
    EXPECT_TRUE(editor_.since_common_ancestor) << "a new picker takes the open session's mode";
    // zzz matches no branch, so the commit passes the typed text on as a revision, and that is
    // refused.
    for (char c : std::string("zzz"))
        compare(compare_msg::PickerTyped{static_cast<char32_t>(c)});
    compare(compare_msg::PickerCommit{});
    ASSERT_TRUE(editor_.status.has_value());
    EXPECT_EQ(editor_.status->text, "ReferenceUnknown { reference: \"zzz\" }");
    EXPECT_EQ(editor_.status->tone, io::Tone::Failure);
    compare(compare_msg::CompareOpen{});
    EXPECT_EQ(editor_.compare_picker->chosen(), "refs/heads/main") << "the current branch is suggested";
    // The rows are feature/x and main, with main chosen. One step back reaches feature/x and the
    // second holds there; wrapping round would land on main again.
    compare(compare_msg::PickerStep{-1});
    compare(compare_msg::PickerStep{-1});
    compare(compare_msg::PickerCommit{});
    EXPECT_EQ(editor_.comparison->baseline().revision, "refs/heads/feature/x");
    compare(compare_msg::CompareOpen{});
    for (char c : std::string(" "))
        compare(compare_msg::PickerTyped{static_cast<char32_t>(c)});
    compare(compare_msg::PickerTyped{U'q'});
    compare(compare_msg::PickerBackspace{});
    compare(compare_msg::PickerClose{});
    EXPECT_FALSE(editor_.compare_picker.has_value());
}

TEST_F(EditorComparing, RevertingEveryHunkInTheBufferGivesTheRevisionsText) {
    // Three changes will separate this from the working file: #1 to #2, an added sta $d021, and
    // the last two lines replaced by one. Neither text ends in a line break, so the last revert
    // must also restore an end without one.
    std::string committed = "start\n  lda #1\n  sta $d020\nkeep\nkeep\nkeep\n  rts\nlast line without break";
    repo_.write("main.asm", committed);
    repo_.commit_all("first");
    repo_.write("main.asm", "start\n  lda #2\n  sta $d020\n  sta $d021\nkeep\nkeep\nkeep\nlast line changed");
    open(repo_.path("main.asm"));
    std::string before = untouched();
    compare_against("HEAD");
    ASSERT_EQ(editor_.comparison->files().size(), 1u);
    compare(compare_msg::CompareOpenSelected{});
    ASSERT_EQ(editor_.tabs.size(), 2u);
    const EditorTab& tab = editor_.active_tab();
    EXPECT_EQ(tab.title, "main.asm [" + *editor_.comparison_label() + "]");
    ASSERT_EQ(tab.pane_ids().size(), 2u);
    // The live text on the left with the focus, the baseline's read-only snapshot split in to its right.
    PaneId current = tab.pane_ids()[0];
    PaneId baseline = tab.pane_ids()[1];
    EXPECT_EQ(tab.focused, current);
    EXPECT_EQ(text_of(baseline), committed);
    EXPECT_TRUE(editor_.documents.at(editor_.find_pane(baseline)->document).read_only);
    EXPECT_EQ(editor_.find_pane(current)->document, editor_.documents.begin()->first) << "the open document is reused";

    // F7 / "]c" from the top reaches each change in turn; each revert undoes exactly one.
    int reverts = 0;
    // The limit of 10 ends the loop if a revert changes nothing; the count is then held to exactly
    // 3.
    while (text_of(current) != committed && reverts < 10) {
        caret_to_line(0);
        message(msg::MenuCommand{Command::NextChange});
        std::size_t caret = editor_.active_pane().caret().value;
        ASSERT_GT(caret, 0u) << "no change after the first line";
        message(msg::MenuCommand{Command::RevertChange});
        ++reverts;
        ASSERT_TRUE(editor_.status.has_value());
        EXPECT_EQ(editor_.status->text.rfind("reverted ", 0), 0u) << editor_.status->text;
    }
    EXPECT_EQ(text_of(current), committed);
    EXPECT_EQ(reverts, 3);
    EXPECT_EQ(untouched(), before) << "a buffer revert touched the repository";

    // Undo brings the last revert back in one step; outside a change the revert refuses.
    ASSERT_TRUE(editor_.active_document_mut().text()->undo());
    EXPECT_NE(text_of(current), committed);
    caret_to_line(0);
    message(msg::MenuCommand{Command::RevertChange});
    EXPECT_EQ(editor_.status->text, "revert: the caret is not on a change (]c / [c to reach one)");
}

TEST_F(EditorComparing, APressOnAChangedLinesMarkerRevertsItsBlock) {
    repo_.write("m.asm", "one\ntwo\nthree\n");
    repo_.commit_all("first");
    repo_.write("m.asm", "one\nTWO\nthree\n");
    open(repo_.path("m.asm"));
    compare_against("HEAD");
    compare(compare_msg::CompareOpenSelected{});
    const PaneId current = editor_.active_tab().pane_ids()[0];
    // Fixed sizes, because press_at works out pixels from them: row 1 is pressed at y = 8 + 16 + 4
    // = 28, inside its span of 24 to 40.
    editor_.cell_size = {8.0f, 16.0f};
    editor_.active_tab_mut().panes.find_mut(current)->visible_lines = 10;
    // Rows are 16 high below the pane's padding of 8; the marker cell follows the one digit of line numbers.
    auto press_at = [&](float x, std::size_t row) {
        // A press event carries no position, so the pointer has to be moved there first.
        message(msg::PaneMouseMoved{current, Point{x, 8.0f + 16.0f * static_cast<float>(row) + 4.0f}});
        message(msg::MouseEvent{gui::mouse::ButtonPressed{gui::MouseButton::Left}});
        message(msg::MouseEvent{gui::mouse::ButtonReleased{gui::MouseButton::Left}});
    };
    // x = 18 is two pixels into the marker cell, past 8 of padding and one 8-wide digit, but row 0
    // is unchanged. The next press hits the changed row at x = 10, in its line number.
    press_at(8.0f + 8.0f + 2.0f, 0);
    press_at(8.0f + 2.0f, 1);
    EXPECT_EQ(text_of(current), "one\nTWO\nthree\n") << "only the marker of a changed line reverts";
    press_at(8.0f + 8.0f + 2.0f, 1);
    EXPECT_EQ(text_of(current), "one\ntwo\nthree\n");
    EXPECT_EQ(editor_.status->text.rfind("reverted ", 0), 0u) << editor_.status->text;
}

TEST_F(EditorComparing, AStagedRevertLeavesTheIndexGitApplyLeaves) {
    repo_.write("f.asm", "1\n2\n3\n4\n5\n6\n");
    repo_.commit_all("first");
    repo_.write("f.asm", "1\nX\n3\n4\n5\nY\nZ\n");
    repo_.git({"add", "f.asm"});
    // The working copy differs from HEAD and index alike, so a write to it by the revert would
    // show at the end.
    repo_.write("f.asm", "working copy, not staged\n");
    std::string head_before = repo_.git({"rev-parse", "HEAD"});

    // What git makes of reverting the first staged hunk.
    std::string patch = repo_.git({"diff", "--cached", "-U0", "--", "f.asm"}) + "\n";
    std::size_t first = patch.find("\n@@");
    // Cutting just before the second hunk header keeps the file header and the first hunk with its
    // closing newline.
    std::size_t second = patch.find("\n@@", first + 1);
    ASSERT_NE(second, std::string::npos);
    std::string one_hunk = patch.substr(0, second + 1);
    std::string patch_file = repo_.folder() / "one.patch";
    // The temporary stream closes at the end of the statement, so the patch is on disk before git
    // reads it.
    std::ofstream(patch_file) << one_hunk;
    std::string expected_index = repo_.folder() / "expected-index";
    // git applies the reversal to a copy; the real index must still hold both hunks when the
    // editor gets to work.
    std::filesystem::copy_file(repo_.root() + "/.git/index", expected_index);
    // A patch made with -U0 has no context lines, and git apply needs --unidiff-zero to take such
    // a patch.
    git_with_index(repo_.root(), expected_index, {"apply", "--cached", "-R", "--unidiff-zero", patch_file});
    std::string expected = git_with_index(repo_.root(), expected_index, {"rev-parse", ":0:f.asm"});
    if (!expected.empty() && expected.back() == '\n')
        expected.pop_back();

    open(repo_.path("f.asm"));
    message(msg::MenuCommand{Command::GitDiffStaged});
    ASSERT_EQ(editor_.tabs.size(), 2u) << (editor_.status ? editor_.status->text : "");
    EXPECT_EQ(editor_.active_tab().title, "f.asm (HEAD \u2194 index)");
    // The index (the new side) on the left, HEAD on the right.
    PaneId index_pane = editor_.active_tab().pane_ids()[0];
    PaneId head_pane = editor_.active_tab().pane_ids()[1];
    EXPECT_EQ(text_of(index_pane), "1\nX\n3\n4\n5\nY\nZ\n");
    EXPECT_EQ(text_of(head_pane), "1\n2\n3\n4\n5\n6\n");

    // From the HEAD pane: the focus ends in the index pane.
    editor_.active_tab_mut().focused = head_pane;
    caret_to_line(1);
    message(msg::MenuCommand{Command::RevertChange});
    ASSERT_TRUE(editor_.status.has_value());
    EXPECT_EQ(editor_.status->text, "unstaged 1 line at 2");
    // Equal blob ids mean equal bytes, so the editor staged exactly what git apply would have.
    EXPECT_EQ(repo_.git({"rev-parse", ":0:f.asm"}), expected);
    EXPECT_EQ(text_of(index_pane), "1\n2\n3\n4\n5\nY\nZ\n");
    EXPECT_EQ(editor_.active_tab().focused, index_pane);
    EXPECT_EQ(repo_.git({"rev-parse", "HEAD"}), head_before);
    std::ifstream working(repo_.path("f.asm"));
    std::stringstream content;
    content << working.rdbuf();
    EXPECT_EQ(content.str(), "working copy, not staged\n");

    // A change to the index behind the diff's back refuses the next revert and leaves the index alone.
    repo_.write("f.asm", "1\n2\n3\n4\n5\n6\n7\n");
    repo_.git({"add", "f.asm"});
    std::string staged = repo_.git({"rev-parse", ":0:f.asm"});
    caret_to_line(5);
    message(msg::MenuCommand{Command::RevertChange});
    EXPECT_EQ(editor_.status->text, "revert: the index changed since this diff opened \u2014 reopen :gdiff staged");
    EXPECT_EQ(repo_.git({"rev-parse", ":0:f.asm"}), staged);
}

TEST_F(EditorComparing, GitDiffCyclesFromHeadToIndexToStagedAndBack) {
    repo_.write("g.asm", "a\nb\nc\n");
    repo_.commit_all("first");
    // Three versions that differ pairwise: abc in HEAD, aBc in the index and aBC on disk. The
    // snapshot text alone thus tells which diff is open.
    repo_.write("g.asm", "a\nB\nc\n");
    repo_.git({"add", "g.asm"});
    repo_.write("g.asm", "a\nB\nC\n");
    editor_.keymap_profile = KeymapProfile::Standard;
    open(repo_.path("g.asm"));
    std::string before = untouched();
    PaneId live = editor_.active_pane().id;
    auto chord = [&] { message(msg::KeyEvent{gui::keyboard::Event(char_press("d", ctrl(true, true)))}); };
    // The live pane keeps its id, its place on the left and the focus through each paired diff;
    // what changes is the snapshot beside it.
    auto pair = [&](compare::DiffKind kind, const std::string& snapshot) {
        const EditorTab& tab = editor_.active_tab();
        ASSERT_EQ(tab.pane_ids().size(), 2u) << (editor_.status ? editor_.status->text : "");
        EXPECT_EQ(tab.focused, live);
        EXPECT_EQ(tab.pane_ids()[0], live);
        PaneId right = tab.pane_ids()[1];
        EXPECT_EQ(text_of(right), snapshot);
        ASSERT_TRUE(editor_.find_pane(live)->compare_role.has_value());
        EXPECT_EQ(editor_.find_pane(live)->compare_role->kind, kind);
        EXPECT_EQ(editor_.find_pane(right)->compare_role->partner, live);
    };

    chord();
    pair(compare::DiffKind::Head, "a\nb\nc\n");
    chord();
    pair(compare::DiffKind::Unstaged, "a\nB\nc\n");
    chord();
    // The staged diff shows two stored versions and not the live buffer, so it gets a tab of its
    // own; the fourth press closes that tab and starts the round again.
    ASSERT_EQ(editor_.tabs.size(), 2u);
    EXPECT_EQ(editor_.active_tab().title, "g.asm (HEAD \u2194 index)");
    EXPECT_EQ(editor_.find_pane(live)->compare_role, std::nullopt) << "the unstaged pair was closed first";
    chord();
    ASSERT_EQ(editor_.tabs.size(), 1u);
    pair(compare::DiffKind::Head, "a\nb\nc\n");
    EXPECT_EQ(untouched(), before);

    // Jumps on the live side land on its changes; the snapshot pane follows the scroll.
    message(msg::KeyEvent{gui::keyboard::Event(named_press(gui::NamedKey::F7))});
    // Line a and its break take offsets 0 and 1, so the changed line begins at 2.
    EXPECT_EQ(editor_.active_pane().caret().value, 2u);

    editor_.create_new_tab();
    message(msg::MenuCommand{Command::GitDiff});
    // Without a path there is nothing to look up in git: the command refuses and the pane stays
    // unsplit.
    EXPECT_EQ(editor_.status->text, "gdiff: buffer has no file path yet");
    EXPECT_EQ(editor_.active_tab().pane_ids().size(), 1u);
}

TEST_F(EditorComparing, LinuxKeysAndTheirLabels) {
    const std::pair<Command, std::string> labels[] = {{Command::GitDiff, "Ctrl+Shift+Alt+D"},
                                                      {Command::NextChange, "F7"},
                                                      {Command::PreviousChange, "Shift+F7"},
                                                      {Command::RevertChange, "Alt+F7"}};
    for (const auto& [command, label] : labels) {
        const auto* entry = modes::menu::entry_for(command);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(modes::menu::accelerator_for(*entry, false, true), label) << static_cast<int>(command);
    }

    repo_.write("k.asm", "a\nb\nc\nd\n");
    repo_.commit_all("first");
    repo_.write("k.asm", "a\nB\nc\nD\n");
    editor_.keymap_profile = KeymapProfile::Standard;
    open(repo_.path("k.asm"));
    message(msg::KeyEvent{gui::keyboard::Event(char_press("d", ctrl(true, true)))});
    ASSERT_EQ(editor_.active_tab().pane_ids().size(), 2u) << (editor_.status ? editor_.status->text : "");
    auto key = [&](gui::Modifiers mods) {
        message(msg::KeyEvent{gui::keyboard::Event(named_press(gui::NamedKey::F7, mods))});
    };
    auto caret_line = [&] {
        const text::TextBuffer& buffer = editor_.active_document().text()->buffer();
        return buffer.position_at(editor_.active_pane().caret())->line.value;
    };
    key({});
    EXPECT_EQ(caret_line(), 1u);
    key({});
    EXPECT_EQ(caret_line(), 3u);
    gui::Modifiers shift;
    shift.shift = true;
    key(shift);
    EXPECT_EQ(caret_line(), 1u);
    gui::Modifiers alt;
    alt.alt = true;
    key(alt);
    EXPECT_EQ(text_of(editor_.active_tab().pane_ids()[0]), "a\nb\nc\nD\n");
}

TEST_F(EditorComparing, AScanAnswerForAnOlderRequestIsDropped) {
    repo_.write("a.asm", "1\n");
    repo_.commit_all("first");
    repo_.write("a.asm", "2\n");
    open(repo_.path("a.asm"));
    compare_against("HEAD");
    ASSERT_EQ(editor_.comparison_rows()->size(), 1u);
    compare(compare_msg::CompareRescan{}); // the second scan request
    ASSERT_EQ(editor_.comparison_rows()->size(), 1u);
    auto answer = [&] {
        // An answer that lists nothing: once accepted it empties the one-row list, so the row
        // count shows whether it was taken.
        comparison::Response nothing_changed{comparison::response::Scan{editor_.comparison->baseline(), {}, {}, {}}};
        return fs_agent::ReadResult{
            fs_agent::read_value::Compare{fs_agent::ComparePayload{comparison::encode(nothing_changed)}}};
    };
    constexpr std::uint8_t scan_step = 3;
    // Handed straight to complete_compare, past the reader. The number after the step is the
    // request's: 1 was the scan of compare_against, 2 the rescan, and the latest is the one that
    // counts.
    complete_compare(editor_, io::read_purpose::Compare{scan_step, 1}, answer());
    EXPECT_EQ(editor_.comparison_rows()->size(), 1u) << "the answer to the first request came too late";
    complete_compare(editor_, io::read_purpose::Compare{scan_step, 2}, answer());
    EXPECT_EQ(editor_.comparison_rows()->size(), 0u);
}

// The byte 0xe9 followed by a line break is not valid UTF-8. The diff still opens, but the revert
// refuses and the staged blob id stays the same.
TEST_F(EditorComparing, AStagedRevertLeavesAnIndexCopyThatIsNotUtf8Alone) {
    repo_.write("l.asm", "caf\xe9\nline\n");
    repo_.commit_all("first");
    repo_.write("l.asm", "caf\xe9\nLINE\n");
    repo_.git({"add", "l.asm"});
    std::string staged = repo_.git({"rev-parse", ":0:l.asm"});
    open(repo_.path("l.asm"));
    message(msg::MenuCommand{Command::GitDiffStaged});
    ASSERT_EQ(editor_.tabs.size(), 2u) << (editor_.status ? editor_.status->text : "");
    caret_to_line(1);
    message(msg::MenuCommand{Command::RevertChange});
    ASSERT_TRUE(editor_.status.has_value());
    EXPECT_EQ(editor_.status->text, "revert: the index copy of this file is not UTF-8 text, so it is left as it is");
    EXPECT_EQ(repo_.git({"rev-parse", ":0:l.asm"}), staged);
}

namespace comparison_menu {

// The View menu's entries from "Compare Against…" to "Close Comparison", each with whether it is enabled.
std::vector<std::pair<std::string, bool>> comparison_entries(const EditorApp& editor) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& spec : modes::menu::menu_specs(editor)) {
        if (spec.title != "View")
            continue;
        bool within = false;
        for (const auto& entry : spec.entries) {
            const auto* item = std::get_if<ui::menu::Item<Message>>(&entry);
            if (item && item->label == "Compare Against\u2026")
                within = true;
            // Entries before the first label are passed over, whatever their kind; once inside the
            // block, the first entry that is not an item ends it.
            if (within && !item)
                break;
            if (within)
                out.emplace_back(item->label, item->enabled);
        }
    }
    return out;
}

// The menu order counts, since the lists are compared as vectors. Starting a comparison is
// possible in both states; the other five entries follow the flag.
std::vector<std::pair<std::string, bool>> entries_when(bool comparing) {
    return {{"Compare Against\u2026", true},  {"Next Changed File", comparing},  {"Previous Changed File", comparing},
            {"Open Changed File", comparing}, {"Refresh Comparison", comparing}, {"Close Comparison", comparing}};
}

} // namespace comparison_menu

TEST_F(EditorComparing, TheViewMenusComparisonEntriesAreEnabledExactlyWhileAComparisonIsOpen) {
    repo_.write("a.asm", "1\n");
    repo_.write("b.asm", "1\n");
    repo_.commit_all("first");
    open(repo_.path("a.asm"));

    struct Case {
        std::string state;
        std::function<void()> reach;
        bool comparing;
    };
    // The cases run in order on one editor and each starts from the state the one before left, so
    // they cannot be reordered or run alone.
    const std::vector<Case> cases{
        {"before any comparison", [] {}, false},
        {"with the revision picker open",
         [&] {
             compare(compare_msg::CompareOpen{});
             ASSERT_TRUE(editor_.compare_picker.has_value());
         },
         false},
        {"with a comparison that found nothing",
         [&] {
             // Commits the suggested current branch; nothing differs from it yet, so the session
             // opens empty and still counts as a comparison.
             compare(compare_msg::PickerCommit{});
             ASSERT_TRUE(editor_.comparison.has_value());
             ASSERT_TRUE(editor_.comparison->files().empty());
         },
         true},
        {"with changed files listed",
         [&] {
             repo_.write("b.asm", "2\n");
             compare(compare_msg::CompareRescan{});
             ASSERT_EQ(editor_.comparison_rows()->size(), 1u);
         },
         true},
        {"with a changed file open beside its baseline",
         [&] {
             compare(compare_msg::CompareOpenSelected{});
             ASSERT_TRUE(editor_.active_pane().compare_role.has_value());
         },
         true},
        {"with a host page in front", [&] { editor_.open_start_page_tab(); }, true},
        {"after Close Comparison", [&] { compare(compare_msg::CompareClose{}); }, false},
        {"after a new comparison and its pickers closed again",
         [&] {
             compare(compare_msg::CompareOpen{});
             compare(compare_msg::PickerCommit{});
             compare(compare_msg::CompareClose{});
             ASSERT_FALSE(editor_.compare_picker.has_value());
         },
         false},
    };
    for (const auto& c : cases) {
        // Names the state in failure messages, including those from an ASSERT inside reach, which
        // ends that lambda but not the loop.
        SCOPED_TRACE(c.state);
        c.reach();
        EXPECT_EQ(comparison_menu::comparison_entries(editor_), comparison_menu::entries_when(c.comparing));
    }
}

TEST_F(EditorComparing, TheChangedFileListTakesArrowsEnterRAndEscapeOnceARowIsChosen) {
    repo_.write("a.asm", "1\n");
    repo_.write("b.asm", "1\n");
    repo_.write("c.asm", "1\n");
    repo_.commit_all("first");
    for (const char* name : {"a.asm", "b.asm", "c.asm"})
        repo_.write(name, "2\n");
    open(repo_.path("a.asm"));
    compare_against("HEAD");
    ASSERT_EQ(editor_.comparison_rows()->size(), 3u);
    auto key = [&](gui::keyboard::KeyPressed press) { message(msg::KeyEvent{gui::keyboard::Event(press)}); };
    // Gives an empty path when no row is selected, so a lost selection fails the comparison
    // instead of the access.
    auto selected = [&] { return editor_.comparison->selected_path().value_or(fs_agent::WirePath{}).path; };

    // Without a chosen row the keys are the text's: Down moves the caret, not the selection.
    key(named_press(gui::NamedKey::ArrowDown));
    // The first row is selected from the start, but selection alone does not bring the keyboard to
    // the list; CompareSelect does.
    EXPECT_EQ(selected(), "a.asm");

    compare(compare_msg::CompareSelect{"b.asm"});
    EXPECT_EQ(selected(), "b.asm");
    key(named_press(gui::NamedKey::ArrowDown));
    EXPECT_EQ(selected(), "c.asm");
    key(named_press(gui::NamedKey::ArrowDown));
    EXPECT_EQ(selected(), "c.asm") << "the last row holds";
    key(named_press(gui::NamedKey::ArrowUp));
    EXPECT_EQ(selected(), "b.asm");
    const std::size_t tabs = editor_.tabs.size();
    key(named_press(gui::NamedKey::Enter));
    ASSERT_EQ(editor_.tabs.size(), tabs + 1);
    EXPECT_NE(editor_.active_tab().title.find("b.asm ["), std::string::npos);

    // R scans again: a file put back on disk leaves the list.
    repo_.write("c.asm", "1\n");
    // The list still has the keyboard after Enter opened a tab, so r scans again and is not typed;
    // the three rows become two.
    key(char_press("r"));
    EXPECT_EQ(editor_.comparison_rows()->size(), 2u);

    // Escape gives the keyboard back to the text: "x" is typed again, where the list would have swallowed it.
    key(named_press(gui::NamedKey::Escape));
    EXPECT_FALSE(editor_.sidebar_focused);
    // Takes the keyboard for the list once more, so that closing the comparison has a focus to
    // give up.
    compare(compare_msg::CompareSelect{"a.asm"});
    compare(compare_msg::CompareClose{});
    EXPECT_FALSE(editor_.sidebar_focused) << "with the list gone the keyboard is the text's again";
}

} // namespace
} // namespace editor::testing
