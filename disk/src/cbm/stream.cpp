/*
 * Collects a whole source in memory by reading up to 4096 bytes at a time until a read returns
 * zero.
 */
#include <disk/cbm/stream.hpp>

#include <core/try.hpp>

namespace disk::cbm {

Result<std::vector<std::uint8_t>> ByteSource::read_all() {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    while (true) {
        const auto got = TAMLORE_TRY(read(buffer));
        if (got == 0)
            return out;
        out.insert(out.end(), buffer, buffer + got);
    }
}

} // namespace disk::cbm
