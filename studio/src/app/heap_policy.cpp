#include <studio/app/heap_policy.hpp>

#include <malloc.h>

namespace studio::app {

// A build's diagnostics, a search's results or a listing are made and dropped in bursts of a few megabytes.
// By default glibc gives freed memory back to the system as soon as the top of its heap passes a few hundred
// kilobytes, so the next burst faults every page in again; on a virtual machine that costs more than the work
// (10,000 acme warnings: 33 ms read, 3 ms of it parsing). The studio keeps up to 16 MiB of freed memory for
// reuse; blocks of 16 MiB or more still come straight from the system and go straight back.
void retain_freed_heap() {
    constexpr int bound = 16 << 20;
    ::mallopt(M_MMAP_THRESHOLD, bound);
    ::mallopt(M_TRIM_THRESHOLD, bound);
}

} // namespace studio::app
