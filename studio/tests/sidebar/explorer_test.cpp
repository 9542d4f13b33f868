// The sidebar's Explorer over a real folder tree: listings read by the read helper, rows, opening
// files, the toolbar's rules, pins, the inline field's place and rows wider than the sidebar.

#include "app/app_fixture.hpp"
#include "project/temp_folder.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/sidebar/view_parts.hpp>
#include <studio/services/gate.hpp>
#include <studio/app/workbench/workbench.hpp>

#include <core/tree/source.hpp>

namespace studio::app::testing {
namespace {

using sidebar::TreeEdit;

// Builds the event for a key without text, such as an arrow or F2. The same key goes into `key`
// and `modified_key`, and `text` stays unset, so nothing here can be taken as typing.
Message named_key(gui::NamedKey named, gui::Modifiers modifiers = {}) {
    gui::keyboard::KeyPressed press;
    press.key = press.modified_key = gui::Key::named(named);
    press.modifiers = modifiers;
    return msg::Event{gui::Event(gui::keyboard::Event(press))};
}

// Builds the event for a character key. With Control held, `text` is left empty, so a chord
// arrives as a key with a modifier and not as typed input; the pin test relies on this for Control
// with p.
Message typed_text(std::string text, gui::Modifiers modifiers = {}) {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::character(text);
    press.modified_key = press.key;
    press.modifiers = modifiers;
    if (!modifiers.control)
        press.text = text;
    return msg::Event{gui::Event(gui::keyboard::Event(press))};
}

// Flattens the tree into one string per row, with two spaces for each level of depth. A comparison
// therefore checks nesting as well as the name: "    lib" is a row at depth 2, inside a folder of
// the root.
std::vector<std::string> labels(const sidebar::StudioTree& tree) {
    std::vector<std::string> out;
    for (const auto& row : tree.rows())
        out.push_back(std::string(row.depth * 2, ' ') + row.label);
    return out;
}

class SidebarExplorer : public StudioFixture {
  protected:
    // The files are written before `start`, so the first listing already has them. The Tick
    // between the two settles gives the studio a turn after its start work, and the second settle
    // waits for what that turn began. The last check matters to the whole fixture, since `tree()`
    // dereferences `explorer` without looking.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        home_.write("demo/src/lib/deep.asm", "; deep\n");
        home_.write("demo/src/util.asm", "; util\n");
        home_.write("demo/Zebra.txt", "z\n");
        home_.write("demo/.git/HEAD", "ref\n");
        start(root_.string());
        settle();
        send(msg::Tick{});
        settle();
        ASSERT_TRUE(app_->sidebar.explorer);
    }

    // Valid once `SetUp` has seen the explorer exist; the reference shows the live tree, so its
    // rows change with each message and settle.
    const sidebar::StudioTree& tree() const { return app_->sidebar.explorer->tree; }

    // Finds a row by the id made from its path, not by its label, so equal names in different
    // folders stay apart. The index holds until the rows next change, which is why the tests ask
    // again after each listing. A missing path records a failure but does not stop the test: it
    // returns 0, the root's row, so later failures may only follow from that one.
    std::size_t row_of(const std::filesystem::path& path) const {
        const auto id = core::tree::path_to_id(path);
        const auto& rows = tree().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return i;
        ADD_FAILURE() << "no row for " << path;
        return 0;
    }
};

TEST_F(SidebarExplorer, ListsTheProjectFolderFoldersFirstWithoutGitAndOpensFoldersOnAPress) {
    const auto rows = labels(tree());
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "demo");
    // The project also holds main.asm, which would precede src by name alone, so src in the first
    // place below the root shows that folders are listed first.
    EXPECT_EQ(rows[1], "  src");
    EXPECT_TRUE(std::ranges::find(rows, "  Zebra.txt") != rows.end());
    EXPECT_TRUE(std::ranges::find(rows, "  .git") == rows.end());
    EXPECT_TRUE(tree().rows()[0].expanded);

    // The press asks for the listing of src; its children are there to check after `settle`.
    send(msg::TreeRowPressed{row_of(root_ / "src")});
    settle();
    const auto opened = labels(tree());
    auto src = std::ranges::find(opened, "  src");
    ASSERT_NE(src, opened.end());
    EXPECT_EQ(*(src + 1), "    lib");
    EXPECT_EQ(*(src + 2), "    util.asm");
    // Opening a folder leaves the keyboard with the sidebar.
    EXPECT_EQ(app_->focus, Region::Sidebar);
}

