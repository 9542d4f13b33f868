/*
 * Runs transfer jobs through the queue and checks their outcomes, their rows and what they leave
 * behind, both on disk and in an in-memory machine. A test usually enqueues a job, waits for its
 * question or its outcome, and then compares the results. Where timing matters, reads of a source
 * file are held: the hold is set before the job is enqueued, the test waits until the worker is
 * stuck in it, acts, and then releases it. Steps within a test often build on files left by
 * earlier steps, so their order matters. Some tests build their own queue to change the host's
 * answers, the thread starter or the queue's lifetime.
 */
#include <file_manager/queue/transfer_queue.hpp>

#include "queue_fixture.hpp"
#include "reading.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace file_manager::queue {
namespace {

namespace fs = std::filesystem;
using disk::cbm::testing::TempFolder;
using test_support::ApprovingHost;
using test_support::MemoryProvider;
using test_support::slurp;

TEST_F(TransferQueueTest, JobsRunOneAtATimeAndTheNextStartsWhenOneEnds) {
    machine->add_file("/big", std::string(3 << 20, 'b'));
    // The hold has to be in place before the job is enqueued, since the worker may start reading
    // at once. It lets the first chunk through, which is why the running row below shows 1 << 20 =
    // 1048576 of the 3145728 bytes.
    machine->hold_reads_of("/big");
    const Entry big = machine_entry("/big");
    // The record of calling threads is cleared after this thread's own set-up, so the check at the
    // end of the test covers only what happens from here on.
    machine->forget_threads();
    const auto first = queue.enqueue({big}, local(folder / "dst"), 1, false);
    write("src/small", "s");
    write("src/other", "o");
    const auto second = queue.enqueue({local_entry("small"), local_entry("other")}, local(folder / "dst"), 0, false);
    machine->wait_for_held_read();
    auto rows = queue.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Copy 'big' → 'dst'");
    EXPECT_EQ(rows[0].status, QueueRowStatus::Running);
    EXPECT_EQ(rows[0].bytes_done, 1u << 20);
    // A waiting job already has its row and its id, but no bytes and no thread: the starter has
    // been used once, for the first job.
    EXPECT_EQ(rows[1], (QueueRow{"Copy 2 items → 'dst'", second, 0, QueueRowStatus::Queued}));
    EXPECT_EQ(threads.started, 1);

    machine->release_reads();
    auto outcome = next_outcome();
    EXPECT_EQ(text(outcome.result), "Copied 'big' to 'dst'.");
    EXPECT_EQ(outcome.side, 1);
    EXPECT_EQ(outcome.changes.created, std::vector<fs::path>{folder / "dst" / "big"});
    EXPECT_EQ(threads.started, 2) << "the next job starts in the poll that ends the first";
    EXPECT_EQ(queue.active_id(), second);
    EXPECT_EQ(text(next_outcome().result), "Copied 2 items to 'dst'.");
    rows = queue.rows();
    ASSERT_EQ(rows.size(), 2u);
    // Finished rows stand with the latest first, so the second job is now on top and the first,
    // with all its 3 << 20 bytes, is below it.
    EXPECT_EQ(rows[0].status, QueueRowStatus::Completed);
    EXPECT_EQ(rows[1], (QueueRow{"Copy 'big' → 'dst'", first, 3u << 20, QueueRowStatus::Completed}));

    // No source was ever called from the thread that owns the queue.
    EXPECT_FALSE(machine->calling_threads().contains(std::this_thread::get_id()));
}

TEST_F(TransferQueueTest, CancellingAWaitingJobStartsNothing) {
    machine->add_file("/big", std::string(3 << 20, 'b'));
    machine->hold_reads_of("/big");
    const auto running = queue.enqueue({machine_entry("/big")}, local(folder / "dst"), 0, false);
    std::vector<std::uint64_t> waiting;
    // One job more than the finished list keeps, so that cancelling them all has to drop a row.
    for (int i = 0; i < 51; ++i) {
        waiting.push_back(queue.enqueue({machine_entry("/big")}, machine->location("/in"), 0, false));
    }
    for (auto id : waiting) {
        queue.cancel(id);
    }
    // Jobs that are still waiting end inside cancel itself; the single start counted here belongs
    // to the running job.
    EXPECT_EQ(threads.started, 1);
    auto rows = queue.rows();
    ASSERT_EQ(rows.size(), 1u + TransferQueue::finished_limit);
    // Row 0 is the running job, followed by the cancelled ones with the latest first: waiting[50]
    // stands at index 1 and waiting[1] comes last, while waiting[0] has been dropped.
    EXPECT_EQ(rows[1], (QueueRow{"Copy 'big' → 'in'", waiting.back(), 0, QueueRowStatus::Cancelled}));
    EXPECT_EQ(rows.back().job_id, waiting[1]) << "the 51st row pushes out the oldest";
    queue.cancel(running);
    // For a running job cancel is only a request. The row stays at Cancelling until the held read
    // returns, the worker stops and the outcome is collected.
    EXPECT_EQ(queue.rows()[0].status, QueueRowStatus::Cancelling);
    machine->release_reads();
    auto outcome = next_outcome();
    EXPECT_EQ(text(outcome.result), "Cancelled after 0 of 1 items.");
    EXPECT_EQ(queue.rows()[0].status, QueueRowStatus::Cancelled);
    EXPECT_TRUE(fs::is_empty(folder / "dst"));
}

TEST_F(TransferQueueTest, ConflictsAskAndFollowTheAnswer) {
    write("src/a", "new a");
    write("src/b", "new b");
    write("src/c", "new c");
    write("dst/a", "old a");
    write("dst/b", "old b");
    // "b2" is taken as well, so that the first new name given for "b" runs into a second conflict.
    write("dst/b2", "old b2");
    queue.enqueue({local_entry("a"), local_entry("b"), local_entry("c")}, local(folder / "dst"), 0, false);

    EXPECT_EQ(next_prompt(), (ConflictPrompt{"a", "dst", true}));
    EXPECT_EQ(queue.rows()[0].status, QueueRowStatus::WaitingForConflict);
    queue.resolve_conflict(operation::Skip{});
    EXPECT_EQ(next_prompt(), (ConflictPrompt{"b", "dst", true}));
    queue.resolve_conflict(operation::Rename{"   "});
    ASSERT_TRUE(queue.prompt()) << "a blank name leaves the question open";
    queue.resolve_conflict(operation::Rename{"b2"});
    EXPECT_EQ(next_prompt(), (ConflictPrompt{"b", "dst", true})) << "still named by its own name";
    queue.resolve_conflict(operation::Rename{" b3 "});
    auto outcome = next_outcome();
    // "a" was skipped, "b" arrived under its new name and "c" met no conflict, which makes two
    // copied and one skipped.
    EXPECT_EQ(text(outcome.result), "Copied 2 item(s) to 'dst'; skipped 1 conflict(s).");
    // The spaces around the typed name are kept: only a name that is blank throughout is turned
    // down.
    EXPECT_EQ(slurp(folder / "dst" / " b3 "), "new b");
    EXPECT_EQ(slurp(folder / "dst" / "a"), "old a");
    EXPECT_EQ(slurp(folder / "dst" / "b2"), "old b2");
    EXPECT_EQ(slurp(folder / "dst" / "c"), "new c");

    queue.enqueue({local_entry("a")}, local(folder / "dst"), 0, false);
    next_prompt();
    queue.resolve_conflict(operation::Cancel{});
    EXPECT_EQ(text(next_outcome().result), "Cancelled after 0 of 1 items.");
    EXPECT_EQ(queue.rows()[0].status, QueueRowStatus::Cancelled) << "a Cancel answer counts as a cancel";

    // Both items clash this time, because the first job has put "c" into dst. With everything
    // skipped the result has a wording of its own rather than "Copied 0 item(s)".
    queue.enqueue({local_entry("a"), local_entry("c")}, local(folder / "dst"), 0, false);
    next_prompt();
    queue.resolve_conflict(operation::Skip{});
    next_prompt();
    queue.resolve_conflict(operation::Skip{});
    EXPECT_EQ(text(next_outcome().result), "Skipped 2 conflicting item(s).");
}

TEST_F(TransferQueueTest, CancelReachesAJobWaitingForAnAnswerAndAQuestionAfterCancel) {
    write("src/a", "new");
    write("dst/a", "old");
    const auto id = queue.enqueue({local_entry("a")}, local(folder / "dst"), 0, false);
    next_prompt();
    queue.cancel(id);
    // The question is withdrawn by cancel itself, before the worker has reported back, so nobody
    // can answer it any more.
    EXPECT_FALSE(queue.prompt());
    EXPECT_EQ(text(next_outcome().result), "Cancelled after 0 of 1 items.");

    // The question arrives after cancel was pressed: it is answered with Cancel and never shown.
    machine->add_file("/in/a", "old");
    machine->add_file("/a", "new");
    // The count is taken right before the job is set up, so the wait below does not depend on how
    // many calls earlier steps made.
    const std::size_t before = machine->calls();
    const auto second = queue.enqueue({machine_entry("/a")}, machine->location("/in"), 0, false);
    machine->wait_for_calls(before + 2); // the worker is listing the destination, past its cancel check
    queue.cancel(second);
    auto outcome = next_outcome();
    EXPECT_FALSE(queue.prompt());
    EXPECT_EQ(text(outcome.result), "Cancelled after 0 of 1 items.");
    EXPECT_EQ(machine->node("/in/a")->bytes, "old");
}

TEST_F(TransferQueueTest, ReplaceSwapsOnlyACompleteReplacementIn) {
    write("src/a", "new content");
    write("dst/a", "old content");
    queue.enqueue({local_entry("a")}, local(folder / "dst"), 0, false);
    next_prompt();
    queue.resolve_conflict(operation::Replace{});
    auto outcome = next_outcome();
    EXPECT_EQ(text(outcome.result), "Copied 'a' to 'dst'.");
    EXPECT_EQ(slurp(folder / "dst" / "a"), "new content");
    // A single entry shows that the replacement took the place of the old file and that no
    // temporary file was left next to it.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder / "dst"), fs::directory_iterator()).size(), 1u);
    // The host is told that the write replaces something, so it can judge it differently from a
    // new file.
    EXPECT_TRUE(host.asked().at(0).replacing);

    // A replacement that is cancelled half-way leaves the old item as it was.
    machine->add_file("/big", std::string(3 << 20, 'n'));
    machine->hold_reads_of("/big");
    write("dst/big", "old big");
    const auto id = queue.enqueue({machine_entry("/big")}, local(folder / "dst"), 0, false);
    next_prompt();
    queue.resolve_conflict(operation::Replace{});
    // Cancelling only once the read is held makes sure that the replacement has been started and
    // is incomplete, instead of a job that never got going.
    machine->wait_for_held_read();
    queue.cancel(id);
    machine->release_reads();
    EXPECT_EQ(text(next_outcome().result), "Cancelled after 0 of 1 items.");
    EXPECT_EQ(slurp(folder / "dst" / "big"), "old big");
    // The two entries are "a" from the first half and the old "big"; the unfinished replacement is
    // gone.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder / "dst"), fs::directory_iterator()).size(), 2u);
}

TEST_F(TransferQueueTest, ReplaceRefusesToDeleteWhatHoldsTheSource) {
    // dst/box/box is reached as src/link/box; replacing the folder dst/box with it would delete it.
    fs::create_directories(folder / "dst" / "box");
    write("dst/box/box", "precious");
    fs::create_directory_symlink(folder / "dst" / "box", folder / "src" / "link");
    // The entry is built from the path through the link on purpose. Its text, src/link/box, does
    // not begin with dst/box, so comparing the paths as written would not show that the source
    // lies inside the folder to be replaced.
    const Entry source =
        *LocalProvider::entry(local_location_id(folder / "src" / "link"), folder / "src" / "link" / "box");
    queue.enqueue({source}, local(folder / "dst"), 0, false);
    EXPECT_EQ(next_prompt().source_name, "box");
    queue.resolve_conflict(operation::Replace{});
    auto outcome = next_outcome();
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().message, "Cannot replace 'box' with 'box', which lies inside it.");
    EXPECT_EQ(slurp(folder / "dst" / "box" / "box"), "precious");
    // The refusal comes before the host is asked for approval, so no operation has been proposed,
    // let alone carried out.
    EXPECT_TRUE(host.asked().empty());
}

