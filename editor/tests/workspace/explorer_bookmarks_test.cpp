/*
 * Checks bookmarks at three levels: the explorer's state alone, the editor driven by messages and
 * keys, and the drawn sidebar. Pinning turns an absolute path into a target, either a root's
 * number with a relative path or an external path, and a stored JSON list is read into the same
 * kinds of target. The editor tests send commands and key presses through the update and then look
 * at labels, selection, notices and queued requests. Steps within a test build on each other,
 * because focus, section and selection carry over from one message to the next.
 */
#include "app/app_fixtures.hpp"
#include "modes/key_fixture.hpp"

#include <editor/workspace/bookmark_store.hpp>
#include <editor/workspace/explorer.hpp>

#include "app/keys/input.hpp"

#include <gtest/gtest.h>

namespace editor::workspace {
namespace {

// The result of `make` is dereferenced without a check, so `rel` must be a path that RelPath
// accepts.
InRoot pinned_inside(RootId root, const char* rel) {
    return InRoot{root, *RelPath::make(rel)};
}

// Root 11 lies inside root 10, while /w/ab merely shares its first letters with /w/a. The two
// pairs tell a longest match from a first match, and a match by components from one by characters.
ExplorerState explorer_two_roots() {
    return ExplorerState(1, {{"/w/a", 10}, {"/w/a/sub", 11}, {"/w/ab", 12}}, {});
}

TEST(ExplorerBookmarks, TargetsUseTheLongestRootThatHoldsThePath) {
    const auto explorer = explorer_two_roots();
    struct Case {
        const char* path;
        BookmarkTarget target;
    };
    // For example, /w/a/sub/y.s is under both root 10 and root 11; the longer one wins, leaving
    // y.s as the relative path. Doubled slashes and "." parts are gone before the target is made,
    // so /w/a//./x.s equals /w/a/x.s.
    const std::vector<Case> cases{
        {"/w/a/x.s", pinned_inside(10, "x.s")},     {"/w/a/sub/y.s", pinned_inside(11, "y.s")},
        {"/w/ab/z.s", pinned_inside(12, "z.s")}, // "/w/a" is no whole-component prefix of "/w/ab"
        {"/w/a/sub", External{"/w/a/sub"}},      // a root itself is pinned by its absolute path
        {"/elsewhere/q", External{"/elsewhere/q"}}, {"/w/a//./x.s", pinned_inside(10, "x.s")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(explorer.target_for(c.path), c.target) << c.path;
    EXPECT_EQ(explorer.root_of("/w/a/sub/deeper/f"), 11u);
    // /w is the parent of the roots but lies in none of them, so there is no root to give.
    EXPECT_EQ(explorer.root_of("/w"), std::nullopt);
}

TEST(ExplorerBookmarks, PinUnpinMoveAndNudgeKeepTheSelection) {
    auto explorer = explorer_two_roots();
    const auto a = explorer.pin("/w/a/1.s", BookmarkKind::File);
    const auto b = explorer.pin("/w/a/2.s", BookmarkKind::File);
    const auto c = explorer.pin("/x/3.s", BookmarkKind::File);
    EXPECT_TRUE(explorer.changed);
    // Pins are compared by target and not by the text passed in, so the "." part makes no second
    // entry and the first id comes back.
    EXPECT_EQ(explorer.pin("/w/a/./1.s", BookmarkKind::File), a) << "a second pin of a target is the first";
    EXPECT_EQ(explorer.pinned("/w/a/2.s"), b);
    EXPECT_EQ(explorer.pinned("/w/a/9.s"), std::nullopt);

    explorer.select_bookmark(0);
    EXPECT_FALSE(explorer.nudge_bookmark(-1)) << "the first one cannot go up";
    // The order goes from 1, 2, 3 to 2, 1, 3, and the selection follows 1.s to index 1.
    EXPECT_TRUE(explorer.nudge_bookmark(1));
    EXPECT_EQ(explorer.bookmark_selected(), 1u);
    EXPECT_EQ(explorer.bookmarks().entries()[1].id, a);
    // Moving 3.s to the front gives 3, 2, 1. The selection goes to the moved bookmark at index 0
    // and does not stay with 1.s.
    EXPECT_TRUE(explorer.move_bookmark(c, 0));
    EXPECT_EQ(explorer.bookmark_selected(), 0u);

    // An index past the end is held at the last entry, here index 2, which is 1.s. Unpinning that
    // entry then forces the selection back to 1.
    explorer.select_bookmark(99);
    EXPECT_EQ(explorer.bookmark_selected(), 2u);
    EXPECT_TRUE(explorer.unpin(a));
    EXPECT_FALSE(explorer.unpin(a));
    EXPECT_EQ(explorer.bookmark_selected(), 1u) << "held within the shorter list";
    EXPECT_EQ(explorer.bookmark_labels(), (std::vector<std::string>{"3.s", "2.s"}));
}

// Bookmarks read from a stored list never name something they should not: a path that escapes or is
// absolute inside a root, or holds a NUL byte, fails the read with one sentence; an external path that
// is not absolute stays listed but does not open.
TEST(ExplorerBookmarks, StoredBookmarksCannotLeaveTheirPlace) {
    struct Case {
        std::string target;
        std::string error;
    };
    // The Utf8 and Bytes forms have to pass the same checks. "a/../../x" goes down one folder and
    // up two, so it ends above its root although it does not start with "..".
    const std::vector<Case> cases{
        {R"({"InRoot": {"root": 10, "rel": {"Utf8": "../x"}}})", "path escapes its root"},
        {R"({"InRoot": {"root": 10, "rel": {"Utf8": "a/../../x"}}})", "path escapes its root"},
        {R"({"InRoot": {"root": 10, "rel": {"Utf8": "/etc"}}})", "path is absolute"},
        {R"({"InRoot": {"root": 10, "rel": {"Bytes": [46, 46, 47, 120]}}})", "path escapes its root"},
        {R"({"InRoot": {"root": 10, "rel": {"Bytes": [97, 0, 98]}}})", "path holds a NUL byte"},
        {R"({"External": {"path": {"Bytes": [47, 97, 0, 98]}}})", "path holds a NUL byte"},
    };
    for (const auto& c : cases) {
        // Each target is wrapped in a list with one entry, so the error can come from that target
        // alone.
        const auto read = read_bookmarks(R"({"entries": [{"id": 1, "target": )" + c.target + R"(, "kind": "File"}]})");
        ASSERT_FALSE(read.has_value()) << c.target;
        EXPECT_EQ(read.error().message, c.error) << c.target;
    }
    // These three read without error, since reading does not know which roots are bound. Whether
    // an entry leads to a path is decided later, by the explorer that holds the roots.
    const auto relative = read_bookmarks(R"({"entries": [
        {"id": 1, "target": {"External": {"path": {"Utf8": "../x"}}}, "kind": "File"},
        {"id": 2, "target": {"InRoot": {"root": 99, "rel": {"Utf8": "gone.s"}}}, "kind": "File"},
        {"id": 3, "target": {"InRoot": {"root": 10, "rel": {"Bytes": [99, 97, 102, 233]}}}, "kind": "File"}]})");
    ASSERT_TRUE(relative.has_value());
    ExplorerState explorer(1, {{"/w/a", 10}}, *relative);
    EXPECT_EQ(explorer.resolve_bookmark(1), std::nullopt);
    // Root 99 is not among the explorer's roots, so the entry keeps its label but has no path.
    EXPECT_EQ(explorer.resolve_bookmark(2), std::nullopt);
    EXPECT_EQ(explorer.resolve_bookmark(3), std::filesystem::path("/w/a/caf\xE9"));
    EXPECT_EQ(explorer.resolve_bookmark(7), std::nullopt);
    // A label must be valid UTF-8, so the lone byte 0xE9 shows as the replacement character. The
    // resolved path above keeps the byte itself, because a changed name would point to another
    // file.
    EXPECT_EQ(explorer.bookmark_labels(), (std::vector<std::string>{"x", "gone.s", "caf\xEF\xBF\xBD"}));
}

} // namespace
} // namespace editor::workspace

