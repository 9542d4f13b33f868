/*
 * Saves the open tabs of an editor as a session, passes it through JSON and restores it into a
 * fresh editor. Capture reduces tabs, split panes, groups and colours to plain values; restore
 * rebuilds them, asking one callback for the text of a named page and another whether a host tab
 * is known. The remaining tests cover what is left out on the way: file-less comparison sides, a
 * start page beside other tabs, unknown pages and repeated host tabs.
 */
#include "app/app_fixtures.hpp"
#include "support/run_program.hpp"
#include "support/temp_folder.hpp"

#include <editor/settings/session.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace editor::testing {
namespace {

using namespace app;

// 40 tabs of three panes each (a split inside a split), a reference page, a host tab and two groups.
EditorApp busy_editor() {
    EditorApp editor = fresh_editor();
    // Counts across all tabs, so the 40 * 3 = 120 panes get different paths and a mixed-up pane
    // would be noticed.
    int file = 0;
    for (int t = 0; t < 40; ++t) {
        editor.create_tab(loaded_text("a\nb\nc\n", "/p/f" + std::to_string(file++) + ".asm"), "", true);
        EditorTab& tab = editor.active_tab_mut();
        for (int s = 0; s < 2; ++s) {
            auto [id, selection] =
                editor.install_document(loaded_text("x\ny\n", "/p/f" + std::to_string(file++) + ".asm"));
            // Taking the id from the editor's own counter keeps it apart from the panes created
            // later.
            PaneId pane = editor.next_pane_id++;
            EditorPane leaf;
            leaf.id = pane;
            leaf.document = id;
            leaf.selection = selection;
            leaf.scroll_line = 1;
            // Set on the two added panes of each tab, which gives the 80 folded leaves counted in
            // the Python check.
            leaf.folds = {0};
            std::optional<std::pair<EditorPane, PaneId>> fresh{{leaf, pane}};
            tab.panes.split_leaf(tab.focused,
                                 s == 0 ? ui::panel::SplitAxis::LeftRight : ui::panel::SplitAxis::TopBottom, fresh);
            // Moving the focus to the new pane makes the second pass split that pane, so the
            // second split lies inside the first.
            tab.focused = pane;
        }
    }
    editor.create_tab(
        io::LoadedDocument{display_document("# Page\n"), std::nullopt, std::nullopt, io::load::Loaded{}, std::nullopt},
        "Manual", true);
    editor.mark_host_page(editor.active_pane().document, "manual/intro");
    editor.markdown_panes.insert(editor.active_pane().id);
    // 120.5 has an exact binary form, so the value read back from JSON can be compared for
    // equality.
    editor.markdown_scroll[editor.active_pane().id] = 120.5f;
    (void)editor.open_or_activate_host_tab("studio-file-manager", "File Manager");
    // Looks ids up by position; position 0 is the tab the fresh editor started with.
    auto ids = [&](std::size_t i) { return editor.tabs.entries()[i].id; };
    editor.tabs.create_group({ids(1), ids(2)});
    editor.tabs.create_group({ids(5)});
    editor.tab_colors[ids(3)] = 2;
    editor.tabs.set_active(4);
    return editor;
}

TEST(Session, RoundTripThroughJsonThatPythonReads) {
    EditorApp editor = busy_editor();
    config::EditorSession saved = config::capture_session(editor);
    ASSERT_EQ(saved.tabs.size(), 43u); // the start tab, 40 file tabs, the page and the host tab
    std::string json = core::json::to_text(saved);

    TempFolder folder;
    std::string path = folder.write("session.json", json);
    // Python walks the pane trees on its own, so a mistake shared by the editor's JSON writer and
    // reader would still show. It also fixes the key order, which the round trip in C++ would not
    // notice.
    auto python = run_program({"python3", "-c", R"(
import json, sys
s = json.load(open(sys.argv[1]))
assert list(s.keys()) == ["tabs", "active_tab", "groups"], list(s.keys())
def leaves(node):
    if "Leaf" in node:
        yield node["Leaf"]
    else:
        yield from leaves(node["Split"]["first"]); yield from leaves(node["Split"]["second"])
all_leaves = [leaf for tab in s["tabs"] for leaf in leaves(tab["panes"])]
paths = [l["path"] for l in all_leaves if l["path"]]
assert len(paths) == 120 and len(set(paths)) == 120, len(paths)
assert all(list(l.keys())[0] == "path" for l in all_leaves)
assert sum(1 for l in all_leaves if l.get("folds") == [0]) == 80
hosts = [l for l in all_leaves if "host" in l]
assert len(hosts) == 1 and hosts[0]["host"] == "studio-file-manager" and hosts[0]["path"] is None
pages = [l for l in all_leaves if "doc" in l]
assert pages[0]["doc"] == "manual/intro" and pages[0]["doc_scroll"] == 120.5
assert s["active_tab"] == 4 and len(s["groups"]) == 2
print(len(all_leaves))
)",
                               path},
                              "", {"LC_ALL=C"});
    EXPECT_EQ(python.exit_status, 0) << python.err;
    // 120 file panes and one leaf each for the start tab, the page and the host tab.
    EXPECT_EQ(python.out, "123\n");

    auto read_back = core::json::from_text<config::EditorSession>(json);
    ASSERT_TRUE(read_back.has_value()) << read_back.error().text();
    EXPECT_EQ(*read_back, saved);