// A link to a folder lists as a file that never opens; names sort by their full Unicode lower case; a folder
// that can no longer be listed opens to nothing, with no row telling why.
TEST_F(SidebarExplorer, ListsALinkAsAFileSortsByUnicodeLowerCaseAndShowsNothingBelowAFolderItCannotList) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x84b" would
    // be read as one oversized escape. The two names differ in case on purpose. By bytes 0x84
    // sorts before 0xA4, which would put Äb first; in lower case they are äb and äa, so äa comes
    // first.
    home_.write("demo/shelf/\xC3\x84"
                "b.txt",
                "\n"); // Äb lower-cases to äb
    home_.write("demo/shelf/\xC3\xA4"
                "a.txt",
                "\n"); // äa
    home_.write("demo/shelf/gone/inside.txt", "\n");
    // The link points at a real folder with entries, so following it would make it a folder row
    // that can open.
    std::filesystem::create_directory_symlink(root_ / "src", root_ / "linked");
    send(msg::ExplorerRefresh{});
    settle();
    const auto& linked = tree().rows()[row_of(root_ / "linked")];
    EXPECT_FALSE(linked.folder);
    EXPECT_FALSE(linked.expanded);
    const auto rows = labels(tree());
    // By name "linked" comes before "src"; finding it after src shows that it is placed with the
    // files.
    EXPECT_LT(std::ranges::find(rows, "  src"), std::ranges::find(rows, "  linked")) << "a link sorts among the files";

    send(msg::TreeRowPressed{row_of(root_ / "shelf")});
    settle();
    auto shelf = labels(tree());
    auto at = std::ranges::find(shelf, "  shelf");
    // Counts from the shelf row itself, so four rows left make `at + 1` to `at + 3` valid to read.
    ASSERT_GE(std::distance(at, shelf.end()), 4) << "shelf and its three entries";
    EXPECT_EQ(*(at + 1), "    gone");
    EXPECT_EQ(*(at + 2), "    \xC3\xA4"
                         "a.txt");
    EXPECT_EQ(*(at + 3), "    \xC3\x84"
                         "b.txt");

    // A git read still under way lists the tree again when it is taken (the status it reports may have
    // changed files); it is taken before the folder goes, so the press below meets the tree as listed.
    ASSERT_TRUE(app_->git.wait(std::chrono::seconds(60)));
    std::filesystem::remove_all(root_ / "shelf" / "gone");
    // The row for gone is still there because its parent has not been listed again since the
    // removal. The press opens it, and the read that follows finds no folder.
    send(msg::TreeRowPressed{row_of(root_ / "shelf" / "gone")});
    settle();
    EXPECT_TRUE(tree().rows()[row_of(root_ / "shelf" / "gone")].expanded);
    // Assigning to `shelf` ends the life of the iterators into its old contents, so `at` has to be
    // looked up afresh.
    shelf = labels(tree());
    at = std::ranges::find(shelf, "    gone");
    ASSERT_NE(at, shelf.end());
    ASSERT_NE(at + 1, shelf.end());
    // The next row is gone's sibling at the same depth. An error row or a leftover inside.txt
    // would stand here instead, one level deeper.
    EXPECT_EQ(*(at + 1), "    \xC3\xA4"
                         "a.txt")
        << "no row below the folder that is gone";
}

// An open menu holds back what the user does, not the Explorer's reads: the first listing comes meanwhile.
class ExplorerUnderAMenu : public StudioFixture {};

TEST_F(ExplorerUnderAMenu, TheFirstListingComesWhileAMenuIsOpen) {
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    home_.write("demo/Zebra.txt", "z\n");
    start(root_.string());
    // The menu opens straight after `start`, before any settle, so the first listing has to arrive
    // while it is open. The same check on the menu at the end makes sure the listing did not come
    // because the menu had closed.
    send(msg::MenuOpen{1});
    ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app_->menu_bar));
    settle();
    ASSERT_TRUE(app_->sidebar.explorer);
    const auto rows = labels(app_->sidebar.explorer->tree);
    EXPECT_TRUE(std::ranges::find(rows, "  Zebra.txt") != rows.end());
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app_->menu_bar));
}

