#include <editor/fs_agent/byte_allocator.hpp>

#include <cstdint>

#include <sys/mman.h>

namespace editor::fs_agent::byte_allocator {

namespace {
constexpr std::size_t huge_page = std::size_t{1} << 21;

std::size_t mapped_size(std::size_t size) { return (size + huge_page - 1) / huge_page * huge_page; }
} // namespace

void* map_large(std::size_t size) {
    // Huge pages need an aligned range: map one huge page more and trim both ends.
    const std::size_t wanted = mapped_size(size);
    void* mapped = ::mmap(nullptr, wanted + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* start = static_cast<char*>(mapped);
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + huge_page - 1) / huge_page * huge_page);
    if (aligned > start) {
        ::munmap(start, static_cast<std::size_t>(aligned - start));
    }
    const std::size_t tail = static_cast<std::size_t>(start + wanted + huge_page - (aligned + wanted));
    if (tail > 0) {
        ::munmap(aligned + wanted, tail);
    }
    (void)::madvise(aligned, wanted, MADV_HUGEPAGE);
    return aligned;
}

void unmap_large(void* data, std::size_t size) { ::munmap(data, mapped_size(size)); }

} // namespace editor::fs_agent::byte_allocator
