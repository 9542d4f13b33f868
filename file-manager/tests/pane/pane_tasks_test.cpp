/*
 * Runs the pane's filesystem tasks and checks the messages they end in, first on a real temporary
 * folder with a disk image, then on a source that only records its callers. Every message carries
 * either a result or an error, so failures are read as values, and the pane and serial passed in
 * tell which request was answered. Single tasks go through run_one; several at once go through a
 * recorder that gathers their messages. The last test calls the bounded filesystem work directly
 * and moves a held clock by hand, so the bound passes without real waiting.
 */
#include <file_manager/pane/pane_state.hpp>
#include <file_manager/pane/pane_tasks.hpp>

#include "test_support.hpp"

#include "pane/task_harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;
using namespace std::chrono_literals;

using task_harness::run_one;

// Sorted, so that comparisons do not depend on the order in which a folder is listed.
std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries) {
        out.push_back(e.name);
    }
    std::ranges::sort(out);
    return out;
}

class PaneTasks : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(folder / "top" / "inner");
        std::ofstream(folder / "top" / "a.txt") << "a";
        std::ofstream(folder / "top" / "inner" / "deep.txt") << "d";
        auto made = testing::run_tool({"cc1541", "-n", "DISK", "-f", "HELLO", "-w", (folder / "top" / "a.txt").string(),
                                       (folder / "top" / "disk.d64").string()},
                                      folder.path());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can count on the
        // image being there and top being set.
        ASSERT_EQ(made.exit_code, 0) << made.output;
        auto located = LocalProvider::location(folder / "top");
        ASSERT_TRUE(located);
        top = *located;
    }
    // A missing name is recorded as a failure and answered with the first entry, so the list must
    // not be empty. The reference points into the caller's vector and is valid only as long as
    // that is.
    const Entry& find(const std::vector<Entry>& entries, const std::string& name) {
        for (const Entry& e : entries) {
            if (e.name == name) {
                return e;
            }
        }
        ADD_FAILURE() << name;
        return entries.front();
    }

    testing::TempFolder folder;
    // Each test gets its own router, so a source registered in one test is unknown to the others.
    SharedRouter router = std::make_shared<ProviderRouter>();
    Location top;
};

TEST_F(PaneTasks, ListingsOfRealFoldersAndImagesReachThePane) {
    const Refreshed refreshed = run_one(list_task(PaneId::Right, router, top, 7));
    EXPECT_EQ(refreshed.pane, PaneId::Right);
    EXPECT_EQ(refreshed.serial, 7u);
    ASSERT_TRUE(refreshed.result) << refreshed.result.error().message;
    EXPECT_EQ(names(*refreshed.result), (std::vector<std::string>{"a.txt", "disk.d64", "inner"}));

    PaneState pane(top);
    pane.replace_entries(*refreshed.result);
    const EntryId inner = find(pane.entries, "inner").id;
    ASSERT_TRUE(pane.expand(inner));
    const ChildrenListed children = run_one(children_task(PaneId::Right, router, inner, 7));
    EXPECT_EQ(children.folder, inner);
    ASSERT_TRUE(children.result) << children.result.error().message;
    pane.set_children(inner, *children.result);
    // Three entries in top, plus deep.txt below the opened inner.
    EXPECT_EQ(pane.rows().size(), 4u);

    // An image opens like a folder, and the message brings the new location together with its
    // entries.
    const Listed opened = run_one(open_task(PaneId::Left, router, find(pane.entries, "disk.d64").id, 8));
    ASSERT_TRUE(opened.result) << opened.result.error().message;
    EXPECT_EQ(opened.result->location.kind, LocationKind::DiskImage);
    EXPECT_EQ(names(opened.result->entries), std::vector<std::string>{"HELLO"});

    // Going up from inside the image leads to the folder that holds the image file.
    const Listed up = run_one(parent_task(PaneId::Left, router, opened.result->location, 9));
    ASSERT_TRUE(up.result) << up.result.error().message;
    EXPECT_EQ(up.result->location.id, top.id);

    // Only an id is given here, so the task has to find the location's name as well as its
    // entries.
    const auto inner_place = LocationId::make(ProviderId::make("local"), (folder / "top" / "inner").string());
    const Listed went = run_one(goto_task(PaneId::Left, router, inner_place, 10));
    ASSERT_TRUE(went.result) << went.result.error().message;
    EXPECT_EQ(went.result->location.name, "inner");
    EXPECT_EQ(names(went.result->entries), std::vector<std::string>{"deep.txt"});
}