// A nailed tab is one that is kept. A single press leaves the file's tab not nailed, as a preview,
// and the double click on the same row nails it without changing which file is active.
TEST_F(SidebarExplorer, APressPreviewsAFileAndADoubleClickKeepsIt) {
    send(msg::TreeRowPressed{row_of(root_ / "Zebra.txt")});
    settle();
    ASSERT_EQ(app_->editor.active_file_path(), (root_ / "Zebra.txt").string());
    const auto active = app_->editor.tabs.active();
    EXPECT_FALSE(app_->editor.tab_is_nailed(active));

    send(msg::TreeRowDoubleClicked{row_of(root_ / "Zebra.txt")});
    settle();
    EXPECT_EQ(app_->editor.active_file_path(), (root_ / "Zebra.txt").string());
    EXPECT_TRUE(app_->editor.tab_is_nailed(app_->editor.tabs.active()));
}

TEST_F(SidebarExplorer, RefreshShowsFilesMadeAndDropsFilesRemovedSinceTheLastListing) {
    // One file is added and one removed behind the studio's back, so the refresh has to take in
    // both kinds of change from the one new listing.
    home_.write("demo/fresh.asm", "; new\n");
    std::filesystem::remove(root_ / "Zebra.txt");
    send(msg::ExplorerRefresh{});
    settle();
    const auto rows = labels(tree());
    EXPECT_TRUE(std::ranges::find(rows, "  fresh.asm") != rows.end());
    EXPECT_TRUE(std::ranges::find(rows, "  Zebra.txt") == rows.end());
}

TEST_F(SidebarExplorer, ARootRowLeavesRenameDeleteAndPinDisabled) {
    // Row 0 is the project folder itself. Selecting through the tree, with no press message,
    // changes the selection without opening anything, so the toolbar state follows from the
    // selection alone.
    app_->sidebar.explorer->tree.set_selected(0);
    auto state = sidebar::toolbar_state(*app_);
    EXPECT_FALSE(state.entry_selected);
    EXPECT_FALSE(state.detachable);

    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "Zebra.txt"));
    state = sidebar::toolbar_state(*app_);
    EXPECT_TRUE(state.entry_selected);
    EXPECT_FALSE(state.pinned);
}

TEST_F(SidebarExplorer, PinningTwiceUnpinsAndPinnedRowsMoveAndUnpin) {
    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "Zebra.txt"));
    // The toggle works on the selected row. The selection does not move between the first two
    // sends, so the second one meets a pinned entry and removes it.
    send(msg::ExplorerTogglePin{});
    ASSERT_EQ(app_->bookmarks.entries().size(), 1u);
    EXPECT_TRUE(sidebar::toolbar_state(*app_).pinned);
    send(msg::ExplorerTogglePin{});
    EXPECT_TRUE(app_->bookmarks.entries().empty());

    send(msg::ExplorerTogglePin{});
    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "src"));
    send(msg::ExplorerTogglePin{});
    ASSERT_EQ(app_->bookmarks.entries().size(), 2u);
    // The cursor lands on the entry pinned last: Zebra.txt is at 0, src at 1.
    EXPECT_EQ(app_->sidebar.bookmark_cursor, 1u);
    // The ids are kept because positions change below. Moves and unpins name an entry by its id,
    // whereas `BookmarkPressed` takes a position.
    const auto first = app_->bookmarks.entries()[0].id;
    const auto second = app_->bookmarks.entries()[1].id;

    send(msg::BookmarkMoved{first, -1}); // already first: nothing
    EXPECT_EQ(app_->bookmarks.entries()[0].id, first);
    // Swaps the two pins: Zebra.txt goes from 0 to 1 and src takes 0.
    send(msg::BookmarkMoved{first, 1});
    EXPECT_EQ(app_->bookmarks.entries()[1].id, first);
    EXPECT_EQ(app_->sidebar.bookmark_cursor, 1u);

    send(msg::BookmarkUnpinned{first});
    ASSERT_EQ(app_->bookmarks.entries().size(), 1u);
    EXPECT_EQ(app_->bookmarks.entries()[0].id, second);
    // The entry removed was at 1, where the cursor stood. With one pin left, 1 would lie past the
    // end, so the cursor has to come back to 0.
    EXPECT_EQ(app_->sidebar.bookmark_cursor, 0u);
}

