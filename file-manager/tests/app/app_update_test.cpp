/*
 * Drives the App through its messages and checks the panes, dialogs, notices, queue and the files
 * on disk. Most steps use `harness.send`, which returns only when the jobs a message started have
 * ended and their results have been fed back, with host approvals answered on the way. Calls to
 * `app().update` go around that: the test then holds the returned task, or the host's requests,
 * itself. That is how it inspects a refusal, delivers a result late or keeps a copy waiting in the
 * middle.
 */
#include "app_harness.hpp"
#include "emulators_support.hpp"

#include <test_support/data_home.hpp>
#include <test_support/run_program.hpp>

#include <gtest/gtest.h>

namespace file_manager::app {
namespace {

namespace fs = std::filesystem;
using testing::AppHarness;
using testing::notice_texts;
using testing::TempFolder;

// What stands for a subscription that is no timer (a thread waiting for the folders' change notices).
constexpr std::pair<std::chrono::milliseconds, std::size_t> not_a_timer{std::chrono::milliseconds(-1), 0};

// The timers the application subscribes to, each as its interval and the message it sends.
std::vector<std::pair<std::chrono::milliseconds, std::size_t>> timers_of(const App& app) {
    std::vector<std::pair<std::chrono::milliseconds, std::size_t>> out;
    const auto subscription = app.subscription();
    for (const auto& recipe : subscription.recipes()) {
        // A recipe of another kind still adds an entry, so the result has one element for each
        // recipe, in order, and an unexpected subscription shows up in a comparison.
        const auto* every = std::get_if<gui::SubscriptionRecipe::Every>(&recipe.kind);
        if (!every) {
            out.push_back(not_a_timer);
            continue;
        }
        // The message is made as if the timer fired now and passed through the recipe's mapper if
        // there is one. Only its index is kept: that tells the message type, not its content.
        std::any message = every->to_message(gui::Clock::now());
        out.emplace_back(every->interval,
                         std::any_cast<Message>(recipe.mapper ? recipe.mapper(std::move(message)) : message).index());
    }
    return out;
}

// A refusal starts no work: at most the Notices list is brought to the notice it raised.
bool starts_no_work(const Task& task) {
    // An empty task passes too, since `all_of` is true for no elements. A background job or an
    // emitted message makes it false.
    return std::ranges::all_of(task.actions(), [](const gui::TaskAction& action) {
        return std::holds_alternative<gui::TaskAction::Operate>(action.kind);
    });
}

// Gives each test a left folder with `a.txt` and `sub/inner.txt` and an empty right folder, both
// already listed. The files must exist before the first task runs, because its jobs read the
// folders; made later, they would be missing from the rows until a reload.
class AppUpdateTest : public ::testing::Test {
  protected:
    AppUpdateTest() {
        fs::create_directories(harness.left_folder() / "sub");
        std::ofstream(harness.left_folder() / "a.txt") << "alpha";
        std::ofstream(harness.left_folder() / "sub" / "inner.txt") << "inner";
        harness.run(std::move(harness.first_task));
    }
    App& app() { return harness.app(); }
    // Looks the id up in the rows shown at the moment, so the entry must be listed by then. A name
    // not found fails the test but does not stop it; the caller goes on with a default id.
    EntryId id_of(PaneId side, std::string_view name) {
        const Entry* entry = harness.entry_named(side, name);
        EXPECT_NE(entry, nullptr) << name;
        return entry ? entry->id : EntryId{};
    }
    void click(PaneId side, std::string_view name, std::uint32_t modifiers = 0) {
        // A row click carries no modifiers of its own, so they are sent ahead of it. The default
        // of 0 also releases those held for an earlier click.
        harness.send(msg::ModifiersChanged{modifiers});
        harness.send(msg::RowClicked{side, id_of(side, name)});
    }

