#pragma once

// Large read buffers kept for the next Read inside the helper, so that reading the same big file
// again does not map and fault fresh memory each time.

#include <editor/fs_agent/body_codec.hpp>

#include <cstddef>
#include <mutex>
#include <vector>

namespace editor::fs_agent {

class BufferPool {
public:
    static constexpr std::size_t max_buffers = 2;
    static constexpr std::size_t max_kept_bytes = std::size_t{256} << 20;

    // An empty buffer, with room kept from an earlier read when there is one.
    Bytes take();
    // Keeps the buffer's room for a later read, within the limits.
    void give_back(Bytes buffer);

private:
    std::mutex mutex_;
    std::vector<Bytes> kept_;
};

BufferPool& read_buffers();

} // namespace editor::fs_agent
