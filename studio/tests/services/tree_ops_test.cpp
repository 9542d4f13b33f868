// The Explorer's operations through the studio's messages on a real project folder: new file and folder
// beside the selection, renames that keep unsaved edits, deletion into a private Trash (read back with
// trash-cli), drags, and the refusal while a File Manager write runs.

#include "services/workbench_fixture.hpp"

#include <studio/services/file_effects.hpp>
#include <studio/services/tree_ops.hpp>

#include <core/process.hpp>

namespace studio::services::testing {
namespace {

using app::msg::ExplorerDelete;
using app::msg::ExplorerNewFile;
using app::msg::ExplorerNewFolder;
using app::msg::ExplorerRename;
using app::msg::TreeEditInput;
using app::msg::TreeEditSubmit;

// Asks trash-cli for the contents of the Trash under the given data home. LC_ALL=C keeps the
// output independent of the machine's language. If the program cannot be run, the error comes back
// as text in the same string, so callers have no status to check.
std::string trash_list(const fs::path& data_home) {
    core::process::Command c{.program = "trash-list", .timeout = std::chrono::seconds(30)};
    c.env["XDG_DATA_HOME"] = data_home.string();
    c.env["LC_ALL"] = "C";
    auto out = core::process::run(c);
    return out ? out->out : "trash-list failed: " + out.error().message;
}

// Adds a way to read the tree's selection, so tests can check that it follows a created or moved
// entry. Row ids are the entries' full paths as strings.
class Explorer : public Workbench {
  protected:
    std::optional<std::string> selected_id() const {
        const auto& tree = *app_->explorer_tree;
        // The selected index may lie past the last row, for instance when there are no rows, so it
        // is checked before it is used.
        if (tree.selected() >= tree.rows().size())
            return std::nullopt;
        return tree.rows()[tree.selected()].id;
    }
};

TEST_F(Explorer, NewFileBesideTheSelectedFileOpensInTheEditor) {
    home_.write("demo/src/lib.asm", "lib\n");
    select(root_ / "src/lib.asm");
    send(ExplorerNewFile{});
    ASSERT_TRUE(app_->tree_edit.has_value());
    // With a file selected, the edit points at the folder that holds it; the new entry becomes a
    // sibling.
    EXPECT_EQ(app_->tree_edit->path, root_ / "src");
    send(TreeEditInput{"util.asm"});
    send(TreeEditSubmit{});
    EXPECT_FALSE(app_->tree_edit.has_value());
    // The file and its tree row exist as soon as the submit returns, while the editor is checked
    // only after settle().
    ASSERT_TRUE(fs::is_regular_file(root_ / "src/util.asm"));
    EXPECT_EQ(fs::file_size(root_ / "src/util.asm"), 0u);
    EXPECT_EQ(selected_id(), (root_ / "src/util.asm").string());
    settle();
    EXPECT_EQ(app_->editor.active_document().path, (root_ / "src/util.asm").string());
    EXPECT_EQ(app_->focus, app::Region::Editor);
}

TEST_F(Explorer, ExistingNamesStayInTheEditWithTheirRefusal) {
    select(root_ / "main.asm");
    send(ExplorerNewFolder{});
    // main.asm is a file and the edit is for a folder: a name already taken by the other kind of
    // entry is refused too.
    send(TreeEditInput{"main.asm"});
    send(TreeEditSubmit{});
    ASSERT_TRUE(app_->tree_edit.has_value());
    EXPECT_EQ(app_->tree_edit->error, "\"main.asm\" already exists");
    send(TreeEditInput{"parts"});
    // Typing again clears the refusal, and the same edit can then be submitted with the new name.
    EXPECT_FALSE(app_->tree_edit->error.has_value());
    send(TreeEditSubmit{});
    EXPECT_TRUE(fs::is_directory(root_ / "parts"));
    EXPECT_FALSE(app_->tree_edit.has_value());
}

TEST_F(Explorer, RenamingAnEditedDocumentKeepsItsEdits) {
    // Leaves main.asm modified before the rename, so the test can tell whether the open document
    // survives it.
    type_into_active("; mine\n");
    select(root_ / "main.asm");
    send(ExplorerRename{});
    ASSERT_TRUE(app_->tree_edit.has_value());
    EXPECT_EQ(app_->tree_edit->text, "main.asm");
    send(TreeEditInput{"start.asm"});
    send(TreeEditSubmit{});
    EXPECT_TRUE(fs::exists(root_ / "start.asm"));
    EXPECT_FALSE(fs::exists(root_ / "main.asm"));
    // The open document follows the file to its new path instead of being reloaded. Its text still
    // has the typed line and it still counts as modified, so the rename has not passed for a save.
    EXPECT_EQ(app_->editor.active_document().path, (root_ / "start.asm").string());
    EXPECT_EQ(active_text(), "start\n  rts\n; mine\n");
    EXPECT_TRUE(app_->editor.active_document().is_modified());
}

TEST_F(Explorer, DeletingAFolderAsksThenMovesItToTheTrash) {
    home_.write("demo/parts/a.asm", "a\n");
    select(root_ / "parts");
    send(ExplorerDelete{});
    // The delete message just opens the question; the folder goes when ConfirmAccepted arrives.
    ASSERT_TRUE(app_->dialogs.confirm.has_value());
    EXPECT_EQ(app_->dialogs.confirm->title, "Delete folder?");
    EXPECT_EQ(app_->dialogs.confirm->body, "\"parts\" will be moved to the Trash, with everything in it.");
    EXPECT_EQ(app_->dialogs.confirm->button, "Move to Trash");
    send(app::msg::Dialog{app::dialogs::ConfirmAccepted{}});
    EXPECT_FALSE(fs::exists(root_ / "parts"));
    EXPECT_EQ(notice_text(), "Moved \"parts\" to the Trash");
    EXPECT_NE(trash_list(home_ / "data").find((root_ / "parts").string()), std::string::npos);
}

TEST_F(Explorer, DeletingAnOpenFileKeepsItsTextAsUnsaved) {
    select(root_ / "main.asm");
    send(ExplorerDelete{});
    EXPECT_EQ(app_->dialogs.confirm->title, "Delete file?");
    // Typed while the question is open, so what must be kept is the text at the moment of
    // confirming, not at the moment of asking.
    type_into_active("; keep\n");
    send(app::msg::Dialog{app::dialogs::ConfirmAccepted{}});
    EXPECT_FALSE(fs::exists(root_ / "main.asm"));
    // The file is gone from disk, yet its document stays open with the typed line, leaving the
    // user a copy to save.
    ASSERT_TRUE(app_->editor.has_open_document());
    EXPECT_EQ(active_text(), "start\n  rts\n; keep\n");
}

TEST_F(Explorer, RootsAreNotMutableAndDeletingOneIsRefused) {
    app_->sidebar_panel = app::SidebarPanel::Explorer;
    ASSERT_TRUE(app_->explorer_tree->select_id(root_.string()));
    // An empty answer means the selection is nothing that may be renamed or deleted, and so the
    // delete message below opens no dialog.
    EXPECT_FALSE(tree_ops::mutable_entry(*app_).has_value());
    send(ExplorerDelete{});
    EXPECT_FALSE(app_->dialogs.confirm.has_value());
    // Calls the operation directly, past the dialog, to show that it refuses a root on its own and
    // does not rely on the message handler's check.
    tree_ops::delete_entry(*app_, root_);
    EXPECT_EQ(notice_text(), "That is the project folder itself");
    EXPECT_TRUE(fs::exists(root_));
}

TEST_F(Explorer, DraggingMovesInsideARootButNotBetweenRoots) {
    home_.write("demo/main2.asm", "x\n");
    fs::create_directory(root_ / "parts");
    // Puts the drag in place by hand, source first and destination folder second, as it would
    // stand just before the mouse button is released.
    app_->tree_drag = tree_ops::TreeDrag{root_ / "main2.asm", root_ / "parts"};
    tree_ops::drop_tree_drag(*app_);
    EXPECT_TRUE(fs::exists(root_ / "parts/main2.asm"));
    EXPECT_EQ(selected_id(), (root_ / "parts/main2.asm").string());

    // The folder lies beside the project, not in it, and becomes a second Explorer root once the
    // manifest lists it.
    auto attached = home_ / "attached";
    fs::create_directory(attached);
    app_->project->manifest.folders.push_back(attached);
    app_->tree_drag = tree_ops::TreeDrag{root_ / "parts/main2.asm", attached};
    tree_ops::drop_tree_drag(*app_);
    EXPECT_EQ(notice_text(), "\"main2.asm\" stays put: Studio does not move files between Explorer folders");
    // The refused drop leaves the file where the first drag put it.
    EXPECT_TRUE(fs::exists(root_ / "parts/main2.asm"));
}

TEST_F(Explorer, EveryChangeWaitsForAFileManagerWrite) {
    // Registers a running copy under the id 7. Its destination is outside the project, and the
    // Explorer's changes are still held back, so the gate does not compare paths.
    ASSERT_TRUE(file_effects::approve(*app_, 7, gate::Operation{std::nullopt, home_ / "elsewhere", gate::OperationKind::Copy}));
    select(root_ / "main.asm");
    send(ExplorerNewFile{});
    send(TreeEditInput{"new.asm"});
    send(TreeEditSubmit{});
    EXPECT_EQ(notice_text(), gate::kFileManagerBusy);
    // The refusal keeps the edit open with its typed name; the submit after the release relies on
    // that.
    EXPECT_TRUE(app_->tree_edit.has_value());
    EXPECT_FALSE(fs::exists(root_ / "new.asm"));
    // Skips the dialog, so it is the operation itself that is stopped by the running write.
    tree_ops::delete_entry(*app_, root_ / "main.asm");
    EXPECT_TRUE(fs::exists(root_ / "main.asm"));
    app_->tree_drag = tree_ops::TreeDrag{root_ / "main.asm", root_};
    tree_ops::drop_tree_drag(*app_);
    // A refused drop still ends the drag; otherwise it would stay pending after the button is up.
    EXPECT_FALSE(app_->tree_drag.has_value());

    // Must name the same id as the approval above. Once it is released, sending the submit again
    // is enough to create new.asm.
    file_effects::release(*app_, 7, {});
    send(TreeEditSubmit{});
    EXPECT_TRUE(fs::exists(root_ / "new.asm"));
}

} // namespace
} // namespace studio::services::testing
