// The file-system gate with the real editor and real folders: identities, the approval rules against open
// documents, deferred reloads of overlapping approvals, and a Source Control worktree change that holds
// editor saves and File Manager operations off until git is done.

#include "services/workbench_fixture.hpp"
#include "project/child_process.hpp"

#include <studio/app/source_control_ops.hpp>
#include <studio/services/file_effects.hpp>
#include <studio/services/gate.hpp>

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

class Gate : public Workbench {
  protected:
    std::expected<void, std::string> approve(std::uint64_t id, std::optional<fs::path> source,
                                             std::optional<fs::path> destination, OperationKind kind) {
        return file_effects::approve(*app_, id, gate::Operation{std::move(source), std::move(destination), kind});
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
        {main(), main(), OperationKind::Rename, false},       // same identity, but unsaved edits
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
    file_effects::release(*app_, 2, first);
    // The folder copy still covers the file: the reload waits for it.
    EXPECT_EQ(app_->file_gate.deferred.size(), 1u);
    settle();
    EXPECT_EQ(active_text(), "start\n  rts\n");
    file_effects::release(*app_, 1, {});
    EXPECT_TRUE(app_->file_gate.deferred.empty());
    EXPECT_FALSE(app_->file_gate.writing());
    EXPECT_FALSE(app_->editor.path_locked(main().string()));
    settle();
    EXPECT_EQ(active_text(), "copied over\n");
}

TEST_F(Gate, AnEditorSaveInFlightRefusesAtOnce) {
    type_into_active("; more\n");
    // The dispatcher alone: the save is asked for, and nothing has taken its answer yet.
    (void)app::update_inner(*app_, app::msg::Editor{editor::app::msg::MenuCommand{4}}); // Save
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

} // namespace
} // namespace studio::services::testing