TEST_F(TransferQueueTest, RetroMachinesCompareNamesWithoutCaseAndNeverReplace) {
    machine->add_file("/in/GAME.PRG", "old");
    write("src/game.prg", "new");
    queue.enqueue({local_entry("game.prg")}, machine->location("/in"), 0, false);
    // "game.prg" and "GAME.PRG" count as the same name here, and the false says that the question
    // does not offer Replace.
    EXPECT_EQ(next_prompt(), (ConflictPrompt{"game.prg", "in", false}));
    // Replace is answered although it was not offered: the job itself has to refuse it, not just
    // the dialog. The message names the existing item in its own spelling, since that is the one
    // to delete.
    queue.resolve_conflict(operation::Replace{});
    auto outcome = next_outcome();
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().message,
              "Replace is not offered on 'in'. Delete 'GAME.PRG' there first, then copy again.");
    EXPECT_EQ(machine->node("/in/GAME.PRG")->bytes, "old");
}

TEST_F(TransferQueueTest, MovesReportPathsAndPartialFilesAreReportedOrRemoved) {
    write("src/m", "moving");
    queue.enqueue({local_entry("m")}, local(folder / "dst"), 0, true);
    auto moved = next_outcome();
    EXPECT_EQ(text(moved.result), "Moved 'm' to 'dst'.");
    // A move between two host folders is reported as a pair of old and new path. The target also
    // counts as written, but not as created.
    EXPECT_EQ(moved.changes.moved_from, std::vector<fs::path>{folder / "src" / "m"});
    EXPECT_EQ(moved.changes.moved_to, std::vector<fs::path>{folder / "dst" / "m"});
    EXPECT_EQ(moved.changes.written, std::vector<fs::path>{folder / "dst" / "m"});
    EXPECT_TRUE(moved.changes.created.empty());

    write("src/r", "to the machine");
    queue.enqueue({local_entry("r")}, machine->location("/in"), 0, true);
    auto away = next_outcome();
    // Only the source is a host path here, so the move shows up as a removal; the path on the
    // machine is reported in none of the lists.
    EXPECT_EQ(away.changes.removed, std::vector<fs::path>{folder / "src" / "r"});
    EXPECT_TRUE(away.changes.written.empty() && away.changes.moved_from.empty());

    // Cancelled mid-file into a source that keeps partial uploads: reported, or removed when closing.
    machine->partial_on_abandon = true;
    write("src/big", std::string(3 << 20, 'x'));
    // A second provider serves as the source, so its reads can be held while the machine is the
    // one that receives the partial file.
    auto other = std::make_shared<MemoryProvider>("slow");
    other->add_file("/big", std::string(3 << 20, 'x'));
    router->register_provider(other);
    const Entry big = router->list(other->location("/").id)->front();
    // The round that keeps the partial file comes first: set_discard_partial takes no argument to
    // turn it off again, and both rounds use the same queue.
    for (bool closing : {false, true}) {
        other->hold_reads_of("/big");
        const auto id = queue.enqueue({big}, machine->location("/in"), 0, false);
        other->wait_for_held_read();
        if (closing) {
            // Set while the worker is still held, so the choice is in place before the job sees
            // its cancel and deals with the partial file.
            queue.set_discard_partial();
        }
        queue.cancel(id);
        other->release_reads();
        auto outcome = next_outcome();
        if (closing) {
            EXPECT_EQ(text(outcome.result), "Cancelled after 0 of 1 items.");
            EXPECT_FALSE(machine->node("/in/big"));
        } else {
            EXPECT_EQ(text(outcome.result),
                      "Cancelled after 0 of 1 items. The partial file remains at the destination.");
            // The read held after the first chunk gives the second, and the cancel is seen after the first slice
            // of it is written.
            EXPECT_EQ(machine->node("/in/big")->bytes.size(), (1u << 20) + (64u << 10));
            // The partial file has to go before the next round, which would otherwise meet a
            // conflict at "/in/big" and wait for an answer.
            ASSERT_TRUE(router->delete_entry(machine->entry_id("/in/big"), true, false));
        }
    }
    // A removal that fails becomes a second notice.
    machine->refuse_deletes = true;
    other->hold_reads_of("/big");
    const auto id = queue.enqueue({big}, machine->location("/in"), 0, false);
    other->wait_for_held_read();
    queue.set_discard_partial();
    queue.cancel(id);
    other->release_reads();
    auto outcome = next_outcome();
    EXPECT_EQ(text(outcome.result), "Cancelled after 0 of 1 items.");
    // The failed removal does not change the result of the job; it travels separately in the note,
    // with the path of what was left.
    EXPECT_EQ(outcome.note, "Could not remove the partial file '/in/big': Deleting is not allowed here.");
}

