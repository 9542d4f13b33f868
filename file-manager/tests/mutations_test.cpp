/*
 * Runs create, rename and delete actions through the guarded entry point and compares three
 * things: the reported outcome, the list of changed paths, and what is really on disk. The host on
 * the other side of the gate records what it was asked and what it was told on release, so the
 * tests can also pin down when approval is sought. Deletes to the Trash run against the in-memory
 * provider, disk image cases against a real image, and the last two tests run the mutation as a
 * task.
 */
#include <file_manager/app/mutations/mutations.hpp>
#include <file_manager/disk_image/disk_image_provider.hpp>

#include "approving_host.hpp"
#include "memory_provider.hpp"
#include "reading.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <fstream>

namespace file_manager::app::mutations {
namespace {

namespace fs = std::filesystem;
using disk::cbm::testing::TempFolder;
using test_support::ApprovingHost;
using test_support::slurp;

// The host sits behind a pointer so that a test can replace it with a refusing one before acting.
class MutationsTest : public ::testing::Test {
  protected:
    LocationId here() const { return local_location_id(folder.path()); }
    // A failed lookup is recorded against the name and yields an empty entry, so the helper can be
    // used inside expressions.
    Entry entry(const std::string& name) const {
        auto made = LocalProvider::entry(here(), folder / name);
        EXPECT_TRUE(made) << name;
        return made ? *made : Entry{};
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next step.
    void write(const std::string& name, std::string_view bytes) { std::ofstream(folder / name) << bytes; }
    // The gate is fetched from the current host on each call, so a host replaced earlier in the
    // test takes effect.
    MutationResult perform(const MutationAction& action) {
        return perform_mutation_guarded(router, host->gate(), action);
    }

    ProviderRouter router;
    TempFolder folder;
    std::unique_ptr<ApprovingHost> host = std::make_unique<ApprovingHost>();
};

TEST_F(MutationsTest, CreatesReportTheirPathAndAskWithTheTargetOnly) {
    struct Case {
        CreateWhat what;
        std::string name;
        bool written;
    };
    const Case cases[] = {{CreateWhat::File, "notes.txt", true},
                          {CreateWhat::Folder, "src", false},
                          {CreateWhat::DiskImage, "game.d64", true}};
    for (const auto& c : cases) {
        auto result = perform(Create{
            .location = here(), .name = c.name, .disk_name = "GAME", .disk_id = "GM", .what = c.what, .side = 1});
        ASSERT_TRUE(result.outcome) << result.outcome.error().message;
        EXPECT_EQ(*result.outcome, "Created '" + c.name + "'.");
        const fs::path path = folder / c.name;
        EXPECT_EQ(result.changes.created, std::vector<fs::path>{path});
        // A new folder counts as created but not as written, since it has no content; files and
        // disk images count as both.
        EXPECT_EQ(result.changes.written, c.written ? std::vector<fs::path>{path} : std::vector<fs::path>{});
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_TRUE(fs::is_directory(folder / "src"));
    // The listing shows GAME in lower case and padded with spaces, hence the space at the end of
    // the prefix.
    EXPECT_TRUE(disk::cbm::testing::cc1541_listing(folder / "game.d64").disk_name.starts_with("game "));
    const auto asked = host->asked();
    ASSERT_EQ(asked.size(), 3u);
    // A creation has no source path, so the first field is empty and only the target is put to the
    // host.
    EXPECT_EQ(asked[1], (FilesystemOperation{std::nullopt, folder / "src", false, FilesystemAction::Create}));
    const auto released = host->all_released();
    ASSERT_EQ(released.size(), 3u);
    // On release the host learns the paths that really changed, in the same order as the requests.
    EXPECT_EQ(released[1].created, std::vector<fs::path>{folder / "src"});
}

TEST_F(MutationsTest, CreatingNeverReplacesAndRefusesNamesThatLeaveTheFolder) {
    write("keep", "precious");
    // The existing item is a file in both rounds, so a folder creation must also give way to an
    // item of another kind.
    for (auto what : {CreateWhat::File, CreateWhat::Folder}) {
        auto result = perform(Create{.location = here(), .name = "keep", .what = what});
        ASSERT_FALSE(result.outcome);
        EXPECT_EQ(result.outcome.error().kind, ProviderErrorKind::Conflict);
        EXPECT_TRUE(result.changes.empty());
    }
    EXPECT_EQ(slurp(folder / "keep"), "precious");
    // The host is released without paths once for each refused creation.
    const auto released = host->released(2);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_TRUE(released[0].empty() && released[1].empty());

    const std::size_t asked_before = host->asked().size();
    // The names either climb out of the folder or contain a separator; even "sub/" is refused for
    // its trailing slash.
    for (const char* name : {"../escape", "a/b", "..", "sub/"}) {
        auto result = perform(Create{.location = here(), .name = name, .what = CreateWhat::Folder});
        ASSERT_FALSE(result.outcome) << name;
        EXPECT_EQ(result.outcome.error().kind, ProviderErrorKind::InvalidInput) << name;
    }
    EXPECT_EQ(host->asked().size(), asked_before) << "no approval may name a path outside the folder";
    // This is where "../escape" would have landed.
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escape"));
}

TEST_F(MutationsTest, TheHostsRefusalStopsTheChangeWithItsReason) {
    host = std::make_unique<ApprovingHost>(
        [](const FilesystemOperation&) { return std::string("Not in a project folder."); });
    auto result = perform(Create{.location = here(), .name = "new", .what = CreateWhat::File});
    ASSERT_FALSE(result.outcome);
    // The host's text arrives unchanged as the error message, under the kind Unsupported.
    EXPECT_EQ(result.outcome.error(), (ProviderError{ProviderErrorKind::Unsupported, "Not in a project folder."}));
    EXPECT_FALSE(fs::exists(folder / "new"));
}

TEST_F(MutationsTest, RenamesReportTheMovedPair) {
    write("old.txt", "x");
    write("taken", "y");
    auto result = perform(Rename{.entry = entry("old.txt").id, .new_name = "new.txt", .side = 0});
    ASSERT_TRUE(result.outcome) << result.outcome.error().message;
    EXPECT_EQ(*result.outcome, "Renamed to 'new.txt'.");
    EXPECT_EQ(result.changes.moved_from, std::vector<fs::path>{folder / "old.txt"});
    EXPECT_EQ(result.changes.moved_to, std::vector<fs::path>{folder / "new.txt"});
    EXPECT_EQ(host->asked().at(0),
              (FilesystemOperation{folder / "old.txt", folder / "new.txt", false, FilesystemAction::Rename}));

    // The target is occupied, so both files must keep their own content: "y" in the old one and
    // "x" in the one to be renamed.
    auto clash = perform(Rename{.entry = entry("new.txt").id, .new_name = "taken"});
    ASSERT_FALSE(clash.outcome);
    EXPECT_EQ(clash.outcome.error().kind, ProviderErrorKind::Conflict);
    EXPECT_EQ(slurp(folder / "taken"), "y");
    EXPECT_EQ(slurp(folder / "new.txt"), "x");

    auto escape = perform(Rename{.entry = entry("new.txt").id, .new_name = "../out.txt"});
    ASSERT_FALSE(escape.outcome);
    EXPECT_EQ(escape.outcome.error().kind, ProviderErrorKind::InvalidInput);
    // The successful rename and the clash were both put to the host, while the name that leaves
    // the folder was refused before asking.
    EXPECT_EQ(host->asked().size(), 2u);
}

TEST_F(MutationsTest, RenamingInsideAnImageAsksWithoutPaths) {
    // The image is made directly through the provider, not as a mutation, so the host's list of
    // requests is still empty for the check below.
    ASSERT_TRUE(router.local()->create_image(here(), "disk.d64", NewImageFormat::D64, "DISK", "01", false));
    auto inside = router.open_location(entry("disk.d64").id);
    ASSERT_TRUE(inside) << inside.error().message;
    auto made = router.create_file_exclusive(inside->id, "first.prg");
    ASSERT_TRUE(made);
    // The second escape ends before the "h", which is not a hex digit, so seven bytes are written.
    ASSERT_TRUE(made->sink->write_all("\x01\x08hello"));
    ASSERT_TRUE(made->sink->finish());
    auto listing = router.list(inside->id);
    // Exactly one entry is required because the rename below takes the front of the listing.
    ASSERT_TRUE(listing && listing->size() == 1);

    auto result = perform(Rename{.entry = listing->front().id, .new_name = "second"});
    ASSERT_TRUE(result.outcome) << result.outcome.error().message;
    EXPECT_TRUE(result.changes.empty());
    // The entry lives inside the image and has no local path of its own, so there is nothing to
    // ask about or to report as changed.
    EXPECT_TRUE(host->asked().empty());
    const auto files = disk::cbm::testing::cc1541_listing(folder / "disk.d64").files;
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "second");

    // An image is a valid location for files but not for further images.
    auto image = perform(Create{.location = inside->id, .name = "nested.d64", .what = CreateWhat::DiskImage});
    ASSERT_FALSE(image.outcome);
    EXPECT_EQ(image.outcome.error().message, "New disk images can only be created in a local folder.");
}

TEST_F(MutationsTest, DeletesSummariseAndStopAtTheFirstFailure) {
    // The Trash itself is the local provider's business; here only the flag and the summary matter.
    auto machine = std::make_shared<test_support::MemoryProvider>();
    machine->add_file("/binned", "x");
    router.register_provider(machine);
    // The provider leaves the root out of its own listing, so the front entry is the file just
    // added.
    const Entry binned = router.list(machine->location("/").id)->front();
    auto trashed = perform(Delete{.entries = {binned}, .permanent = false});
    ASSERT_TRUE(trashed.outcome) << trashed.outcome.error().message;
    // A single item is named in the summary; several are only counted, as the next deletion shows.
    EXPECT_EQ(*trashed.outcome, "Moved 'binned' to the Trash.");
    EXPECT_TRUE(trashed.changes.empty());
    EXPECT_FALSE(machine->node("/binned"));
    EXPECT_TRUE(host->asked().empty()) << "a machine's entries have no local path to approve";

    write("a", "1");
    fs::create_directories(folder / "b" / "deep");
    write("b/deep/c", "2");
    write("d", "3");
    auto gone = perform(Delete{.entries = {entry("a"), entry("b"), entry("d")}, .permanent = true});
    ASSERT_TRUE(gone.outcome) << gone.outcome.error().message;
    EXPECT_EQ(*gone.outcome, "Permanently deleted 3 items.");
    // A folder is reported once by its own path; "b/deep/c" goes with it and is not listed.
    EXPECT_EQ(gone.changes.removed, (std::vector<fs::path>{folder / "a", folder / "b", folder / "d"}));
    EXPECT_TRUE(fs::is_empty(folder.path()));

    write("first", "1");
    write("second", "2");
    write("third", "3");
    // Taken while the file still exists, so the action carries an id that has gone stale by the
    // time it runs.
    const Entry second = entry("second");
    fs::remove(folder / "second"); // vanished since it was listed
    auto stopped = perform(Delete{.entries = {entry("first"), second, entry("third")}, .permanent = true});
    ASSERT_FALSE(stopped.outcome);
    EXPECT_EQ(stopped.outcome.error().kind, ProviderErrorKind::NotFound);
    // Deletion goes in the given order without undoing anything: the first item stays deleted and
    // reported although the whole ends in an error, and the third is never reached.
    EXPECT_EQ(stopped.changes.removed, std::vector<fs::path>{folder / "first"});
    EXPECT_TRUE(fs::exists(folder / "third"));
}

TEST_F(MutationsTest, TheTaskDeliversOneMessageAndTurnsAWorkerFailureIntoAnError) {
    auto task = mutation_task(std::make_shared<ProviderRouter>(), host->gate(),
                              Create{.location = here(), .name = "made", .what = CreateWhat::File, .side = 1});
    ASSERT_EQ(task.actions().size(), 1u);
    const auto& blocking = std::get<gui::TaskAction::Blocking>(task.actions()[0].kind);
    // The job is called directly on the test's thread, so no task runner is involved.
    auto done = std::any_cast<MutationDone>(blocking.job(gui::CancelToken()));
    EXPECT_EQ(done.side, 1);
    ASSERT_TRUE(done.result.outcome);
    EXPECT_EQ(*done.result.outcome, "Created 'made'.");

    // The failure handler must also carry the side the action came from, so the message reaches
    // the same place as a normal result.
    auto failed = std::any_cast<MutationDone>(blocking.on_failure("the job threw"));
    EXPECT_EQ(failed.side, 1);
    ASSERT_FALSE(failed.result.outcome);
    EXPECT_EQ(failed.result.outcome.error().message, "Filesystem worker failed: the job threw");
    EXPECT_TRUE(failed.result.changes.empty());
}

TEST_F(MutationsTest, AMutationThatHangsNeverHoldsUpItsWaiterOnceCancelled) {
    // A host that never answers stands for a source that hangs: the mutation waits inside its own thread.
    auto silent = std::make_unique<HostBoundary>();
    gui::CancelToken token;
    auto task = mutation_task(std::make_shared<ProviderRouter>(), silent->gate(),
                              Create{.location = here(), .name = "never", .what = CreateWhat::Folder}, token);
    const auto& blocking = std::get<gui::TaskAction::Blocking>(task.actions()[0].kind);
    std::optional<MutationDone> done;
    // The job blocks until it is answered or cancelled, so it runs on its own thread while the
    // test plays the host.
    std::thread waiter([&] { done = std::any_cast<MutationDone>(blocking.job(token)); });
    std::optional<BoundaryRequest> asked;
    // Taking the request proves that the mutation has reached the host and is waiting there;
    // cancelling earlier could stop it before it started.
    while (!asked) {
        asked = silent->take();
        std::this_thread::yield();
    }
    token.cancel();
    // The host has still not answered, so this join returns only if cancelling freed the waiter.
    // It also makes the result available to this thread.
    waiter.join();
    ASSERT_TRUE(done);
    ASSERT_FALSE(done->result.outcome);
    EXPECT_EQ(done->result.outcome.error().message, "The file operation was abandoned.");
    silent.reset(); // the abandoned mutation hears the host go away and ends without a change
    EXPECT_FALSE(fs::exists(folder / "never"));
}

} // namespace
} // namespace file_manager::app::mutations