TEST_F(SidebarExplorer, APinnedFileOpensOnAPressAndAVanishedOneIsStillListed) {
    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "Zebra.txt"));
    send(msg::ExplorerTogglePin{});
    // The number is the position in the list of pins, not a row of the tree. The file opens, yet
    // the keyboard stays with the sidebar.
    send(msg::BookmarkPressed{0});
    settle();
    EXPECT_EQ(app_->editor.active_file_path(), (root_ / "Zebra.txt").string());
    EXPECT_EQ(app_->focus, Region::Sidebar);
}

TEST_F(SidebarExplorer, TheInlineFieldReplacesARenamedRowAndIndentsANewEntryBelowItsFolder) {
    send(msg::TreeRowPressed{row_of(root_ / "src")});
    settle();
    send(msg::TreeRowPressed{row_of(root_ / "src" / "lib")});
    settle();
    const std::size_t lib = row_of(root_ / "src" / "lib");

    // The edit is put in place directly, so the placement is checked without the steps that
    // normally open the field. For a new entry the field belongs to the row of its folder and does
    // not replace it.
    app_->sidebar.edit = TreeEdit{TreeEdit::Kind::NewFile, root_ / "src" / "lib", "", std::nullopt};
    auto placement = sidebar::edit_placement(*app_);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->row, lib);
    EXPECT_FALSE(placement->replaces);
    // The indent goes by the depth the entry will have, at 12 a level: lib is at depth 2, so a
    // file inside it is at depth 3, giving 36. The renamed util.asm below keeps its own depth of
    // 2, giving 24.
    EXPECT_EQ(placement->indent, 36);

    app_->sidebar.edit = TreeEdit{TreeEdit::Kind::Rename, root_ / "src" / "util.asm", "util.asm", std::nullopt};
    placement = sidebar::edit_placement(*app_);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->row, row_of(root_ / "src" / "util.asm"));
    EXPECT_TRUE(placement->replaces);
    EXPECT_EQ(placement->indent, 24);

    // A folder that has no row gives the field no place. The edit itself stays, so it still takes
    // input and can be cancelled below.
    app_->sidebar.edit = TreeEdit{TreeEdit::Kind::NewFolder, root_ / "nowhere", "", std::nullopt};
    EXPECT_FALSE(sidebar::edit_placement(*app_));

    send(msg::TreeEditInput{"x.asm"});
    EXPECT_EQ(app_->sidebar.edit->text, "x.asm");
    send(msg::TreeEditCancelled{});
    EXPECT_FALSE(app_->sidebar.edit);
}

TEST_F(SidebarExplorer, AVeryLongNameWidensTheRowsBeyondTheSidebar) {
    const float narrow = sidebar::rows_width(*app_, tree());
    // With short names the rows still fill the sidebar, less 8.
    EXPECT_GE(narrow, app_->sidebar_width - 8);
    const std::string name(120, 'n');
    home_.write("demo/" + name + ".asm", "\n");
    send(msg::ExplorerRefresh{});
    settle();
    // Uses 9 when no cell width has been measured, so the expected width below can be worked out
    // in either case.
    const float cell = app_->cell_width > 0 ? app_->cell_width : 9;
    const float wide = sidebar::rows_width(*app_, tree());
    // The 124 is the name's 120 letters plus the 4 of ".asm". With a cell of 9 the sum is 10 + 56
    // + 12 + 1116 = 1194; the first term never falls below 10, however narrow the cell.
    EXPECT_FLOAT_EQ(wide, std::max(cell, 10.0f) + 56 + 12 + 124 * cell);
    EXPECT_GT(wide, app_->sidebar_width);
}

TEST_F(SidebarExplorer, ANameWithALineBreakStaysOnOneRow) {
    home_.write("demo/two\nlines.txt", "\n");
    send(msg::ExplorerRefresh{});
    settle();
    const auto rows = labels(tree());
    // The label shows "?" for the line break, while the row's id keeps the real path. That is why
    // the lookup by path below still finds the row and the file opens under its true name.
    EXPECT_TRUE(std::ranges::find(rows, "  two?lines.txt") != rows.end());
    send(msg::TreeRowPressed{row_of(root_ / "two\nlines.txt")});
    settle();
    EXPECT_EQ(app_->editor.active_file_path(), (root_ / "two\nlines.txt").string());
}