// Items that go away while a job copies them: the job stops at the first one and names it in one sentence,
// what it copied before stays, and nothing it did not finish shows under a name at the destination.
TEST_F(TransferQueueTest, ASourceRemovedMidCopyFailsThatItemAndLeavesNothingHalfWritten) {
    fs::create_directories(folder / "src" / "tree" / "sub");
    write("src/tree/sub/d", "fourth");
    write("src/tree/a", "first");
    write("src/tree/b", "second");
    write("src/tree/c", "third");
    fs::create_directories(folder / "src" / "other" / "gone");
    write("src/other/gone/e", "fifth");
    // The host removes items while the worker waits for its answer: the file being copied (already open,
    // so its bytes still arrive whole), a later file of the same folder, a whole folder listed earlier.
    ApprovingHost removing([&](const FilesystemOperation& asked) -> std::optional<std::string> {
        // The host is asked about each target before it is written, which gives a fixed moment in
        // the middle of the job for removing things. Here "a" is already being copied and "b" has
        // been listed but not reached.
        if (asked.target == folder / "dst" / "tree" / "a") {
            fs::remove(folder / "src" / "tree" / "a");
            fs::remove(folder / "src" / "tree" / "b");
        }
        // Reached only in the second job, since the first one ends at "b" before it gets to
        // "other".
        if (asked.target == folder / "dst" / "other") {
            fs::remove_all(folder / "src" / "other" / "gone");
        }
        // An empty optional is an approval; a string would be the reason for a refusal.
        return std::nullopt;
    });
    TransferQueue jobs(router, removing.gate(), threads.starter());
    // A set makes the comparison independent of the order in which the directory is read. Since
    // every name in the folder is collected, a leftover temporary file would show up too.
    const auto names_in = [](const fs::path& path) {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(path)) {
            names.insert(item.path().filename().string());
        }
        return names;
    };

    const auto first = jobs.enqueue({local_entry("tree"), local_entry("other")}, local(folder / "dst"), 0, false);
    auto stopped = next_outcome(jobs);
    ASSERT_FALSE(stopped.result);
    EXPECT_EQ(stopped.result.error().message, "Could not copy 'b': it is no longer at the source.");
    // The 11 bytes are the 6 of "fourth" and the 5 of "first", the two files that were finished
    // before the job stopped at "b".
    EXPECT_EQ(jobs.rows().at(0), (QueueRow{"Copy 2 items → 'dst'", first, 11, QueueRowStatus::Failed}));
    EXPECT_EQ(names_in(folder / "dst"), std::set<std::string>{"tree"}) << "the job ends at its first failure";
    EXPECT_EQ(names_in(folder / "dst" / "tree"), (std::set<std::string>{"sub", "a"}));
    EXPECT_EQ(slurp(folder / "dst" / "tree" / "sub" / "d"), "fourth");
    EXPECT_EQ(slurp(folder / "dst" / "tree" / "a"), "first");

    // The queue goes on with the next job; a folder gone before its turn is named the same way.
    jobs.enqueue({local_entry("other")}, local(folder / "dst"), 0, false);
    auto folder_gone = next_outcome(jobs);
    ASSERT_FALSE(folder_gone.result);
    EXPECT_EQ(folder_gone.result.error().message, "Could not copy 'gone': it is no longer at the source.");
    // The folder "other" itself was made before its missing child was reached, and it stays, like
    // anything else copied before the failure.
    EXPECT_TRUE(fs::is_empty(folder / "dst" / "other"));

    // A device that loses a file half-way through reading it: the local copy being written is dropped.
    machine->add_file("/big", std::string(3 << 20, 'b'));
    machine->hold_reads_of("/big");
    jobs.enqueue({machine_entry("/big")}, local(folder / "dst"), 0, false);
    machine->wait_for_held_read();
    // Deleted while the worker is held in its read of this very file, so the loss comes to light
    // only when the reading goes on.
    ASSERT_TRUE(router->delete_entry(machine->entry_id("/big"), true, false));
    machine->release_reads();
    auto lost = next_outcome(jobs);
    ASSERT_FALSE(lost.result);
    EXPECT_EQ(lost.result.error().message, "Could not copy 'big': it is no longer at the source.");
    EXPECT_EQ(jobs.rows().at(0).status, QueueRowStatus::Failed);
    EXPECT_EQ(names_in(folder / "dst"), (std::set<std::string>{"tree", "other"}))
        << "no partial or temporary file remains";
}

