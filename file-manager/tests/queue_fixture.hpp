/*
 * Sets up source and destination folders on disk beside a machine held in memory, then lets a test
 * follow transfers by polling while workers run on real threads. A test starts work on the queue
 * and waits with next_outcome for a job's end or with next_prompt for a question; both give up
 * after thirty seconds. Teardown relies on member order: the queue is destroyed first, then the
 * threads are joined, and the host, providers and folder go last.
 */
#pragma once

// A transfer queue over the real router, with a memory-backed machine registered, an approving host,
// and worker threads the test joins at its end.

#include <file_manager/queue/transfer_queue.hpp>

#include "approving_host.hpp"
#include "memory_provider.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace file_manager::queue {

namespace fs = std::filesystem;
using disk::cbm::testing::TempFolder;
using test_support::ApprovingHost;
using test_support::MemoryProvider;

// Starts workers on threads the test joins at its end, so no worker outlives the objects it uses.
class JoinedThreads {
  public:
    // Destroying a std::thread that is still joinable ends the process, so each one is joined
    // here. The wait has no time limit: a worker that never returns hangs the test.
    ~JoinedThreads() {
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    // The returned function captures this object's address, so the object must stay in place for
    // as long as the queue may start workers.
    ThreadStarter starter() {
        return [this](std::function<void()> work) {
            ++started;
            threads_.emplace_back(std::move(work));
            return true;
        };
    }
    int started = 0;

  private:
    std::vector<std::thread> threads_;
};

class TransferQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(folder / "src");
        fs::create_directories(folder / "dst");
        router->register_provider(machine);
        machine->add_folder("/in");
    }
    void write(const std::string& name, std::string_view bytes) { std::ofstream(folder / name) << bytes; }
    Location local(const fs::path& path) const { return *LocalProvider::location(path); }
    Entry local_entry(const std::string& name) const {
        return *LocalProvider::entry(local_location_id(folder / "src"), folder / "src" / name);
    }
    // Lists the parent folder and picks the entry by its full path, so the test gets exactly what
    // the provider reports. A path that is not there fails the test and yields an empty entry.
    Entry machine_entry(const std::string& path) const {
        const auto listing = router->list(LocationId::make(machine->id(), MemoryProvider::parent_of(path)));
        for (const Entry& entry : *listing) {
            if (entry.id.opaque == path) {
                return entry;
            }
        }
        ADD_FAILURE() << path;
        return {};
    }
    // The queue is polled like the interface's 50 ms tick, only faster, until a job ends.
    JobOutcome next_outcome() { return next_outcome(queue); }
    static JobOutcome next_outcome(TransferQueue& polled) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto outcome = polled.poll()) {
                return std::move(*outcome);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no job ended";
        return {};
    }
    ConflictPrompt next_prompt() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // An outcome means the job ended without a question, so the wait fails at once instead
            // of using up its time.
            if (auto outcome = queue.poll()) {
                ADD_FAILURE() << "the job ended instead of asking";
                return {};
            }
            if (queue.prompt()) {
                return *queue.prompt();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no question came";
        return {};
    }
    static std::string text(const JobResult& result) { return result ? *result : "error: " + result.error().message; }

    TempFolder folder;
    std::shared_ptr<ProviderRouter> router = std::make_shared<ProviderRouter>();
    std::shared_ptr<MemoryProvider> machine = std::make_shared<MemoryProvider>("mem");
    ApprovingHost host;
    JoinedThreads threads; // joined after the queue is gone
    TransferQueue queue{router, host.gate(), threads.starter()};
};

} // namespace file_manager::queue