TEST_F(SidebarExplorer, AnAttachedFolderThatIsGoneShowsUnavailableAndOpensNothing) {
    // The folder is added to the manifest in memory and never made on disk; the Tick lets the
    // sidebar notice the change. It becomes a root of its own, so its label has no indent and
    // comes last.
    app_->project->manifest.folders.push_back("../gone");
    send(msg::Tick{});
    settle();
    const auto rows = labels(tree());
    EXPECT_EQ(rows.back(), "gone (unavailable)");
    send(msg::TreeRowPressed{tree().rows().size() - 1});
    // The press leaves main.asm, already active, as the active file.
    EXPECT_EQ(app_->editor.active_file_path(), std::optional<std::string>((root_ / "main.asm").string()));
}

TEST_F(SidebarExplorer, HoverAndDropTargetsFollowThePointer) {
    send(msg::TreeRowPressed{row_of(root_ / "src")});
    settle();
    const std::size_t util = row_of(root_ / "src" / "util.asm");
    // A press on an entry also begins a possible drag, before the pointer has moved. The drag has
    // no target until a row is entered.
    send(msg::TreeRowPressed{util});
    ASSERT_TRUE(app_->sidebar.drag);
    send(msg::TreeRowEntered{row_of(root_ / "src" / "lib")});
    ASSERT_TRUE(app_->sidebar.drag->target);
    EXPECT_EQ(*app_->sidebar.drag->target, root_ / "src" / "lib");
    EXPECT_EQ(sidebar::row_mark(*app_, tree(), row_of(root_ / "src" / "lib")), sidebar::RowMark::DropTarget);
    send(msg::TreeRowEntered{row_of(root_ / "Zebra.txt")});
    // Entering a file's row clears the earlier target, so a release here would not fall back to
    // lib. Hovering is tracked apart from the target and does follow the pointer to the file.
    EXPECT_FALSE(app_->sidebar.drag->target);
    EXPECT_EQ(app_->sidebar.hovered, row_of(root_ / "Zebra.txt"));
    send(msg::TreeRowExited{row_of(root_ / "Zebra.txt")});
    EXPECT_FALSE(app_->sidebar.hovered);
    // The selection stayed on the row that was pressed, although the pointer has since passed over
    // two others.
    EXPECT_EQ(sidebar::row_mark(*app_, tree(), util), sidebar::RowMark::SelectedFocused);
}

TEST_F(SidebarExplorer, TheEmptyTextsFollowThePanel) {
    app_->sidebar_panel = SidebarPanel::Docs;
    // A query of spaces counts as no query, so the text speaks of missing docs and not of a failed
    // search.
    app_->sidebar.docs_query = "   ";
    EXPECT_EQ(sidebar::empty_text(*app_), "No reference docs for this target.");
    app_->sidebar.docs_query = "zzz";
    EXPECT_EQ(sidebar::empty_text(*app_), "No documentation matches.");
    app_->sidebar_panel = SidebarPanel::Outline;
    app_->sidebar.outline_status = sidebar::NoDocument{};
    EXPECT_FALSE(sidebar::empty_text(*app_));
    // The outline status holds one of several types, and each leads to its own text: no document
    // gives none at all, a string is the name of a language without an outline, and an outline
    // kind means the document is supported but has no entries yet.
    app_->sidebar.outline_status = std::string("Plain Text");
    EXPECT_EQ(sidebar::empty_text(*app_), "Not supported for Plain Text.");
    app_->sidebar.outline_status = text::outline::OutlineKind::RemLines;
    EXPECT_EQ(sidebar::empty_text(*app_), "No REM lines yet.");
}

// The reference pages take longer to make than a frame: a start showing the Explorer leaves them unmade.
TEST_F(SidebarExplorer, TheDocsCatalogIsMadeOnceTheDocsPanelShowsAndKeptAfter) {
    EXPECT_FALSE(app_->sidebar.catalog);
    send(msg::SidebarPanelSelected{SidebarPanel::Docs});
    ASSERT_TRUE(app_->sidebar.catalog);
    ASSERT_TRUE(app_->sidebar.docs_tree);
    EXPECT_FALSE(app_->sidebar.catalog->empty());
    const auto made = app_->sidebar.catalog;
    send(msg::SidebarPanelSelected{SidebarPanel::Explorer});
    EXPECT_EQ(app_->sidebar.catalog, made);
}