namespace editor::testing {
namespace {

using namespace app;
using gui::NamedKey;

// The tab starts with empty text, so a test can tell from the document whether a sidebar key was
// typed into it by mistake.
EditorApp editor_with_workspace(const std::string& path) {
    EditorApp editor = fresh_editor();
    editor.explorer = workspace::ExplorerState(1, {{"/w", 10}}, {});
    editor.create_tab(loaded_text("", path), "", true);
    return editor;
}

// Leaves queued requests alone, so a test can count what a key caused.
void sidebar_key(EditorApp& editor, gui::keyboard::KeyPressed press) {
    send(editor, msg::KeyEvent{gui::keyboard::Event(press)});
}

TEST(EditorBookmarks, PinTheActiveFileFromTheMenuAndWorkItFromTheSidebar) {
    EditorApp editor = editor_with_workspace("/w/src/main.s");
    ASSERT_EQ(editor.active_file_path(), "/w/src/main.s");
    send(editor, msg::MenuCommand{app::Command::PinActiveFile});
    ASSERT_EQ(editor.explorer->bookmarks().entries().size(), 1u);
    EXPECT_EQ(editor.explorer->bookmarks().entries()[0].target,
              (workspace::BookmarkTarget{workspace::InRoot{10, *workspace::RelPath::make("src/main.s")}}));
    EXPECT_EQ(editor.explorer->bookmark_labels(), std::vector<std::string>{"main.s"});
    send(editor, msg::MenuCommand{app::Command::PinActiveFile});
    EXPECT_TRUE(editor.explorer->bookmarks().entries().empty()) << "the same command unpins it";

    editor.explorer->pin("/w/a.s", workspace::BookmarkKind::File);
    editor.explorer->pin("/w/b.s", workspace::BookmarkKind::File);
    editor.explorer->pin("/w/c.s", workspace::BookmarkKind::File);
    // Selecting also moves focus to the sidebar and its section to Bookmarks; the keys below
    // depend on both.
    send(editor, msg::SelectBookmark{0});
    EXPECT_TRUE(editor.sidebar_focused);
    EXPECT_EQ(editor.sidebar_section, SidebarSection::Bookmarks);

    sidebar_key(editor, named_press(NamedKey::ArrowDown));
    sidebar_key(editor, named_press(NamedKey::ArrowDown));
    sidebar_key(editor, named_press(NamedKey::ArrowDown));
    EXPECT_EQ(editor.explorer->bookmark_selected(), 2u) << "held at the last";
    // Alt with the arrow moves the bookmark and not just the selection: c.s goes from index 2 to 1
    // and stays selected.
    sidebar_key(editor, named_press(NamedKey::ArrowUp, gui::Modifiers{.alt = true}));
    EXPECT_EQ(editor.explorer->bookmark_labels(), (std::vector<std::string>{"a.s", "c.s", "b.s"}));
    EXPECT_EQ(editor.explorer->bookmark_selected(), 1u);
    sidebar_key(editor, char_press("p"));
    EXPECT_EQ(editor.explorer->bookmark_labels(), (std::vector<std::string>{"a.s", "b.s"}));
    EXPECT_EQ(editor.active_document().text()->buffer().text().to_string(), "") << "no key reached the document";

    (void)editor.take_io_requests();
    sidebar_key(editor, named_press(NamedKey::Enter));
    // The queue was emptied before Enter, so the single request counted here comes from that key.
    EXPECT_EQ(editor.take_io_requests().size(), 1u) << "the selected bookmark's file is read";

    // The message takes an offset, not a position. From index 1, -5 would lead to -4, so b.s stops
    // at the front.
    send(editor, msg::MoveBookmark{editor.explorer->bookmarks().entries()[1].id, -5});
    EXPECT_EQ(editor.explorer->bookmark_labels(), (std::vector<std::string>{"b.s", "a.s"}));
    send(editor, msg::RemoveBookmark{editor.explorer->bookmarks().entries()[0].id});
    EXPECT_EQ(editor.explorer->bookmark_labels(), std::vector<std::string>{"a.s"});

    sidebar_key(editor, named_press(NamedKey::Tab));
    EXPECT_EQ(editor.sidebar_section, SidebarSection::Files);
    // Tab has just left this section, so it is set back by hand to try Escape and F6 from the
    // bookmarks.
    editor.sidebar_section = SidebarSection::Bookmarks;
    sidebar_key(editor, named_press(NamedKey::Escape));
    EXPECT_FALSE(editor.sidebar_focused);
    sidebar_key(editor, named_press(NamedKey::F6));
    EXPECT_TRUE(editor.sidebar_focused);
}

TEST(EditorBookmarks, BookmarksThatCannotOpenSayWhy) {
    EditorApp editor = editor_with_workspace("/w/x.s");
    editor.explorer->pin("/gone/folder", workspace::BookmarkKind::Folder);
    send(editor, msg::ActivateBookmarkAt{0});
    ASSERT_TRUE(editor.explorer->notice);
    EXPECT_EQ(editor.explorer->notice->text, "That folder is no longer in this workspace");

    // The list itself reads well; it is the unbound root 77 and the external path that is not
    // absolute that keep the entries from opening.
    auto stored = workspace::read_bookmarks(R"({"entries": [
        {"id": 4, "target": {"InRoot": {"root": 77, "rel": {"Utf8": "lost.s"}}}, "kind": "File"},
        {"id": 5, "target": {"External": {"path": {"Utf8": "../x"}}}, "kind": "File"}]})");
    ASSERT_TRUE(stored.has_value());
    editor.explorer = workspace::ExplorerState(1, {{"/w", 10}}, *stored);
    (void)editor.take_io_requests();
    for (std::size_t index : {0u, 1u}) {
        // Cleared each time, so the second bookmark cannot pass on the notice left by the first.
        editor.explorer->notice.reset();
        send(editor, msg::ActivateBookmarkAt{index});
        ASSERT_TRUE(editor.explorer->notice);
        EXPECT_EQ(editor.explorer->notice->text, "That bookmark's root is unavailable");
        EXPECT_EQ(editor.active_file_path(), "/w/x.s");
        EXPECT_TRUE(editor.take_io_requests().empty()) << "nothing is read";
    }

