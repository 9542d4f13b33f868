#pragma once

#include <editor/fs_agent/fs_client.hpp>

#include "support/processes.hpp"

#include <chrono>
#include <cstddef>
#include <iterator>
#include <vector>

namespace editor::testing {

// Polls the client until `count` completions have arrived or the wait limit passes.
inline std::vector<fs_agent::protocol::Completion> collect(fs_agent::FsClient& client, std::size_t count,
                                                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::vector<fs_agent::protocol::Completion> all;
    eventually(
        [&] {
            auto more = client.poll();
            all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
            return all.size() >= count;
        },
        limit);
    return all;
}

// Waits on the client (which reads the helper's answers on this thread meanwhile) until `count`
// completions have arrived or a wait finds nothing within its limit.
inline std::vector<fs_agent::protocol::Completion> collect_waiting(fs_agent::FsClient& client, std::size_t count) {
    std::vector<fs_agent::protocol::Completion> all;
    while (all.size() < count && client.wait(std::chrono::seconds(20))) {
        auto more = client.poll();
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

} // namespace editor::testing
