#pragma once

// The allocator of the byte buffers that carry file contents between the helper and the editor.
// Resizing does not clear the bytes (every user overwrites them at once), and large buffers are
// mapped on their own with transparent huge pages, so that a 100 MB file costs a few dozen page
// faults instead of tens of thousands. A released large buffer's memory goes back to the system at
// once (MADV_FREE: the system reclaims its pages whenever it needs them), and its mapping stays for
// the next buffer that fits, which then reuses the pages the system has not taken instead of
// clearing fresh ones: up to 32 MB of such ranges always, up to one largest file's buffer while the
// system has eight times that free; anything more is unmapped.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace editor::fs_agent {

namespace byte_allocator {
inline constexpr std::size_t large_size = std::size_t{1} << 21;
void* map_large(std::size_t size);
void unmap_large(void* data, std::size_t size);
// Whether released large ranges are kept for the next buffer that fits (the default), or unmapped
// at once, as the read helper has it.
void keep_released_ranges(bool keep);
} // namespace byte_allocator

template <typename T> struct ByteAllocator {
    using value_type = T;

    ByteAllocator() noexcept = default;
    template <typename U> ByteAllocator(const ByteAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t size = count * sizeof(T);
        if (size >= byte_allocator::large_size) {
            return static_cast<T*>(byte_allocator::map_large(size));
        }
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* data, std::size_t count) noexcept {
        const std::size_t size = count * sizeof(T);
        if (size >= byte_allocator::large_size) {
            byte_allocator::unmap_large(data, size);
            return;
        }
        std::allocator<T>().deallocate(data, count);
    }

    // Value-initialisation is skipped: resize leaves new bytes as they are.
    template <typename U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <typename U, typename... Args> void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <typename U> bool operator==(const ByteAllocator<U>&) const noexcept { return true; }
};

} // namespace editor::fs_agent