TEST_F(PaneTasks, FailuresArriveInsideTheirMessages) {
    auto root = LocalProvider::location("/");
    ASSERT_TRUE(root);
    const Listed at_root = run_one(parent_task(PaneId::Left, router, *root, 1));
    ASSERT_FALSE(at_root.result);
    EXPECT_EQ(at_root.result.error(), (ProviderError{ProviderErrorKind::Unsupported, "Already at the root"}));

    // No source with this id is registered. The message quotes only the part after the colon.
    const Listed gone =
        run_one(goto_task(PaneId::Left, router, LocationId::make(ProviderId::make("ultimate:c64u"), "/"), 2));
    ASSERT_FALSE(gone.result);
    EXPECT_EQ(gone.result.error().kind, ProviderErrorKind::Unavailable);
    EXPECT_EQ(gone.result.error().message, "'c64u' is not connected.");

    // The location was valid when it was made. Once its folder is gone, listing it must give an
    // error and not an empty list.
    Location removed = top;
    fs::remove_all(folder / "top");
    const Refreshed missing = run_one(list_task(PaneId::Left, router, removed, 3));
    ASSERT_FALSE(missing.result);

    const ChildrenListed file_child =
        run_one(children_task(PaneId::Left, router, EntryId{top.id, (folder / "nothing").string()}, 4));
    EXPECT_FALSE(file_child.result);
}

// A source that records the thread of every call, and can throw.
class RecordingProvider final : public Provider {
  public:
    ProviderId id() const override { return ProviderId::make("recording"); }
    Result<std::vector<Location>> root_locations() const override { return std::vector<Location>{}; }
    Result<Location> describe_location(const LocationId& location) const override {
        record();
        return Location{location, "r", "recording:/", {}, LocationKind::Machine};
    }
    Result<std::vector<Entry>> list(const LocationId& location) const override {
        record();
        // Only this path throws; the test uses it to see an exception on a worker arrive as an
        // error message.
        if (location.opaque == "/throws") {
            throw std::runtime_error("the source blew up");
        }
        return std::vector<Entry>{};
    }
    Result<Location> child_location(const EntryId&) const override { return refuse(); }
    Result<Location> open_location(const EntryId&) const override { return refuse(); }
    Result<std::optional<Location>> parent_location(const LocationId&) const override {
        record();
        // An empty optional inside a successful result means that there is no parent, which
        // parent_task reports as being at the root.
        return std::optional<Location>{};
    }
    Result<Entry> create_directory(const LocationId&, std::string_view) const override { return refuse(); }
    Result<Entry> create_file(const LocationId&, std::string_view) const override { return refuse(); }
    Result<Entry> rename(const EntryId&, std::string_view) const override { return refuse(); }
    Result<DeleteOutcome> remove(const EntryId&, bool, bool) const override { return refuse(); }
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId&) const override { return refuse(); }
    Result<ExclusiveFile> create_file_exclusive(const LocationId&, std::string_view) const override { return refuse(); }
    Result<Entry> move_within(const EntryId&, const LocationId&, std::string_view) const override { return refuse(); }

    // Returns a copy made under the lock, because worker threads may still be adding to the set.
    std::set<std::thread::id> threads() const {
        std::lock_guard held(lock_);
        return threads_;
    }

  private:
    // The provider's calls are const, so the lock and the set they change have to be mutable.
    void record() const {
        std::lock_guard held(lock_);
        threads_.insert(std::this_thread::get_id());
    }
    std::unexpected<ProviderError> refuse() const {
        // Recorded before refusing, so that calls which end in an error count for the thread check
        // too.
        record();
        return fail(ProviderErrorKind::Unsupported, "no");
    }
    mutable std::mutex lock_;
    mutable std::set<std::thread::id> threads_;
};

using task_harness::as_message;
using task_harness::PaneMessage;