TEST_F(TransferQueueTest, AJobWithoutAWorkerFailsAndTheQueueGoesOn) {
    int refusals = 1;
    TransferQueue failing(router, host.gate(), [&](std::function<void()> work) {
        // The first call sees 1 and reports that no thread was started, without running the work.
        // From the second call on the count is no longer above zero and the work goes to the real
        // starter.
        if (refusals-- > 0) {
            return false;
        }
        return threads.starter()(std::move(work));
    });
    write("src/a", "a");
    failing.enqueue({local_entry("a")}, local(folder / "dst"), 1, false);
    // A single poll has to be enough: no worker exists whose end would have to be waited for.
    auto outcome = failing.poll();
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->result);
    EXPECT_EQ(outcome->result.error().message, "Could not start a worker thread for the transfer.");
    EXPECT_EQ(outcome->side, 1);
    EXPECT_EQ(failing.rows().at(0).status, QueueRowStatus::Failed);
    failing.enqueue({local_entry("a")}, local(folder / "dst"), 1, false);
    // The second job is only checked for having become active, which shows that the earlier
    // failure did not block the queue.
    EXPECT_TRUE(failing.has_active());
}

TEST_F(TransferQueueTest, AHungSourceNeverHoldsUpTheQueueOrItsOwner) {
    machine->add_file("/big", std::string(3 << 20, 'b'));
    machine->hold_reads_of("/big");
    {
        // The inner scope makes the queue's destructor run while the read is still held. If it
        // waited for its worker, the test would never get to release_reads below.
        TransferQueue leaving(router, host.gate(), threads.starter());
        leaving.enqueue({machine_entry("/big")}, local(folder / "dst"), 0, false);
        machine->wait_for_held_read();
        for (int tick = 0; tick < 20; ++tick) {
            EXPECT_FALSE(leaving.poll()); // never blocks while the worker hangs
        }
        leaving.cancel(*leaving.active_id());
        // Quitting: the queue goes away at once although its worker still hangs in the source.
    }
    // Released only after the queue is gone, so that the worker it left behind can come out of the
    // read and finish.
    machine->release_reads();
}