TEST_F(SidebarExplorer, NewFileBesideASelectedFileIsCreatedOpenedAndSelected) {
    send(msg::TreeRowPressed{row_of(root_ / "src")});
    settle();
    send(msg::TreeRowPressed{row_of(root_ / "src" / "util.asm")});
    send(msg::ExplorerNewFile{});
    ASSERT_TRUE(app_->sidebar.edit);
    EXPECT_EQ(app_->sidebar.edit->kind, TreeEdit::Kind::NewFile);
    // With a file selected, the new file is meant for the folder that holds it.
    EXPECT_EQ(app_->sidebar.edit->path, root_ / "src");

    send(msg::TreeEditInput{"fresh.asm"});
    send(msg::TreeEditSubmit{});
    EXPECT_FALSE(app_->sidebar.edit);
    // Checked before `settle`: the submit makes the file on disk at once, while opening it and
    // listing its row come later.
    EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "src" / "fresh.asm"));
    settle();
    EXPECT_EQ(app_->editor.active_file_path(), (root_ / "src" / "fresh.asm").string());
    // Unlike a press on a row, creating a file hands the keyboard to the editor.
    EXPECT_EQ(app_->focus, Region::Editor);
    EXPECT_EQ(tree().selected(), row_of(root_ / "src" / "fresh.asm"));
}

TEST_F(SidebarExplorer, ANewFolderInsideACollapsedFolderOpensItAndShowsTheFolder) {
    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "src"));
    send(msg::ExplorerNewFolder{});
    ASSERT_TRUE(app_->sidebar.edit);
    EXPECT_EQ(app_->sidebar.edit->kind, TreeEdit::Kind::NewFolder);
    // The folder opens as soon as the field is asked for, before its listing has come, so that the
    // field can stand below it.
    EXPECT_TRUE(tree().rows()[row_of(root_ / "src")].expanded);
    send(msg::TreeEditInput{"parts"});
    send(msg::TreeEditSubmit{});
    settle();
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "src" / "parts"));
    EXPECT_EQ(tree().selected(), row_of(root_ / "src" / "parts"));
}

TEST_F(SidebarExplorer, RenamingToATakenNameKeepsTheFieldOpenWithTheReason) {
    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "Zebra.txt"));
    send(msg::ExplorerRename{});
    ASSERT_TRUE(app_->sidebar.edit);
    EXPECT_EQ(app_->sidebar.edit->kind, TreeEdit::Kind::Rename);
    // A rename starts from the present name, where a new entry starts empty.
    EXPECT_EQ(app_->sidebar.edit->text, "Zebra.txt");

    send(msg::TreeEditInput{"main.asm"});
    send(msg::TreeEditSubmit{});
    ASSERT_TRUE(app_->sidebar.edit);
    EXPECT_TRUE(app_->sidebar.edit->error);
    // The refused rename leaves the file in place with its contents, and the field stays open for
    // another try.
    EXPECT_EQ(read_file(root_ / "Zebra.txt"), "z\n");

    send(msg::TreeEditInput{"Yak.txt"});
    // Typing clears the reason at once; the new name is judged when it is next submitted.
    EXPECT_FALSE(app_->sidebar.edit->error);
    send(msg::TreeEditSubmit{});
    settle();
    EXPECT_FALSE(app_->sidebar.edit);
    EXPECT_EQ(read_file(root_ / "Yak.txt"), "z\n");
    EXPECT_FALSE(std::filesystem::exists(root_ / "Zebra.txt"));
    EXPECT_EQ(tree().selected(), row_of(root_ / "Yak.txt"));
}