    EditorApp restored = fresh_editor();
    // The first callback knows the text of one page, and the second accepts one host key; both are
    // needed here for all 43 tabs to come back.
    restored.restore_session_with_hosts(
        *read_back,
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "manual/intro")
                return "# Page\n";
            return std::nullopt;
        },
        [](const std::string& key) { return key == "studio-file-manager"; });
    // Restoring only queues the files; none of these paths has been read at this point.
    EXPECT_EQ(restored.pending_reads.size(), 120u);
    // Captured with all reads still waiting, the session must already be equal, so saving again
    // before the files arrive loses no caret, fold or scroll position.
    EXPECT_EQ(config::capture_session(restored), saved);
}

TEST(Session, LeafWithOnlyAPathTakesZeroValues) {
    auto leaf = core::json::from_text<config::EditorLeaf>(R"({"path": "/a.asm"})");
    ASSERT_TRUE(leaf.has_value());
    EXPECT_EQ(leaf->path, "/a.asm");
    EXPECT_EQ(leaf->caret, 0u);
    EXPECT_FALSE(leaf->focused);
    EXPECT_FALSE(leaf->doc_scroll);
    // A repeated key is an error; neither the first nor the last value wins.
    auto twice = core::json::from_text<config::EditorLeaf>(R"({"caret": 1, "caret": 2})");
    EXPECT_FALSE(twice.has_value());
    auto wrong = core::json::from_text<config::EditorLeaf>(R"({"caret": "one"})");
    EXPECT_FALSE(wrong.has_value());
}

TEST(Session, DroppedTabsMoveTheActiveIndexToTheNearestEarlierTab) {
    EditorApp editor = fresh_editor();
    editor.create_tab(loaded_text("a", "/a"), "", true);
    editor.create_tab(loaded_text("b", std::nullopt), "", true);
    editor.active_pane_mut().compare_role = CompareRole{1, false}; // a comparison side without a file
    editor.create_tab(loaded_text("c", "/c"), "", true);
    // Tabs are the start tab, a, b and c. The active b is not saved, so the index moves back to a
    // at 1.
    editor.tabs.set_active(2);
    auto session = config::capture_session(editor);
    EXPECT_EQ(session.tabs.size(), 3u);
    EXPECT_EQ(session.active_tab, 1u);
    editor.tabs.set_active(3);
    // c was at 3, and one dropped tab before it makes that 2.
    EXPECT_EQ(config::capture_session(editor).active_tab, 2u);
}

// The start page is no document: beside a file it is not written, so a restart does not bring it back as an empty
// buffer titled "Start Page"; alone it is written, and the restored editor shows the start page again.
TEST(Session, AStartPageBesideOtherTabsIsLeftOut) {
    EditorApp editor = fresh_editor();
    editor.create_tab(loaded_text("a", "/a.asm"), "", true);
    // Closes the tab the editor began with; no actions come back, so nothing is left to be done
    // for it and a.asm is the single tab.
    ASSERT_EQ(editor.close_tab_at(0).actions().size(), 0u);
    editor.keep_last_tab = true;
    (void)editor.open_start_page_tab();
    // The start page at 1 is active but left out, so the saved index has to fall back to the file
    // at 0.
    editor.tabs.set_active(1);
    auto session = config::capture_session(editor);
    ASSERT_EQ(session.tabs.size(), 1u);
    EXPECT_EQ(session.tabs[0].panes.as_leaf()->path, "/a.asm");
    EXPECT_EQ(session.active_tab, 0u);

    // The file's tab closed: the start page takes its place and is the session.
    (void)editor.close_tab_at(0);
    ASSERT_TRUE(editor.is_start_page_active());
    session = config::capture_session(editor);
    ASSERT_EQ(session.tabs.size(), 1u);
    EditorApp restored = fresh_editor();
    // Both callbacks refuse everything, which shows that the start page is restored without asking
    // for a page text or a host tab.
    restored.restore_session_with_hosts(
        session, [](const std::string&) { return std::nullopt; }, [](const std::string&) { return false; });
    EXPECT_TRUE(restored.is_start_page_active());
}

TEST(Session, UnknownPagesAndRepeatedHostTabsAreDropped) {
    config::EditorSession session;
    config::EditorLeaf page;
    page.doc = "gone";
    config::EditorLeaf host;
    host.host = "studio-file-manager";
    session.tabs.push_back(config::TabConfig{"", {}, {}, {}, {}, config::PaneConfig::leaf(page)});
    EditorApp editor = fresh_editor();
    // The page callback has no text for this name, so the tab is dropped. As it was the only one,
    // the editor shows its welcome tab instead of having none.
    editor.restore_session_with_hosts(
        session, [](const std::string&) { return std::nullopt; }, [](const std::string&) { return true; });
    EXPECT_EQ(editor.tabs.size(), 1u);
    EXPECT_TRUE(editor.is_welcome());

    session.tabs.push_back(config::TabConfig{"", {}, {}, {}, {}, config::PaneConfig::leaf(host)});
    session.tabs.push_back(config::TabConfig{"", {}, {}, {}, {}, config::PaneConfig::leaf(host)});
    // Restoring into the same editor replaces its tabs. Of the three saved ones, the unknown page
    // and the second host tab with the same key are dropped, and the welcome tab does not stay
    // beside the remaining one.
    editor.restore_session_with_hosts(
        session, [](const std::string&) { return std::nullopt; }, [](const std::string&) { return true; });
    EXPECT_EQ(editor.tabs.size(), 1u);
    EXPECT_EQ(editor.active_host_tab(), "studio-file-manager");
}

} // namespace
} // namespace editor::testing