    AppHarness harness;
};

TEST_F(AppUpdateTest, EnteringAFolderGoingBackAndUpMovesThePaneAndRemembersPlaces) {
    // Folders come before files, which is why "sub" stands ahead of "a.txt".
    EXPECT_EQ(harness.names(PaneId::Left), (std::vector<std::string>{"sub", "a.txt"}));
    harness.send(msg::OpenEntry{PaneId::Left, id_of(PaneId::Left, "sub")});
    EXPECT_EQ(path_of(app().left.location.id), harness.left_folder() / "sub");
    EXPECT_EQ(harness.names(PaneId::Left), std::vector<std::string>{"inner.txt"});
    ASSERT_FALSE(app().config.places.recents.empty());
    // Opening the folder puts it at the front of the recent places and also makes it the place
    // remembered for the left side.
    EXPECT_EQ(app().config.places.recents.front().path, (harness.left_folder() / "sub").native());
    EXPECT_EQ(app().config.places.last_left, app().config.places.recents.front());

    harness.send(msg::GoBack{PaneId::Left});
    EXPECT_EQ(path_of(app().left.location.id), harness.left_folder());
    EXPECT_EQ(harness.names(PaneId::Left), (std::vector<std::string>{"sub", "a.txt"}));

    harness.send(msg::GoParent{PaneId::Right});
    EXPECT_EQ(path_of(app().right.location.id), harness.root.path());
    EXPECT_EQ(app().active, PaneId::Left) << "going up leaves the active pane as it was";

    // No history forward of the right pane: nothing happens and no task is started.
    EXPECT_TRUE(app().update(msg::GoForward{PaneId::Right}).is_none());
}

TEST_F(AppUpdateTest, ResultsOfAnEarlierRequestAreDropped) {
    // Both tasks are only held here; their jobs run further down, after a newer navigation has
    // finished. The App has then already moved on from the requests they answer.
    const Task old_listing = app().reload(PaneId::Left);
    const Task old_move = app().go_to(PaneId::Left, local_location_id(harness.left_folder() / "sub"));
    // Gives the held listing a name the parent folder does not have, so taking it over by mistake
    // would change the rows.
    std::ofstream(harness.left_folder() / "late.txt") << "";
    harness.send(msg::GoParent{PaneId::Left});
    const auto before = harness.names(PaneId::Left);
    for (auto& stale : AppHarness::results_of(old_listing)) {
        harness.send(std::move(stale));
    }
    for (auto& stale : AppHarness::results_of(old_move)) {
        harness.send(std::move(stale));
    }
    EXPECT_EQ(path_of(app().left.location.id), harness.root.path());
    EXPECT_EQ(harness.names(PaneId::Left), before);

    // A navigation started for the left pane and answered after the sides swapped fits neither side.
    const Task before_swap = app().go_to(PaneId::Left, local_location_id(harness.left_folder()));
    harness.send(msg::SwapSides{});
    // After the swap the left side shows the right folder and the right side the parent folder.
    // The late answer is for the left folder, so accepting it on either side would break one of
    // the two checks below.
    const Location right_now = app().right.location;
    for (auto& stale : AppHarness::results_of(before_swap)) {
        harness.send(std::move(stale));
    }
    EXPECT_EQ(path_of(app().left.location.id), harness.right_folder());
    EXPECT_EQ(app().right.location, right_now);
}

TEST_F(AppUpdateTest, ClicksSelectByTheModifiersHeld) {
    click(PaneId::Left, "a.txt");
    EXPECT_EQ(app().left.selection.size(), 1u);
    // The range runs from "a.txt", clicked before, to "sub", which takes in both rows.
    click(PaneId::Left, "sub", modifier_bits::control | modifier_bits::shift);
    EXPECT_EQ(app().left.selection.size(), 2u) << "control and shift select the range";
    // "a.txt" is already selected, so the toggle takes it out and only "sub" stays.
    click(PaneId::Left, "a.txt", modifier_bits::command);
    EXPECT_EQ(app().left.selection.size(), 1u) << "command alone toggles";
    EXPECT_TRUE(app().left.selection.contains(id_of(PaneId::Left, "sub")));
}

TEST_F(AppUpdateTest, CreatingAFileThroughTheDialogAsksTheHostAndSelectsIt) {
    harness.send(msg::BeginCreate{CreateKind::File, PaneId::Left});
    ASSERT_TRUE(app().dialog);
    harness.send(msg::DialogInput{"new.txt"});
    // Confirming starts a job that asks the host before it creates the file. The harness approves,
    // and `send` returns once the result has been handled, so the file, the notice and the
    // in-flight count can be checked at once.
    harness.send(msg::ConfirmDialog{});
    const fs::path made = harness.left_folder() / "new.txt";
    EXPECT_TRUE(fs::is_regular_file(made));
    EXPECT_FALSE(app().dialog);
    EXPECT_EQ(app().operations_in_flight, 0u);
    ASSERT_EQ(harness.asked.size(), 1u);
    EXPECT_EQ(harness.asked.front().target, made);
    ASSERT_FALSE(harness.released.empty());
    EXPECT_EQ(harness.released.front().created, std::vector<fs::path>{made});
    EXPECT_EQ(notice_texts(app()).back(), "Created 'new.txt'.");
    // The id is looked up after the create, in the renewed rows; the new entry is the whole
    // selection and has the cursor.
    EXPECT_EQ(app().left.selection, (std::unordered_set<EntryId>{id_of(PaneId::Left, "new.txt")}));
    EXPECT_EQ(app().left.cursor, id_of(PaneId::Left, "new.txt"));
}

// A create and the listing after it can take long on a slow folder; a row the user chose meanwhile keeps the
// cursor, so the next command acts on it and not on the new entry.
TEST_F(AppUpdateTest, ARowChosenWhileANewEntryIsMadeKeepsTheCursor) {
    // The name decides the case: "made.txt" is the undisturbed run, "other.txt" the one with a row
    // chosen in between. Two names are needed because the first file is still in the folder on the
    // second pass.
    for (const std::string made : {"made.txt", "other.txt"}) {
        const bool chosen_meanwhile = made == "other.txt";
        SCOPED_TRACE(chosen_meanwhile ? "a row chosen meanwhile" : "nothing chosen meanwhile");
        click(PaneId::Left, "a.txt");
        // The host's approval comes while the create is under way: the row is chosen then.
        harness.refuse = [&](const FilesystemOperation&) {
            // Runs inside the harness's `collect`, while `run` is still looping over its jobs, so
            // the click goes straight to `update` and its task is dropped; `send` would start a
            // second loop within the first.
            if (chosen_meanwhile)
                (void)app().update(msg::RowClicked{PaneId::Left, id_of(PaneId::Left, "sub")});
            return std::optional<std::string>();
        };
        harness.send(msg::BeginCreate{CreateKind::File, PaneId::Left});
        harness.send(msg::DialogInput{made});
        harness.send(msg::ConfirmDialog{});
        ASSERT_TRUE(fs::is_regular_file(harness.left_folder() / made));
        EXPECT_EQ(app().left.cursor, id_of(PaneId::Left, chosen_meanwhile ? "sub" : made));
    }
}

TEST_F(AppUpdateTest, AHostRefusalLeavesNothingAndReportsTheReason) {
    // The harness hands this text to the App as the verdict on the operation. It is searched for
    // within the notice, which may hold more words around it.
    harness.refuse = [](const FilesystemOperation&) { return std::optional<std::string>("Not in this project."); };
    harness.send(msg::BeginCreate{CreateKind::Folder, PaneId::Left});
    harness.send(msg::DialogInput{"made"});
    harness.send(msg::ConfirmDialog{});
    EXPECT_FALSE(fs::exists(harness.left_folder() / "made"));
    EXPECT_EQ(app().notices.back().tone, NoticeTone::Failure);
    EXPECT_NE(app().notices.back().text.find("Not in this project."), std::string::npos) << app().notices.back().text;
    // A refused operation must be counted out like a finished one.
    EXPECT_EQ(app().operations_in_flight, 0u);
}

TEST_F(AppUpdateTest, RenamingTheCursorEntry) {
    // Nothing has been clicked yet, so there is no entry to rename. `update` is called directly to
    // look at the task it returns.
    EXPECT_TRUE(starts_no_work(app().update(msg::BeginRename{PaneId::Left})));
    EXPECT_EQ(app().notices.back(), attention("Select an entry to rename."));
    click(PaneId::Left, "a.txt");
    harness.send(msg::BeginRename{PaneId::Left});
    ASSERT_TRUE(app().dialog);
    EXPECT_EQ(std::get<dialog::Rename>(*app().dialog).name, "a.txt");
    // A disk id is no part of a rename, so this input must leave the name in the dialog as it was.
    harness.send(msg::DiskIdInput{"XX"});
    EXPECT_EQ(std::get<dialog::Rename>(*app().dialog).name, "a.txt");
    harness.send(msg::DialogInput{"b.txt"});
    harness.send(msg::ConfirmDialog{});
    EXPECT_FALSE(fs::exists(harness.left_folder() / "a.txt"));
    EXPECT_TRUE(fs::exists(harness.left_folder() / "b.txt"));
    EXPECT_EQ(harness.names(PaneId::Left), (std::vector<std::string>{"sub", "b.txt"}));
}

// The Trash a desktop's own tools see: trash-list reads the same freedesktop Trash the pane put the file in.
TEST_F(AppUpdateTest, TrashingTheCursorEntryThroughTheDialogPutsItWhereTrashListFindsIt) {
    const fs::path data = ::test_support::trash_data_home();
    click(PaneId::Left, "a.txt");
    harness.send(msg::BeginDelete{PaneId::Left});
    ASSERT_TRUE(app().dialog);
    // The dialog opens in Trash mode, and the test confirms it unchanged.
    EXPECT_EQ(std::get<dialog::Delete>(*app().dialog).mode, DeleteMode::Trash);
    harness.send(msg::ConfirmDialog{});
    EXPECT_FALSE(app().dialog);
    EXPECT_FALSE(fs::exists(harness.left_folder() / "a.txt"));
    ASSERT_EQ(harness.asked.size(), 1u);
    EXPECT_EQ(harness.names(PaneId::Left), std::vector<std::string>{"sub"});
    // The tool is pointed at the data folder through XDG_DATA_HOME and prints the original path of
    // each trashed item, which is what the check looks for. It must be installed: if it cannot
    // start, the test fails with the start error.
    const auto listed =
        ::test_support::run_program({"trash-list"}, {.env = {"LC_ALL=C", "XDG_DATA_HOME=" + data.string()}});
    ASSERT_TRUE(listed.success()) << listed.start_error << listed.err;
    EXPECT_NE(listed.out.find((harness.left_folder() / "a.txt").string()), std::string::npos) << listed.out;
}

TEST_F(AppUpdateTest, CopyingGoesThroughTheDialogAndTheQueue) {
    EXPECT_TRUE(starts_no_work(app().update(msg::BeginTransfer{PaneId::Left, TransferAction::Copy})));
    EXPECT_EQ(app().notices.back(), attention("Select an entry to copy."));
    click(PaneId::Left, "a.txt");
    // Command adds "sub" to the selection instead of replacing it, so the dialog gets two entries.
    click(PaneId::Left, "sub", modifier_bits::command);
    harness.send(msg::BeginTransfer{PaneId::Left, TransferAction::Copy});
    ASSERT_TRUE(app().dialog);
    const auto& transfer = std::get<dialog::Transfer>(*app().dialog);
    EXPECT_EQ(transfer.entries.size(), 2u);
    EXPECT_EQ(transfer.destination, app().right.location);
    EXPECT_EQ(transfer.file_type, no_file_type);
    harness.send(msg::ConfirmDialog{});
    EXPECT_EQ(app().dock_tab, DockTab::Queue);
    // Confirming only puts the copy on the queue. This sends queue ticks until no job is active,
    // and only then are the files complete and the right pane's rows worth checking.
    harness.finish_transfers();
    EXPECT_TRUE(fs::is_regular_file(harness.right_folder() / "a.txt"));
    EXPECT_TRUE(fs::is_regular_file(harness.right_folder() / "sub" / "inner.txt"));
    EXPECT_TRUE(fs::is_regular_file(harness.left_folder() / "a.txt")) << "a copy leaves the source";
    EXPECT_EQ(harness.names(PaneId::Right), (std::vector<std::string>{"sub", "a.txt"}));
    EXPECT_EQ(app().notices.back().tone, NoticeTone::Neutral);
    EXPECT_FALSE(harness.released.empty());
}

TEST_F(AppUpdateTest, WithNothingRunningNoTimerRunsOnlyTheWaitForChangesInTheShownFolders) {
    harness.send(msg::HostTick{});
    EXPECT_EQ(timers_of(app()), (std::vector<std::pair<std::chrono::milliseconds, std::size_t>>{not_a_timer}));
    // `not_a_timer` stands for any kind but a timer, so the kind itself is checked separately.
    const auto subscription = app().subscription();
    ASSERT_EQ(subscription.recipes().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<gui::SubscriptionRecipe::Stream>(subscription.recipes().front().kind));
}

TEST_F(AppUpdateTest, ClosingWithNothingRunningFinishesAtOnce) {
    harness.send(msg::RequestClose{});
    // The harness keeps approvals and releases in lists of their own, so the one request left here
    // is the answer to the close.
    ASSERT_EQ(harness.requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<host::CloseFinished>(harness.requests.front()));
    EXPECT_FALSE(app().close_prompt.prompt);
}

TEST_F(AppUpdateTest, ClosingDuringACopyAsksAndFinishesOnceTheCancelledJobEnded) {
    std::ofstream(harness.left_folder() / "big.bin") << std::string(1 << 20, 'x');
    // The file was made after the fixture's listing, so the pane must be read again before its row
    // can be clicked.
    harness.run(app().reload(PaneId::Left));
    click(PaneId::Left, "big.bin");
    harness.send(msg::BeginTransfer{PaneId::Left, TransferAction::Copy});
    // The worker now waits for an approval this host holds back.
    app().update(msg::ConfirmDialog{});
    ASSERT_TRUE(app().queue.has_active());
    std::optional<host::Approve> held;
    // The worker asks from its own thread at a time of its choosing, so this polls until the
    // request arrives. Going through the harness would approve it and let the copy go on.
    while (!held) {
        if (auto request = app().take_host_request()) {
            if (auto* approve = std::get_if<host::Approve>(&*request)) {
                held = *approve;
            }
        }
    }
    using namespace std::chrono_literals;
    EXPECT_EQ(timers_of(app()), (std::vector<std::pair<std::chrono::milliseconds, std::size_t>>{
                                    not_a_timer, {50ms, Message(msg::QueueTick{}).index()}}))
        << "the queue's tick runs while a copy runs";
    EXPECT_TRUE(app().request_close());
    EXPECT_TRUE(app().close_prompt.prompt);
    // The prompt is only shown so far; the close is not pending until the user confirms it.
    EXPECT_FALSE(app().close_prompt.pending);
    app().update(msg::ConfirmClose{});
    std::size_t finished = 0;
    // Ticks go on until the cancelled job has ended and the close is reported. The break covers an
    // idle queue without a report, so a missing one fails the count below instead of looping for
    // ever. Reports are counted, not flagged, so one sent twice fails as well.
    while (app().queue.has_active() || finished == 0) {
        app().update(msg::QueueTick{});
        while (auto request = app().take_host_request()) {
            finished += std::holds_alternative<host::CloseFinished>(*request) ? 1 : 0;
        }
        if (!app().queue.has_active() && finished == 0) {
            break;
        }
    }
    EXPECT_EQ(finished, 1u);
    EXPECT_FALSE(app().close_prompt.prompt);
    // The approval was never given, so nothing may have been written to the destination.
    EXPECT_FALSE(fs::exists(harness.right_folder() / "big.bin"));
    app().answer_filesystem(held->number, Verdict()); // no longer waited for: dropped
}

} // namespace
} // namespace file_manager::app