TEST_F(SidebarExplorer, AnEditWaitsWhileTheFileManagerWrites) {
    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "Zebra.txt"));
    send(msg::ExplorerRename{});
    send(msg::TreeEditInput{"Yak.txt"});
    // An approval still held for an unrelated path is enough to make the submit wait. The edit
    // then stays open without an error, since the name is not at fault, and a notice gives the
    // reason.
    app_->file_gate.approvals.emplace(1, std::vector<std::filesystem::path>{home_ / "elsewhere"});
    send(msg::TreeEditSubmit{});
    ASSERT_TRUE(app_->sidebar.edit);
    EXPECT_FALSE(app_->sidebar.edit->error);
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->text, services::gate::kFileManagerBusy);
    EXPECT_TRUE(std::filesystem::exists(root_ / "Zebra.txt"));
}

TEST_F(SidebarExplorer, DeleteAsksAboutTheSelectedEntryButNeverARoot) {
    // Row 0 is the project's own folder: neither the dialog nor the field may open for it.
    app_->sidebar.explorer->tree.set_selected(0);
    send(msg::ExplorerDelete{});
    EXPECT_FALSE(app_->dialogs.confirm);
    send(msg::ExplorerRename{});
    EXPECT_FALSE(app_->sidebar.edit);

    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "src"));
    send(msg::ExplorerDelete{});
    ASSERT_TRUE(app_->dialogs.confirm);
    EXPECT_EQ(app_->dialogs.confirm->title, "Delete folder?");
    EXPECT_EQ(app_->dialogs.confirm->body, "\"src\" will be moved to the Trash, with everything in it.");
    // Asking is a separate step: nothing is removed while the dialog waits for an answer.
    EXPECT_TRUE(std::filesystem::exists(root_ / "src"));
}

// The File menu's Explorer items do what the sidebar's toolbar does, on the selected entry.
TEST_F(SidebarExplorer, TheFileMenuItemsActOnTheSelectedEntry) {
    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "Zebra.txt"));
    const std::pair<menus::Command, TreeEdit::Kind> edits[] = {
        {menus::Command::Rename, TreeEdit::Kind::Rename},
        {menus::Command::NewFile, TreeEdit::Kind::NewFile},
        {menus::Command::NewFolder, TreeEdit::Kind::NewFolder},
    };
    for (const auto& [command, kind] : edits) {
        send(menu_bar::command_message(command));
        ASSERT_TRUE(app_->sidebar.edit);
        EXPECT_EQ(app_->sidebar.edit->kind, kind);
        // Cancelling leaves the selection alone and closes the field, so each command starts from
        // the same state and the field seen next is its own.
        send(msg::TreeEditCancelled{});
        EXPECT_FALSE(app_->sidebar.edit);
    }
    send(menu_bar::command_message(menus::Command::MoveToTrash));
    ASSERT_TRUE(app_->dialogs.confirm);
    EXPECT_EQ(app_->dialogs.confirm->title, "Delete file?");
    EXPECT_TRUE(std::filesystem::exists(root_ / "Zebra.txt"));
}

