#include <editor/fs_agent/byte_allocator.hpp>

#include "released_ranges.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>

namespace editor::fs_agent::byte_allocator {

namespace {
constexpr std::size_t huge_page = std::size_t{1} << 21;
// Released ranges kept for the next buffer of the same size, at most this many and this much: enough
// for the reads of large source files to reuse their buffers. A lazily freed range still counts as
// the process's memory until the system takes it, so a larger read's buffer goes back at once.
constexpr std::size_t kept_ranges = 2;
constexpr std::size_t kept_bytes = std::size_t{32} << 20;

std::size_t mapped_size(std::size_t size) {
    return (size + huge_page - 1) / huge_page * huge_page;
}

struct KeptRange {
    void* data;
    std::size_t size;
};

// Ranges whose memory was handed back to the system with MADV_FREE but whose mapping is kept: the
// system takes the pages whenever it needs them, and until then the next buffer of that size reuses
// them without faulting fresh memory in (on virtual machines a fault can cost far more than the
// copy that fills the page).
std::atomic<bool> keeping{true};

class KeptRanges {
  public:
    static KeptRanges& instance() {
        static KeptRanges* kept = new KeptRanges; // never destroyed: buffers may outlive static objects
        return *kept;
    }

    void* take(std::size_t size) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < count_; ++i) {
            if (ranges_[i].size == size) {
                void* data = ranges_[i].data;
                ranges_[i] = ranges_[--count_];
                bytes_ -= size;
                return data;
            }
        }
        return nullptr;
    }

    void keep(void* data, std::size_t size) {
        if (!keeping.load(std::memory_order_relaxed) || size > kept_bytes || ::madvise(data, size, MADV_FREE) != 0) {
            ::munmap(data, size);
            return;
        }
        KeptRange dropped{nullptr, 0};
        {
            std::lock_guard lock(mutex_);
            if (count_ == kept_ranges || bytes_ + size > kept_bytes) {
                // The oldest goes: ranges are kept in the order they were released.
                dropped = ranges_[0];
                for (std::size_t i = 1; i < count_; ++i) {
                    ranges_[i - 1] = ranges_[i];
                }
                --count_;
                bytes_ -= dropped.size;
            }
            if (bytes_ + size <= kept_bytes) {
                ranges_[count_++] = {data, size};
                bytes_ += size;
                data = nullptr;
            }
        }
        if (dropped.data != nullptr) {
            ::munmap(dropped.data, dropped.size);
        }
        if (data != nullptr) {
            ::munmap(data, size);
        }
    }

  private:
    std::mutex mutex_;
    KeptRange ranges_[kept_ranges] = {};
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};
} // namespace

void* map_large(std::size_t size) {
    const std::size_t wanted = mapped_size(size);
    if (void* kept = KeptRanges::instance().take(wanted)) {
        return kept;
    }
    // Huge pages need an aligned range: map one huge page more and trim both ends.
    void* mapped = ::mmap(nullptr, wanted + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* start = static_cast<char*>(mapped);
    auto* aligned =
        reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + huge_page - 1) / huge_page * huge_page);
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

void keep_released_ranges(bool keep) {
    keeping.store(keep, std::memory_order_relaxed);
}

void unmap_large(void* data, std::size_t size) {
    KeptRanges::instance().keep(data, mapped_size(size));
}

} // namespace editor::fs_agent::byte_allocator
