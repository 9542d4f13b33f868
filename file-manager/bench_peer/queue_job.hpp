#pragma once

// One job through the transfer queue for the benchmark peers: SOURCE copied or moved into the folder INTO.

#include <file_manager/queue/transfer_queue.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace file_manager::bench_peer {

// Polled as the interface's tick would, only faster. Exit status: 0 done, 1 the job failed (said on
// standard error), 2 a path that is not a local entry or folder.
inline int through_queue(const std::shared_ptr<ProviderRouter>& router, const Entry& source,
                         const Location& destination, bool is_move) {
    queue::TransferQueue transfers(router, MutationGate());
    transfers.enqueue({source}, destination, 0, is_move);
    while (true) {
        if (auto outcome = transfers.poll()) {
            if (!outcome->result) {
                std::fprintf(stderr, "%s\n", outcome->result.error().message.c_str());
                return 1;
            }
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline int through_queue(const std::filesystem::path& source, const std::filesystem::path& into, bool is_move) {
    auto router = std::make_shared<ProviderRouter>();
    auto entry = LocalProvider::entry(local_location_id(source.parent_path()), source);
    auto destination = LocalProvider::location(into);
    if (!entry || !destination) {
        return 2;
    }
    return through_queue(router, *entry, *destination, is_move);
}

} // namespace file_manager::bench_peer
