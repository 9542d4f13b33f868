#include <disk/cbm/stream.hpp>

namespace disk::cbm {

Result<std::vector<std::uint8_t>> ByteSource::read_all() {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    while (true) {
        auto got = read(buffer);
        if (!got)
            return std::unexpected(got.error());
        if (*got == 0)
            return out;
        out.insert(out.end(), buffer, buffer + *got);
    }
}

} // namespace disk::cbm
