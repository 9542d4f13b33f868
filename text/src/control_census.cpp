#include "load_scan.hpp"

namespace text::detail {

ControlCensus control_census(std::string_view bytes) {
    // Counted in blocks without a branch per byte, so that the compiler can vectorise the loop.
    ControlCensus census;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    constexpr std::size_t block = 256;
    for (std::size_t at = 0; at < n; at += block) {
        const std::size_t end = at + block < n ? at + block : n;
        unsigned controls = 0;
        unsigned nul = 0;
        for (std::size_t i = at; i < end; ++i) {
            const unsigned char byte = p[i];
            const bool allowed = byte == '\t' || byte == '\n' || byte == '\r';
            controls += static_cast<unsigned>((byte < 0x20 && !allowed) || byte == 0x7f);
            nul |= static_cast<unsigned>(byte == 0);
        }
        census.controls += controls;
        census.nul = census.nul || nul != 0;
    }
    return census;
}

} // namespace text::detail