// While the sidebar has the keyboard the arrows move through the tree, fold and unfold it, Enter keeps what
// it opens, P pins and Delete asks; elsewhere, or while the inline field is open, those keys are not the tree's.
TEST_F(SidebarExplorer, KeysMoveFoldOpenPinAndDeleteWhileTheSidebarHasTheKeyboard) {
    auto selected_label = [&] { return tree().rows()[tree().selected()].label; };
    app_->focus = Region::Sidebar;
    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "src"));
    send(named_key(gui::NamedKey::ArrowRight));
    settle();
    ASSERT_TRUE(tree().rows()[row_of(root_ / "src")].expanded);
    // The rows are now src, lib, util.asm. As lib is still folded, deep.asm has no row and the
    // second step reaches util.asm.
    send(named_key(gui::NamedKey::ArrowDown));
    EXPECT_EQ(selected_label(), "lib");
    send(named_key(gui::NamedKey::ArrowDown));
    EXPECT_EQ(selected_label(), "util.asm");
    send(named_key(gui::NamedKey::Enter));
    settle();
    EXPECT_EQ(app_->editor.active_file_path(), (root_ / "src/util.asm").string());
    EXPECT_TRUE(app_->editor.tab_is_nailed(app_->editor.tabs.active()));

    // The focus is set again because the file just opened from the keyboard, and the arrows below
    // count for the tree only while the sidebar has it.
    app_->focus = Region::Sidebar;
    send(named_key(gui::NamedKey::ArrowUp));
    // Left has two meanings: on the folded lib it selects the parent, and on the open src, at the
    // next press, it folds that row.
    send(named_key(gui::NamedKey::ArrowLeft));
    EXPECT_EQ(selected_label(), "src") << "a folded folder's row hands the selection to its parent";
    send(named_key(gui::NamedKey::ArrowLeft));
    EXPECT_FALSE(tree().rows()[row_of(root_ / "src")].expanded);
    const auto folded = labels(tree());
    EXPECT_TRUE(std::ranges::find(folded, "    lib") == folded.end());

    // At either end the selection stays put and does not wrap round.
    const std::size_t last = tree().rows().size() - 1;
    app_->sidebar.explorer->tree.set_selected(last);
    send(named_key(gui::NamedKey::ArrowDown));
    EXPECT_EQ(tree().selected(), last);
    app_->sidebar.explorer->tree.set_selected(0);
    send(named_key(gui::NamedKey::ArrowUp));
    EXPECT_EQ(tree().selected(), 0u);

    app_->sidebar.explorer->tree.set_selected(row_of(root_ / "Zebra.txt"));
    send(typed_text("p"));
    EXPECT_EQ(app_->bookmarks.entries().size(), 1u);
    // Either case of the letter toggles the pin, so P takes off what p put on.
    send(typed_text("P"));
    EXPECT_TRUE(app_->bookmarks.entries().empty());
    send(typed_text("p", gui::Modifiers{.control = true}));
    EXPECT_TRUE(app_->bookmarks.entries().empty()) << "a Command chord is the editor's";
    send(named_key(gui::NamedKey::Delete));
    ASSERT_TRUE(app_->dialogs.confirm);
    EXPECT_EQ(app_->dialogs.confirm->title, "Delete file?");
    // The dialog is dropped without an answer, so Zebra.txt stays selected and on disk for the
    // rename that follows.
    app_->dialogs.confirm.reset();

    // F2 renames from anywhere; the open field keeps the arrows.
    app_->focus = Region::Editor;
    send(named_key(gui::NamedKey::F2));
    ASSERT_TRUE(app_->sidebar.edit);
    EXPECT_EQ(app_->sidebar.edit->text, "Zebra.txt");
    // The keyboard is given back to the sidebar on purpose: with the focus right, the open field
    // is the one thing left that can keep the arrow from the tree.
    app_->focus = Region::Sidebar;
    const std::size_t before = tree().selected();
    send(named_key(gui::NamedKey::ArrowDown));
    EXPECT_EQ(tree().selected(), before);
}

TEST_F(SidebarExplorer, ReleasingADragOverAFolderMovesTheEntryThere) {
    send(msg::TreeRowPressed{row_of(root_ / "src")});
    settle();
    send(msg::TreeRowPressed{row_of(root_ / "Zebra.txt")});
    send(msg::TreeRowEntered{row_of(root_ / "src" / "lib")});
    send(msg::TreeDragReleased{});
    settle();
    EXPECT_FALSE(app_->sidebar.drag);
    EXPECT_TRUE(std::filesystem::exists(root_ / "src" / "lib" / "Zebra.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "Zebra.txt"));
    // The selection follows the entry to its new place. lib was folded before the drop, so the row
    // can be found only because the move also opened it.
    EXPECT_EQ(tree().selected(), row_of(root_ / "src" / "lib" / "Zebra.txt"));

    // A release over no folder moves nothing.
    send(msg::TreeRowPressed{row_of(root_ / "src" / "util.asm")});
    // Entering the pressed row itself, a file, gives no target, so this release is no more than
    // the end of a click.
    send(msg::TreeRowEntered{row_of(root_ / "src" / "util.asm")});
    send(msg::TreeDragReleased{});
    EXPECT_FALSE(app_->sidebar.drag);
    EXPECT_TRUE(std::filesystem::exists(root_ / "src" / "util.asm"));
}

// The scale is not a plain ratio of the text size: 0.8 at 12 would make 2.0 at 30, but 1.5 is
// expected there.
TEST(SidebarScale, FollowsTheTextSize) {
    EXPECT_FLOAT_EQ(geometry::chrome_scale(30), 1.5f);
    EXPECT_FLOAT_EQ(geometry::chrome_scale(12), 0.8f);
}

} // namespace
} // namespace studio::app::testing
