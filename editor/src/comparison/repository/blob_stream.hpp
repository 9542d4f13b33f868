#pragma once

// Baseline blobs read ahead of the rows that take them.

#include "scan.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <variant>

namespace editor::comparison::scan {

// One baseline blob: its bytes, or a refusal that stands as the side.
using BlobOutcome = plumbing::Result<std::variant<std::string, SideRefusal>>;

// Gives the outcomes of `entries` in order, as `blob_bytes` one entry after another would, and ends with
// the first failure. The check process answers sizes on one thread while the content process sends the
// bodies that earlier answers allowed on another, so both gits and the caller work at the same time;
// bodies the reader holds loose are read on that other thread instead of being asked for. Bodies wait
// for the caller up to a bound, and at least one always may.
class BlobStream {
  public:
    BlobStream(plumbing::Blobs& blobs, std::vector<const BaselineEntry*> entries);
    BlobStream(const BlobStream&) = delete;
    BlobStream& operator=(const BlobStream&) = delete;
    // A stream dropped before its end leaves the reader's processes mid-answer.
    ~BlobStream();

    // The next entry's outcome, once it is read; none after the first failure or the last entry.
    std::optional<BlobOutcome> next();

  private:
    void read_checks();
    void read_bodies();
    // The check answer for `index`: waits for it when `wait`, else none while it has not arrived. None
    // too when the answers ended before it or the stream is stopping.
    std::optional<plumbing::Result<std::string>> take_check(std::size_t index, bool wait);
    // False when the stream is stopping.
    bool publish(BlobOutcome outcome);

    plumbing::Blobs& blobs_;
    std::vector<const BaselineEntry*> entries_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<plumbing::Result<std::string>> checks_;
    bool checks_ended_ = false;
    std::deque<BlobOutcome> outcomes_;
    std::size_t waiting_bytes_ = 0;
    bool outcomes_ended_ = false;
    bool stopping_ = false;

    std::thread checker_;
    std::thread reader_;
};

BlobOutcome blob_bytes(plumbing::Blobs& blobs, const BaselineEntry& entry);
// The outcomes of many entries, as `BlobStream` gives them.
std::vector<BlobOutcome> blobs_bytes(plumbing::Blobs& blobs, std::span<const BaselineEntry* const> entries);

} // namespace editor::comparison::scan