TEST_F(PaneTasks, NoSourceCallRunsOnTheInterfaceThread) {
    auto recording = std::make_shared<RecordingProvider>();
    router->register_provider(recording);
    task_harness::Recorder ui(task_harness::NoState{}, task_harness::recording_app(), QSize(40, 40));
    const LocationId place = LocationId::make(ProviderId::make("recording"), "/");
    const Location described{place, "r", "recording:/", {}, LocationKind::Machine};
    ui.run_task(as_message(list_task(PaneId::Left, router, described, 1)));
    ui.run_task(as_message(goto_task(PaneId::Left, router, place, 2)));
    ui.run_task(as_message(parent_task(PaneId::Left, router, described, 3)));
    ui.run_task(as_message(children_task(PaneId::Left, router, EntryId{place, "/x"}, 4)));
    ui.run_task(as_message(open_task(PaneId::Left, router, EntryId{place, "/x"}, 5)));
    ui.run_task(as_message(list_task(
        PaneId::Right, router,
        Location{LocationId::make(ProviderId::make("recording"), "/throws"), "t", "t", {}, LocationKind::Machine}, 6)));
    // One message is due for each of the six tasks. They may arrive in any order, so the loop
    // below picks them out by serial.
    ASSERT_TRUE(ui->wait_until([&] { return ui.messages().size() == 6; }, 10s));
    // Without this the next check would also pass if the source had never been called.
    EXPECT_FALSE(recording->threads().empty());
    EXPECT_FALSE(recording->threads().contains(std::this_thread::get_id()));
    for (const PaneMessage& message : ui.messages()) {
        if (const auto* refreshed = std::get_if<Refreshed>(&message); refreshed && refreshed->serial == 6) {
            ASSERT_FALSE(refreshed->result);
            EXPECT_EQ(refreshed->result.error(),
                      (ProviderError{ProviderErrorKind::Other, "Filesystem worker failed: the source blew up"}));
        }
        if (const auto* listed = std::get_if<Listed>(&message); listed && listed->serial == 3) {
            EXPECT_EQ(listed->result.error().message, "Already at the root");
        }
    }
}

TEST(FilesystemWork, OnlyRemoteMountsAreBoundedAndTheBoundIsPrintedShort) {
    // Shared: the abandoned job outlives this call.
    auto release = std::make_shared<std::atomic<bool>>(false);
    std::optional<detail::HeldMountClock> clock(std::in_place);
    // The bounded call blocks its caller, so it runs on a second thread while this one moves the
    // clock.
    auto late = std::async(std::launch::async, [release] {
        return filesystem_work_with_timeout<int>(LocationKind::RemoteMount, "/net/box", 250ms,
                                                 [release]() -> Result<int> {
                                                     // The job takes no notice of the bound and spins
                                                     // until release is set, like a call stuck in a
                                                     // mount.
                                                     while (!release->load()) {
                                                         std::this_thread::yield();
                                                     }
                                                     return 1;
                                                 });
    });
    // The clock may move only once the call is waiting on it; otherwise the advance could come
    // before the wait has begun.
    ASSERT_TRUE(clock->wait_for_waiting(1, 60s));
    // Not before the bound: a moment short of it the call still waits.
    clock->advance(249ms);
    EXPECT_EQ(clock->waiting(), 1u);
    EXPECT_EQ(late.wait_for(0s), std::future_status::timeout);
    // 249 ms and 1 ms make up the full bound of 250 ms, so the call ends here although its job is
    // still running.
    clock->advance(1ms);
    const auto ended = late.get();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), (ProviderError{ProviderErrorKind::Unavailable,
                                            "Remote mount stopped responding after 0.25 seconds: /net/box"}));
    clock.reset();
    // Set only after the result was taken: any earlier, the job could return 1 before the bound
    // ran out. Now the abandoned job can leave its loop.
    release->store(true);
    auto quick = filesystem_work<int>(LocationKind::RemoteMount, "/net/box", []() -> Result<int> { return 2; });
    EXPECT_EQ(quick, 2);
    // Whole seconds are printed without decimals, while the 250 ms above came out as 0.25.
    EXPECT_EQ(detail::mount_timeout(5000ms, "x").message, "Remote mount stopped responding after 5 seconds: x");
    auto local = filesystem_work<int>(LocationKind::Local, "/", []() -> Result<int> { return 3; });
    EXPECT_EQ(local, 3);
}

} // namespace
} // namespace file_manager
