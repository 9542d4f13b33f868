#include <editor/fs_agent/byte_allocator.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>
#include <sys/sysinfo.h>

namespace editor::fs_agent::byte_allocator {

namespace {
constexpr std::size_t huge_page = std::size_t{1} << 21;
// Released ranges kept for the next buffer that fits one, at most this many. Up to 32 MB are kept
// whatever the system has free: enough for the reads of large source files to reuse their buffers.
// More, up to one largest file's buffer, is kept only while the system has eight times that free,
// since a lazily freed range still counts as the process's memory until the system takes it.
constexpr std::size_t kept_ranges = 4;
constexpr std::size_t kept_bytes_always = std::size_t{32} << 20;
constexpr std::size_t kept_bytes_most = std::size_t{272} << 20;
constexpr std::size_t free_share = 8;

std::size_t mapped_size(std::size_t size) {
    return (size + huge_page - 1) / huge_page * huge_page;
}

// How much released memory may be kept now.
std::size_t kept_bytes_allowed() {
    struct sysinfo facts {};
    if (::sysinfo(&facts) != 0) {
        return kept_bytes_always;
    }
    const auto free_bytes = static_cast<std::uint64_t>(facts.freeram) * facts.mem_unit;
    return std::clamp<std::size_t>(static_cast<std::size_t>(free_bytes / free_share), kept_bytes_always,
                                   kept_bytes_most);
}

struct KeptRange {
    void* data;
    std::size_t size;
};

// Ranges whose memory was handed back to the system with MADV_FREE but whose mapping is kept: the
// system takes the pages whenever it needs them, and until then the next buffer that fits reuses
// them without faulting fresh memory in (each fresh page is cleared first, and on virtual machines
// a fault can cost far more than the copy that fills the page).
std::atomic<bool> keeping{true};

class KeptRanges {
  public:
    static KeptRanges& instance() {
        static KeptRanges* kept = new KeptRanges; // never destroyed: buffers may outlive static objects
        return *kept;
    }

    // The smallest kept range that holds `size` bytes, cut to that size.
    void* take(std::size_t size) {
        KeptRange found{nullptr, 0};
        {
            std::lock_guard lock(mutex_);
            std::size_t best = count_;
            for (std::size_t i = 0; i < count_; ++i) {
                if (ranges_[i].size >= size && (best == count_ || ranges_[i].size < ranges_[best].size)) {
                    best = i;
                }
            }
            if (best == count_) {
                return nullptr;
            }
            found = ranges_[best];
            for (std::size_t i = best + 1; i < count_; ++i) {
                ranges_[i - 1] = ranges_[i];
            }
            --count_;
            bytes_ -= found.size;
        }
        if (found.size > size) {
            ::munmap(static_cast<char*>(found.data) + size, found.size - size);
        }
        return found.data;
    }

    void keep(void* data, std::size_t size) {
        if (!keeping.load(std::memory_order_relaxed) || size > kept_bytes_most) {
            ::munmap(data, size);
            return;
        }
        const std::size_t allowed = size > kept_bytes_always ? kept_bytes_allowed() : kept_bytes_always;
        if (size > allowed || ::madvise(data, size, MADV_FREE) != 0) {
            ::munmap(data, size);
            return;
        }
        KeptRange dropped[kept_ranges] = {};
        std::size_t dropped_count = 0;
        {
            std::lock_guard lock(mutex_);
            // The oldest go first: ranges are kept in the order they were released.
            std::size_t oldest = 0;
            while (oldest < count_ && (count_ - oldest == kept_ranges || bytes_ + size > allowed)) {
                dropped[dropped_count++] = ranges_[oldest];
                bytes_ -= ranges_[oldest].size;
                ++oldest;
            }
            for (std::size_t i = oldest; i < count_; ++i) {
                ranges_[i - oldest] = ranges_[i];
            }
            count_ -= oldest;
            ranges_[count_++] = {data, size};
            bytes_ += size;
        }
        for (std::size_t i = 0; i < dropped_count; ++i) {
            ::munmap(dropped[i].data, dropped[i].size);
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
    // Huge pages for the huge pages the bytes fill; the last, part-filled one in small pages, so that a buffer
    // holds no more than a small page past its bytes (a 10 MB file left half a megabyte of a huge page unused).
    const std::size_t filled = size / huge_page * huge_page;
    if (filled > 0) {
        (void)::madvise(aligned, filled, MADV_HUGEPAGE);
    }
    return aligned;
}

void keep_released_ranges(bool keep) {
    keeping.store(keep, std::memory_order_relaxed);
}

void unmap_large(void* data, std::size_t size) {
    KeptRanges::instance().keep(data, mapped_size(size));
}

} // namespace editor::fs_agent::byte_allocator
