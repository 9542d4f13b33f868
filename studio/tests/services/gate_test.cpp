// The file-system gate with the real editor and real folders: identities, the approval rules against open
// documents, deferred reloads of overlapping approvals, a Source Control worktree change that holds editor
// saves and File Manager operations off until git is done, and the Explorer's operations that pass the gate
// (deletions go to a private Trash, read back with trash-cli).

#include "services/workbench_fixture.hpp"
#include "project/child_process.hpp"

#include <studio/app/source_control/ops.hpp>
#include <studio/services/file_effects.hpp>
#include <studio/services/gate.hpp>
#include <studio/services/tree_ops.hpp>

#include <core/process.hpp>

namespace studio::services::testing {
namespace {

using gate::OperationKind;

TEST(GateIdentity, ExistingPartCanonicalMissingTailKept) {
    project::testing::TempFolder folder;
    folder.write("real/file.txt", "x");
    fs::create_directory_symlink(folder / "real", folder / "link");
    EXPECT_EQ(gate::identity(folder / "link/file.txt"), folder / "real/file.txt");
    EXPECT_EQ(gate::identity(folder / "link/new/deeper.txt"), folder / "real/new/deeper.txt");
    // Below a missing name nothing is resolved, ".." included.
    EXPECT_EQ(gate::identity(folder / "link/missing/../file.txt"), folder / "real/missing/../file.txt");
    EXPECT_EQ(gate::identity("").error(), "cannot make an empty path absolute");
    auto relative = gate::identity("some-missing-name");
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(*relative, fs::canonical(fs::current_path()) / "some-missing-name");
}

TEST(GateIdentity, AtOrUnderComparesWholeComponents) {
    EXPECT_TRUE(gate::at_or_under("/a/b", "/a/b"));
    EXPECT_TRUE(gate::at_or_under("/a/b/c", "/a/b"));
    EXPECT_TRUE(gate::at_or_under("/a/b/c", "/a/b/"));
    EXPECT_FALSE(gate::at_or_under("/a/bc", "/a/b"));
    EXPECT_FALSE(gate::at_or_under("/a", "/a/b"));
}

// An approval the way the window decides it: the identities on the pool, then the verdict from what they
// answer.
std::expected<void, std::string> approved(app::StudioApp& app, std::uint64_t id, gate::Operation operation) {
    auto asking = file_effects::approve(app, id, operation);
    if (!asking)
        return std::unexpected(asking.error());
    for (auto& message : app::testing::run_jobs(*asking))
        if (const auto* resolved = std::get_if<app::msg::ApprovalResolved>(&message))
            return file_effects::decide(app, *resolved->asked);
    return std::unexpected(std::string("the identities never answered"));
}

class Gate : public Workbench {
  protected:
    std::expected<void, std::string> approve(std::uint64_t id, std::optional<fs::path> source,
                                             std::optional<fs::path> destination, OperationKind kind) {
        return approved(*app_, id, gate::Operation{std::move(source), std::move(destination), kind});
    }
    // A release, and what its jobs answer through the update.
    void release(std::uint64_t id, gate::Changes changes) {
        for (auto& message : app::testing::run_jobs(file_effects::release(*app_, id, std::move(changes))))
            send(std::move(message));
    }
    fs::path main() const { return root_ / "main.asm"; }
    std::string replace_text() const {
        return "Cannot replace " + main().string() + ": it has unsaved changes in Studio. Save or close its tab first.";
    }
};

TEST_F(Gate, ApprovalRulesAgainstOpenDocuments) {
    home_.write("demo/other.asm", "other\n");
    // Clean: a copy onto it is approved and its path is locked for editor saves.
    ASSERT_TRUE(approve(1, root_ / "other.asm", main(), OperationKind::Copy));
    EXPECT_TRUE(app_->file_gate.writing());
    EXPECT_TRUE(app_->editor.path_locked(main().string()));
    // A second operation moving another file onto the open one is refused whatever its edits.
    EXPECT_EQ(approve(2, root_ / "other.asm", main(), OperationKind::Move).error(),
              "Cannot move onto " + main().string() + ": that destination is open in Studio. Close its tab first.");
    EXPECT_EQ(approve(2, root_ / "other.asm", root_, OperationKind::Move).error(),
              "Cannot move onto " + main().string() + ": that destination is open in Studio. Close its tab first.");

    type_into_active("; edited\n");
    ASSERT_TRUE(app_->editor.active_document().is_modified());
    struct Case {
        std::optional<fs::path> source, destination;
        OperationKind kind;
        bool approved;
    };
    const std::vector<Case> cases{
        {root_ / "other.asm", main(), OperationKind::Copy, false},
        {std::nullopt, root_, OperationKind::Create, false}, // the project folder holds the edited document
        {main(), main(), OperationKind::Rename, false},      // same identity, but unsaved edits
        {main(), std::nullopt, OperationKind::Delete, true},
        {root_ / "other.asm", root_ / "copy.asm", OperationKind::Copy, true},
    };
    std::uint64_t id = 10;
    for (const Case& c : cases) {
        auto verdict = approve(++id, c.source, c.destination, c.kind);
        EXPECT_EQ(verdict.has_value(), c.approved) << id;
        if (!c.approved && !verdict) {
            EXPECT_EQ(verdict.error(), replace_text());
        }
    }
}

TEST_F(Gate, ACleanDocumentReloadsOnceNoApprovalCoversItsPath) {
    ASSERT_TRUE(approve(1, std::nullopt, root_, OperationKind::Copy));
    ASSERT_TRUE(approve(2, std::nullopt, main(), OperationKind::Copy));
    home_.write("demo/main.asm", "copied over\n");
    gate::Changes first;
    first.written.push_back(main());
    release(2, first);
    // The folder copy still covers the file: the reload waits for it.
    EXPECT_EQ(app_->file_gate.deferred.size(), 1u);
    settle();
    EXPECT_EQ(active_text(), "start\n  rts\n");
    release(1, {});
    EXPECT_TRUE(app_->file_gate.deferred.empty());
    EXPECT_FALSE(app_->file_gate.writing());
    EXPECT_FALSE(app_->editor.path_locked(main().string()));
    settle();
    EXPECT_EQ(active_text(), "copied over\n");
}

TEST_F(Gate, WhatChangesWhileTheIdentitiesResolveCountsInTheVerdict) {
    home_.write("demo/other.asm", "other\n");
    auto asking = file_effects::approve(*app_, 1, gate::Operation{root_ / "other.asm", main(), OperationKind::Copy});
    ASSERT_TRUE(asking);
    auto answers = app::testing::run_jobs(*asking);
    ASSERT_EQ(answers.size(), 1u);
    const auto* resolved = std::get_if<app::msg::ApprovalResolved>(&answers[0]);
    ASSERT_TRUE(resolved && resolved->asked);
    // Nothing is approved nor locked before the answer.
    EXPECT_FALSE(app_->file_gate.writing());
    EXPECT_FALSE(app_->editor.path_locked(main().string()));
    // The document was clean when asked and is edited by the time the identities come back.
    type_into_active("; edited\n");
    EXPECT_EQ(file_effects::decide(*app_, *resolved->asked).error(), replace_text());
    EXPECT_FALSE(app_->file_gate.writing());
}

TEST_F(Gate, AnEditorSaveInFlightRefusesAtOnce) {
    type_into_active("; more\n");
    // The dispatcher alone: the save is asked for, and nothing has taken its answer yet.
    (void)app::update_inner(*app_, app::msg::Editor{editor::app::msg::MenuCommand{editor::app::Command::Save}});
    ASSERT_FALSE(app_->editor.pending_writes.empty());
    EXPECT_EQ(approve(1, std::nullopt, root_ / "x.asm", OperationKind::Create).error(), gate::kEditorSaving);
    settle();
    EXPECT_TRUE(approve(1, std::nullopt, root_ / "x.asm", OperationKind::Create));
}

TEST_F(Gate, ADiscardHoldsSavesAndFileManagerOperationsUntilGitIsDone) {
    auto git = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "git");
        auto ran = project::testing::run_program(args, root_.string());
        ASSERT_EQ(ran.status, 0) << ran.output;
    };
    git({"init", "-q", "-b", "main", "."});
    git({"-c", "user.email=t@example.invalid", "-c", "user.name=t", "-c", "commit.gpgsign=false", "commit", "-qm",
         "base", "--allow-empty"});
    git({"add", "main.asm"});
    git({"-c", "user.email=t@example.invalid", "-c", "user.name=t", "-c", "commit.gpgsign=false", "commit", "-qm",
         "main"});
    home_.write("demo/main.asm", "changed on disk\n");
    app::source_control::refresh(*app_);
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy() && app_->git.has_read(); }));

    send(app::msg::Git{app::source_control::action::Discard{"main.asm"}});
    ASSERT_TRUE(app_->dialogs.confirm.has_value());
    EXPECT_EQ(app_->dialogs.confirm->title, "Discard changes?");
    send(app::msg::Dialog{app::dialogs::ConfirmAccepted{}});
    ASSERT_TRUE(app_->git.changing_worktree());
    EXPECT_TRUE(app_->editor.path_locked(main().string()));
    EXPECT_EQ(approve(1, std::nullopt, root_ / "x.asm", OperationKind::Create).error(), gate::kGitChanging);
    EXPECT_TRUE(file_effects::busy(*app_));
    EXPECT_EQ(notice_text(), gate::kGitChanging);

    ASSERT_TRUE(tick_until([&] { return !app_->git.busy(); }));
    EXPECT_FALSE(app_->editor.path_locked(main().string()));
    EXPECT_EQ(project::testing::read_file(main()), "start\n  rts\n");
    EXPECT_TRUE(approve(1, std::nullopt, root_ / "x.asm", OperationKind::Create));
}

