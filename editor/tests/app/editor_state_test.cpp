/*
 * Exercises the editor's in-memory state: the ids and counters a new editor starts with, the names
 * shown for documents, when a document counts as modified, which ones are listed as unsaved, and
 * how much text the head sample takes. Single documents are built with DocumentState::loaded from
 * content made in the test, while tests about tabs go through a fresh editor and type into its
 * active pane.
 */
#include "app/app_fixtures.hpp"

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using app::DocumentState;

TEST(EditorState, FreshEditorHasOneUntitledStartPageTab) {
    auto editor = fresh_editor();
    EXPECT_EQ(editor.tabs.size(), 1u);
    EXPECT_EQ(editor.active_pane().id, 1u);
    EXPECT_EQ(editor.active_pane().document, 1u);
    EXPECT_EQ(editor.next_document_id, 2u);
    EXPECT_EQ(editor.next_pane_id, 2u);
    EXPECT_EQ(editor.next_ticket, 1u);
    EXPECT_FALSE(editor.status.has_value());
    EXPECT_TRUE(editor.is_welcome());
    EXPECT_FALSE(editor.has_open_document());

    type_into_active(editor, "x");
    EXPECT_FALSE(editor.is_welcome());
    EXPECT_TRUE(editor.has_unsaved_changes());
    // Both the welcome state and the unsaved state follow the current text, not whether it was
    // ever edited, so undoing the one insertion restores both.
    ASSERT_TRUE(editor.active_document_mut().text()->undo());
    EXPECT_TRUE(editor.is_welcome());
    EXPECT_FALSE(editor.has_unsaved_changes());
}

TEST(EditorState, DisplayNames) {
    app::SyntaxRules rules;
    struct Case {
        std::optional<std::string> path;
        std::optional<app::RevisionView> view;
        std::string name;
    };
    // A revision view supplies the name when there is no path, and its flag picks "(index)" over
    // "(HEAD)". The path "/" has no last component, hence "?", and the byte E9, which is not valid
    // UTF-8 there, is shown as U+FFFD.
    std::vector<Case> cases{
        {"/tmp/a.asm", std::nullopt, "a.asm"},
        {std::nullopt, app::RevisionView{"/tmp/a.asm", false}, "a.asm (HEAD)"},
        {std::nullopt, app::RevisionView{"/tmp/a.asm", true}, "a.asm (index)"},
        {std::nullopt, app::RevisionView{"/", false}, "? (HEAD)"},
        {std::nullopt, std::nullopt, "[Untitled]"},
        {std::string("/tmp/caf\xE9.txt"), std::nullopt, "caf\uFFFD.txt"},
    };
    for (const auto& c : cases) {
        DocumentState doc = DocumentState::loaded(loaded_text("", c.path), rules);
        doc.revision_view = c.view;
        EXPECT_EQ(doc.display_name(), c.name);
    }
}

TEST(EditorState, ModifiedTest) {
    app::SyntaxRules rules;
    DocumentState bytes = DocumentState::loaded(
        io::LoadedDocument{io::ByteContent{"\x01\x02"}, "/b.bin", std::nullopt, io::load::Loaded{}, std::nullopt},
        rules);
    // A missing file makes a writable document modified, as shown below, but byte content is
    // loaded read-only and so stays unmodified.
    bytes.missing_on_disk = true;
    EXPECT_FALSE(bytes.is_modified());
    EXPECT_TRUE(bytes.read_only);

    DocumentState deleted = DocumentState::loaded(loaded_text("abc", "/a.txt"), rules);
    EXPECT_FALSE(deleted.is_modified());
    deleted.missing_on_disk = true;
    EXPECT_TRUE(deleted.is_modified());
    deleted.read_only = true; // a page shown read-only does not count
    EXPECT_FALSE(deleted.is_modified());
}

TEST(EditorState, UnsavedChangesListsShownOrSavingDocumentsById) {
    auto editor = fresh_editor();
    std::vector<app::DocumentId> ids;
    for (int i = 0; i < 3; ++i) {
        editor.create_tab(loaded_text("x", "/f" + std::to_string(i)), "", true);
        ids.push_back(editor.active_pane().document);
        type_into_active(editor, "y");
    }
    auto unsaved = editor.unsaved_changes();
    ASSERT_EQ(unsaved.size(), 3u);
    EXPECT_LT(unsaved[0].first, unsaved[1].first);
    EXPECT_LT(unsaved[1].first, unsaved[2].first);

    // A modified document no pane shows any more and with no save running is not listed.
    (void)editor.perform_close(app::tab_target(editor.tabs.entries()[1].id));
    EXPECT_EQ(editor.unsaved_changes().size(), 2u);
    // Entry 0 is the start tab, so closing entry 1 dropped the first file's document, ids[0].
    EXPECT_FALSE(editor.documents.contains(ids[0]));
}

TEST(EditorState, HeadSampleStopsAt200Lines) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + "\n";
    DocumentState doc = DocumentState::loaded(loaded_text(text, "/x.txt"), {});
    auto sample = doc.head_sample();
    // The text has 300 lines, so the cap decides the size; samples come without their newline.
    ASSERT_EQ(sample.size(), 200u);
    EXPECT_EQ(sample[0], "line 0");
    EXPECT_EQ(sample[199], "line 199");
}

} // namespace
} // namespace editor::testing
