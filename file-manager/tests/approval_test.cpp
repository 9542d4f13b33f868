/*
 * Plays both ends of the filesystem approval exchange. A worker asks a gate for a lease and waits,
 * while the test thread acts as the host, taking requests from the boundary and answering them by
 * number. In the granted, refused and cancelled cases a release with the same number follows the
 * request. The remaining cases need no host answer: a gate without a host, an empty operation, and
 * a boundary destroyed while a worker may be waiting.
 */
#include <file_manager/sources/approval.hpp>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace file_manager {
namespace {

const FilesystemOperation create_at{.target = std::filesystem::path("/tmp/new"), .action = FilesystemAction::Create};

// The next event must hold a T, since std::get throws on any other alternative, so calls to this
// also check the order of events. There is no time limit: an event that is never sent hangs the
// test.
template <class T> T take_as(HostBoundary& boundary) {
    // The worker sends from its own thread; wait for the event to arrive.
    while (true) {
        if (auto request = boundary.take()) {
            return std::get<T>(*request);
        }
        std::this_thread::yield();
    }
}

TEST(Approval, WithoutAHostEverythingIsApprovedAtOnce) {
    MutationGate gate;
    auto lease = gate.approve(create_at);
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease->inert());

    // A connected boundary is not bothered with an operation that changes nothing: the lease is
    // inert and no request is queued.
    HostBoundary boundary;
    auto nothing = boundary.gate().approve(FilesystemOperation{});
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->inert());
    EXPECT_FALSE(boundary.take());
}

TEST(Approval, ApprovedChangesReportTheirPathsOnRelease) {
    HostBoundary boundary;
    auto worker = std::async(std::launch::async, [gate = boundary.gate()] {
        auto lease = gate.approve(create_at);
        if (!lease) {
            return lease.error().message;
        }
        // The rvalue call uses the lease up, and the paths given here are the ones that come back
        // in the release event.
        std::move(*lease).complete(PathsChanged{.written = {"/tmp/new"}});
        return std::string("done");
    });
    auto asked = take_as<embed::ApproveFilesystemOperation>(boundary);
    EXPECT_EQ(asked.number, 1u);
    EXPECT_EQ(asked.operation, create_at);
    boundary.answer(asked.number, {});
    EXPECT_EQ(worker.get(), "done");
    auto released = take_as<embed::ReleaseFilesystemLease>(boundary);
    EXPECT_EQ(released.number, 1u);
    EXPECT_EQ(released.paths.written, std::vector<std::filesystem::path>{"/tmp/new"});

    // The second request gets the next number; a refusal reaches the worker unchanged.
    auto refused = std::async(std::launch::async, [gate = boundary.gate()] { return gate.approve(create_at); });
    auto second = take_as<embed::ApproveFilesystemOperation>(boundary);
    EXPECT_EQ(second.number, 2u);
    boundary.answer(second.number, std::unexpected(std::string("'new' is open in the editor.")));
    boundary.answer(second.number, {}); // dropped
    auto result = refused.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProviderErrorKind::Unsupported);
    EXPECT_EQ(result.error().message, "'new' is open in the editor.");
    EXPECT_EQ(take_as<embed::ReleaseFilesystemLease>(boundary).number, 2u);
}

TEST(Approval, ACancelledWorkerStillReleasesWhatItAsked) {
    HostBoundary boundary;
    // The flag is set before the call, so approve returns on this thread with no host answering.
    // Both the request and its release are already queued afterwards.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    auto result = boundary.gate().approve(create_at, cancel);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProviderErrorKind::Interrupted);
    EXPECT_EQ(result.error().message, "Transfer cancelled while waiting for filesystem approval.");
    auto asked = take_as<embed::ApproveFilesystemOperation>(boundary);
    auto released = take_as<embed::ReleaseFilesystemLease>(boundary);
    EXPECT_EQ(asked.number, released.number);
    EXPECT_TRUE(released.paths.empty());
    boundary.answer(asked.number, {}); // nothing waits any more
}

TEST(Approval, ADroppedBoundaryEndsTheWait) {
    auto boundary = std::make_unique<HostBoundary>();
    auto gate = boundary->gate();
    // The promise only shows that the worker has started. The reset may come before approve is
    // entered or during its wait, and both must end in the same error.
    std::promise<void> sent;
    auto worker = std::async(std::launch::async, [&] {
        sent.set_value();
        return gate.approve(create_at);
    });
    sent.get_future().wait();
    boundary.reset();
    auto result = worker.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Filesystem approval host closed.");
    EXPECT_EQ(result.error().kind, ProviderErrorKind::Interrupted);
}

} // namespace
} // namespace file_manager
