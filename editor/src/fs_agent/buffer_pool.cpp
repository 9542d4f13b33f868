/*
 * Lends out the roomiest kept buffer and takes large ones back emptied; one mutex guards the list,
 * which stays sorted by capacity.
 */
#include "buffer_pool.hpp"

#include <algorithm>

namespace editor::fs_agent {

Bytes BufferPool::take() {
    std::lock_guard lock(mutex_);
    if (kept_.empty()) {
        return {};
    }
    Bytes buffer = std::move(kept_.back());
    kept_.pop_back();
    return buffer;
}

void BufferPool::give_back(Bytes buffer) {
    if (buffer.capacity() < byte_allocator::large_size) {
        return;
    }
    buffer.clear();
    std::lock_guard lock(mutex_);
    // Counts the incoming buffer too, so the limit holds after it is added.
    std::size_t kept = buffer.capacity();
    for (const auto& other : kept_) {
        kept += other.capacity();
    }
    if (kept_.size() < max_buffers && kept <= max_kept_bytes) {
        kept_.push_back(std::move(buffer));
        // Largest last, since take() pops from the back.
        std::sort(kept_.begin(), kept_.end(), [](const Bytes& a, const Bytes& b) { return a.capacity() < b.capacity(); });
    }
}

BufferPool& read_buffers() {
    static BufferPool* pool = new BufferPool;
    return *pool;
}

} // namespace editor::fs_agent