    // Without an explorer the bookmark messages and the menu command change nothing.
    editor.explorer.reset();
    send(editor, msg::MenuCommand{app::Command::PinActiveFile});
    send(editor, msg::ActivateBookmarkAt{0});
    send(editor, msg::MoveBookmark{4, 1});
    EXPECT_EQ(editor.active_file_path(), "/w/x.s");
}

} // namespace
} // namespace editor::testing

#include "render/render_fixtures.hpp"

#include <editor/render/view.hpp>
#include <editor/render/workspace_bookmarks.hpp>

#include <gui/headless.hpp>

namespace editor::testing {
namespace {

TEST(EditorBookmarks, SidebarListsThemAndAPressSelects) {
    EditorApp editor = editor_with_text("x");
    EXPECT_FALSE(render::workspace_sidebar(editor)) << "no workspace, no sidebar";
    editor.explorer = workspace::ExplorerState(1, {{"/w", 10}}, {});
    EXPECT_TRUE(render::workspace_sidebar(editor));
    EXPECT_FALSE(render::bookmarks_section(editor)) << "no title without bookmarks";
    editor.explorer->pin("/w/a/main.s", workspace::BookmarkKind::File);
    editor.explorer->pin("/w/b/main.s", workspace::BookmarkKind::File);
    EXPECT_TRUE(render::bookmarks_section(editor));
    // Both files are called main.s, so the labels add the parent folder to tell them apart. A
    // single pin of that name is labelled just main.s.
    EXPECT_EQ(editor.explorer->bookmark_labels(), (std::vector<std::string>{"a/main.s", "b/main.s"}));

    gui::Application<EditorApp, Message> program{[](EditorApp& e, Message m) { return update(e, std::move(m)); },
                                                 [](const EditorApp& e) { return render::view_parts(e).body; },
                                                 host_pointer};
    // The editor is moved in here, so from now on its state is read through `ui.state()`.
    gui::Headless<EditorApp, Message> ui(std::move(editor), std::move(program), QSize(800, 400));
    ui->render();
    // The point has to fall on the first bookmark's row in the 800 by 400 window, so a change to
    // the sidebar's layout may need a new position.
    ui->click({60, 32});
    ui->release();
    EXPECT_TRUE(ui.state().sidebar_focused);
    EXPECT_EQ(ui.state().sidebar_section, SidebarSection::Bookmarks);
    EXPECT_EQ(ui.state().explorer->bookmark_selected(), 0u);
}

} // namespace
} // namespace editor::testing
