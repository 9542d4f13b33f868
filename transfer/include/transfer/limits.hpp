#pragma once

#include <chrono>

namespace transfer {

// Time limits of one exchange with a machine: connecting, writing and reading.
struct Limits {
    std::chrono::milliseconds connect{3000};
    std::chrono::milliseconds write{10000};
    std::chrono::milliseconds read{10000};

    // Per-read limits alone let a peer that trickles a byte every few seconds hold an exchange for hours, so a
    // whole exchange also ends when all three limits together have passed.
    std::chrono::milliseconds overall() const { return connect + write + read; }

    bool operator==(const Limits&) const = default;
};

} // namespace transfer