TEST_F(TransferQueueTest, IntoADiskImageWithAnImportType) {
    // The image is created through the local provider and then opened by its entry, so that the
    // job gets a location inside the image as its destination.
    ASSERT_TRUE(router->local()->create_image(local_location_id(folder.path()), "disk.d64", NewImageFormat::D64, "DISK",
                                              "01", false));
    auto inside =
        router->open_location(LocalProvider::entry(local_location_id(folder.path()), folder / "disk.d64")->id);
    ASSERT_TRUE(inside);
    write("src/notes", "untyped");
    write("src/data.seq", "typed");
    // The last argument is the import type. It applies to "notes", which has no type in its name
    // and becomes a prg; "data.seq" keeps its own type and loses the ending, as the listing below
    // shows.
    queue.enqueue({local_entry("notes"), local_entry("data.seq")}, *inside, 0, false, 0);
    EXPECT_EQ(text(next_outcome().result), "Copied 2 items to 'disk.d64'.");
    auto files = disk::cbm::testing::cc1541_listing(folder / "disk.d64").files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "notes");
    EXPECT_EQ(files[0].type, "prg");
    EXPECT_EQ(files[1].name, "data");
    EXPECT_EQ(files[1].type, "seq");

    // A name typed for a conflict gets the type too, unless it carries one; Replace swaps in place.
    write("src/NOTES", "second");
    // "NOTES" and the existing "notes" count as the same name, so this asks although the spelling
    // differs.
    queue.enqueue({local_entry("NOTES")}, *inside, 0, false, 0);
    EXPECT_EQ(next_prompt().source_name, "NOTES");
    // The typed name carries its own type and matches the "data" file already in the image, so the
    // question comes back. "fresh" below carries none and gets prg from the import type.
    queue.resolve_conflict(operation::Rename{"data,s"});
    next_prompt();
    queue.resolve_conflict(operation::Rename{"fresh"});
    EXPECT_EQ(text(next_outcome().result), "Copied 'NOTES' to 'disk.d64'.");
    files = disk::cbm::testing::cc1541_listing(folder / "disk.d64").files;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2].name, "fresh");
    EXPECT_EQ(files[2].type, "prg");

    write("src/data.seq", std::string(2000, 'd'));
    queue.enqueue({local_entry("data.seq")}, *inside, 0, false, 0);
    next_prompt();
    queue.resolve_conflict(operation::Replace{});
    EXPECT_EQ(text(next_outcome().result), "Copied 'data.seq' to 'disk.d64'.");
    files = disk::cbm::testing::cc1541_listing(folder / "disk.d64").files;
    ASSERT_EQ(files.size(), 3u);
    // The replacement took a directory slot of its own; the old file is gone.
    EXPECT_EQ(files[2].name, "data");
    EXPECT_EQ(files[2].type, "seq");
    // A block on a 1541 disk holds 254 bytes of file data: 2000 bytes fill seven blocks (1778) and
    // need an eighth for the remaining 222.
    EXPECT_EQ(files[2].blocks, 8u);
}

} // namespace
} // namespace file_manager::queue
