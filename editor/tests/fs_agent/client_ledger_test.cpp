/*
 * Follows reads through the client's ledger with no helper process running. A read is admitted to
 * the queue of its scope, handed out by next_to_send while fewer than the given limit are in
 * flight, and leaves by an answer, a cancellation or a failure. Ids count up from 0 in order of
 * admission, and the tests use them to tell which read came out.
 */
#include "fs_agent/client_ledger.hpp"

#include <gtest/gtest.h>

namespace editor::fs_agent {
namespace {

ReadOp read_of(const std::string& path) {
    return read_op::Read{{path}};
}

TEST(ClientLedger, NineReadsOfOneScopeSendEightInOrder) {
    Ledger ledger;
    for (int i = 0; i < 9; ++i) {
        ledger.admit({1, 0}, read_of("/f" + std::to_string(i)));
    }
    for (std::uint64_t id = 0; id < 8; ++id) {
        auto next = ledger.next_to_send(8);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->id, id);
    }
    // Eight reads are in flight, so the ninth is held back. Answering any one of them, here id 3,
    // frees a place.
    EXPECT_FALSE(ledger.next_to_send(8));
    EXPECT_TRUE(ledger.answered(3));
    auto ninth = ledger.next_to_send(8);
    ASSERT_TRUE(ninth);
    EXPECT_EQ(ninth->id, 8U);
    EXPECT_EQ(std::get<read_op::Read>(ninth->op).path.path, "/f8");
}

TEST(ClientLedger, ScopesAreServedAlternately) {
    Ledger ledger;
    for (int i = 0; i < 3; ++i) {
        ledger.admit({1, 0}, read_of("/a"));
    }
    for (int i = 0; i < 3; ++i) {
        ledger.admit({2, 0}, read_of("/b"));
    }
    std::vector<std::uint64_t> order;
    // All reads of scope 1 were admitted first, yet the scopes take turns. Six reads stay below
    // the limit of 8, so the loop ends because the queue is empty.
    while (auto next = ledger.next_to_send(8)) {
        order.push_back(next->scope.first);
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 1, 2, 1, 2}));
}

TEST(ClientLedger, DeferPutsAReadBackAtTheFront) {
    Ledger ledger;
    ledger.admit({1, 0}, read_of("/a"));
    ledger.admit({1, 0}, read_of("/b"));
    auto first = ledger.next_to_send(8);
    ASSERT_TRUE(first);
    // Deferring undoes the handing out: the read is no longer in flight, keeps its id 0 and goes
    // ahead of /b.
    ledger.defer(std::move(*first));
    EXPECT_EQ(ledger.queued_total(), 2U);
    EXPECT_EQ(ledger.in_flight_total(), 0U);
    auto again = ledger.next_to_send(8);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, 0U);
    EXPECT_EQ(std::get<read_op::Read>(again->op).path.path, "/a");
}

TEST(ClientLedger, HelperEndFailsTheReadsItReceivedSortedById) {
    Ledger ledger;
    for (int i = 0; i < 4; ++i) {
        ledger.admit({static_cast<std::uint64_t>(i % 2), 0}, read_of("/x"));
    }
    std::vector<protocol::Completion> out;
    // Only three of the four reads go to helper 1. The fourth stays queued and must not fail with
    // them.
    for (int i = 0; i < 3; ++i) {
        auto sent = ledger.next_to_send(8);
        ASSERT_TRUE(sent);
        ledger.dispatched(sent->id, 1, out);
    }
    auto failed = ledger.helper_ended(1, "the read helper stopped");
    ASSERT_EQ(failed.size(), 3U);
    for (std::size_t i = 0; i < failed.size(); ++i) {
        EXPECT_EQ(failed[i].id, i);
        EXPECT_EQ(std::get<FsError>(failed[i].result.error()).kind, IoKind::HelperStopped);
        EXPECT_EQ(std::get<FsError>(failed[i].result.error()).message, "the read helper stopped");
    }
    // A read whose write is reported after its helper ended fails at once.
    auto late = ledger.next_to_send(8);
    ASSERT_TRUE(late);
    // Helper 1 has already ended and can't answer, so the failure goes straight into out, which
    // was empty until now.
    ledger.dispatched(late->id, 1, out);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(std::get<FsError>(out[0].result.error()).message,
              "the read helper stopped before this read was answered");
    EXPECT_EQ(ledger.pending_count(), 0U);
    EXPECT_EQ(ledger.in_flight_total(), 0U);
}

TEST(ClientLedger, StrandFailsOnlyQueuedReads) {
    Ledger ledger;
    ledger.admit({1, 0}, read_of("/a"));
    ledger.admit({1, 0}, read_of("/b"));
    ledger.admit({2, 0}, read_of("/c"));
    ASSERT_TRUE(ledger.next_to_send(8));
    ASSERT_TRUE(ledger.cancel(2));
    // By now /a is in flight and /c is cancelled, which leaves /b as the only read to fail. The
    // one still pending afterwards is /a.
    auto stranded = ledger.strand(IoKind::HelperUnavailable, "gone");
    ASSERT_EQ(stranded.size(), 1U);
    EXPECT_EQ(stranded[0].id, 1U);
    EXPECT_EQ(stranded[0].path, WirePath{"/b"});
    EXPECT_EQ(ledger.queued_total(), 0U);
    EXPECT_EQ(ledger.pending_count(), 1U);
}

} // namespace
} // namespace editor::fs_agent