using tree_ops::EditKind;

std::string trash_list(const fs::path& data_home) {
    core::process::Command c{.program = "trash-list", .timeout = std::chrono::seconds(30)};
    c.env["XDG_DATA_HOME"] = data_home.string();
    c.env["LC_ALL"] = "C";
    auto out = core::process::run(c);
    return out ? out->out : "trash-list failed: " + out.error().message;
}

// The Explorer's changes as the window makes them: each message starts a job, which the fixture runs, and its
// answer comes back through the update.
class Explorer : public Workbench {
  protected:
    // Enter in the name field over `path` with `text` typed. Gives what the field holds after the answer: none
    // when it closed, else the reason under it (empty when there is none).
    std::optional<std::string> commit(EditKind kind, const fs::path& path, std::string text) {
        app_->sidebar.edit = app::sidebar::TreeEdit{kind, path, std::move(text), std::nullopt, std::nullopt};
        send(app::msg::TreeEditSubmit{});
        if (!app_->sidebar.edit)
            return std::nullopt;
        return app_->sidebar.edit->error.value_or("");
    }
    // Delete… on `path`, confirmed.
    void remove(const fs::path& path) {
        app_->dialogs.confirm = tree_ops::delete_confirmation(path, fs::is_directory(path));
        send(app::msg::Dialog{app::dialogs::ConfirmAccepted{}});
    }
    // `path` dragged and released over `folder`.
    void drop(const fs::path& path, const fs::path& folder) {
        app_->sidebar.drag = app::sidebar::TreeDrag{path, folder};
        send(app::msg::TreeDragReleased{});
    }
};

TEST_F(Explorer, ANewFileIsCreatedEmptyAndOpens) {
    fs::create_directory(root_ / "src");
    EXPECT_EQ(commit(EditKind::NewFile, root_ / "src", "util.asm"), std::nullopt);
    ASSERT_TRUE(fs::is_regular_file(root_ / "src/util.asm"));
    EXPECT_EQ(fs::file_size(root_ / "src/util.asm"), 0u);
    settle();
    EXPECT_EQ(app_->editor.active_document().path, (root_ / "src/util.asm").string());
    EXPECT_EQ(app_->focus, app::Region::Editor);
}

TEST_F(Explorer, NamesThatAreTakenOrLeaveTheRootAreRefused) {
    struct Case {
        EditKind kind;
        fs::path path;
        std::string text;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {EditKind::NewFolder, root_, "main.asm", "\"main.asm\" already exists"},
        {EditKind::NewFile, root_, "main.asm", "\"main.asm\" already exists"},
        {EditKind::NewFile, home_.path(), "x.asm",
         "\"" + home_.path().filename().string() + "\" is not inside the project or an attached folder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commit(c.kind, c.path, c.text), c.refusal) << c.text;
    EXPECT_EQ(project::testing::read_file(root_ / "main.asm"), "start\n  rts\n");
    EXPECT_EQ(commit(EditKind::NewFolder, root_, "parts"), std::nullopt);
    EXPECT_TRUE(fs::is_directory(root_ / "parts"));
}

TEST_F(Explorer, RenamingAnEditedDocumentKeepsItsEdits) {
    type_into_active("; mine\n");
    EXPECT_EQ(commit(EditKind::Rename, root_ / "main.asm", "start.asm"), std::nullopt);
    EXPECT_TRUE(fs::exists(root_ / "start.asm"));
    EXPECT_FALSE(fs::exists(root_ / "main.asm"));
    EXPECT_EQ(app_->editor.active_document().path, (root_ / "start.asm").string());
    EXPECT_EQ(active_text(), "start\n  rts\n; mine\n");
    EXPECT_TRUE(app_->editor.active_document().is_modified());
}

TEST_F(Explorer, DeletingAFolderAsksThenMovesItToTheTrash) {
    home_.write("demo/parts/a.asm", "a\n");
    app_->dialogs.confirm = tree_ops::delete_confirmation(root_ / "parts", true);
    EXPECT_EQ(app_->dialogs.confirm->title, "Delete folder?");
    EXPECT_EQ(app_->dialogs.confirm->body, "\"parts\" will be moved to the Trash, with everything in it.");
    EXPECT_EQ(app_->dialogs.confirm->button, "Move to Trash");
    EXPECT_EQ(tree_ops::delete_confirmation(root_ / "main.asm", false).title, "Delete file?");
    send(app::msg::Dialog{app::dialogs::ConfirmAccepted{}});
    EXPECT_FALSE(fs::exists(root_ / "parts"));
    EXPECT_EQ(notice_text(), "Moved \"parts\" to the Trash");
    EXPECT_NE(trash_list(data_home_).find((root_ / "parts").string()), std::string::npos);
}

TEST_F(Explorer, DeletingAnOpenFileKeepsItsTextAsUnsaved) {
    type_into_active("; keep\n");
    remove(root_ / "main.asm");
    EXPECT_FALSE(fs::exists(root_ / "main.asm"));
    ASSERT_TRUE(app_->editor.has_open_document());
    EXPECT_EQ(active_text(), "start\n  rts\n; keep\n");
    remove(root_);
    EXPECT_EQ(notice_text(), "That is the project folder itself");
    EXPECT_TRUE(fs::exists(root_));
}

TEST_F(Explorer, MovesStayInsideTheirRoot) {
    home_.write("demo/main2.asm", "x\n");
    fs::create_directory(root_ / "parts");
    drop(root_ / "main2.asm", root_ / "parts");
    EXPECT_TRUE(fs::exists(root_ / "parts/main2.asm"));
    EXPECT_FALSE(fs::exists(root_ / "main2.asm"));
    drop(root_ / "parts", root_ / "parts");
    EXPECT_EQ(notice_text(), "A folder cannot be moved into itself");
    EXPECT_TRUE(fs::is_directory(root_ / "parts"));

    fs::create_directory(home_ / "attached");
    app_->project->manifest.folders.push_back(home_ / "attached");
    drop(root_ / "parts/main2.asm", home_ / "attached");
    EXPECT_EQ(notice_text(), "\"main2.asm\" stays put: Studio does not move files between Explorer folders");
    EXPECT_TRUE(fs::exists(root_ / "parts/main2.asm"));
    EXPECT_FALSE(fs::exists(home_ / "attached/main2.asm"));
}

TEST_F(Explorer, EveryChangeWaitsForAFileManagerWrite) {
    ASSERT_TRUE(approved(*app_, 7, gate::Operation{std::nullopt, home_ / "elsewhere", gate::OperationKind::Copy}));
    // The field stays as it was, with no reason under it: the notice says why.
    EXPECT_EQ(commit(EditKind::NewFile, root_, "new.asm"), "");
    EXPECT_FALSE(app_->sidebar.edit->committing);
    EXPECT_EQ(notice_text(), gate::kFileManagerBusy);
    remove(root_ / "main.asm");
    home_.write("demo/parts/keep.txt", "k\n");
    drop(root_ / "main.asm", root_ / "parts");
    EXPECT_FALSE(fs::exists(root_ / "new.asm"));
    EXPECT_TRUE(fs::exists(root_ / "main.asm"));
    EXPECT_FALSE(app_->sidebar.changes.busy());

    file_effects::release(*app_, 7, {});
    EXPECT_EQ(commit(EditKind::NewFile, root_, "new.asm"), std::nullopt);
    EXPECT_TRUE(fs::exists(root_ / "new.asm"));
}

} // namespace
} // namespace studio::services::testing
