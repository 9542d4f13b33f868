#include "transfer/ultimate/device.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace transfer::ultimate {

std::string ApiVersion::text() const {
    return fmt::format("{}.{}", major, minor);
}

std::string DeviceError::message() const {
    switch (kind) {
    case Kind::Http:
        return http.message();
    case Kind::PasswordRejected:
        return "the device rejected the network password — check it in Settings ▸ Machine";
    case Kind::NotTheApi:
        return fmt::format("reached the host, but it is not answering the Ultimate API (HTTP {}) — check that "
                           "\"Web Remote Control Service\" is enabled on the machine",
                           status);
    case Kind::Refused:
        if (errors.empty())
            return fmt::format("the device refused the request (HTTP {})", status);
        return fmt::format("{}", fmt::join(errors, "; "));
    case Kind::Unexpected:
        return "unexpected answer from the device: " + reason;
    case Kind::BadPrg:
        return "not a loadable PRG: " + reason;
    }
    return {};
}

// Assembled from autostart.asm in the tests' data; the test checks these bytes against acme's output.
const std::array<std::uint8_t, 83> autostart_program = {
    0x01, 0x08,                                                       // load address $0801
    0x0B, 0x08, 0x0A, 0x00, 0x9E, 0x32, 0x30, 0x36, 0x31, 0x00,       // 10 SYS 2061
    0x00, 0x00,                                                       // end of BASIC
    0xA2, 0x36, 0xBD, 0x1B, 0x08, 0x9D, 0x3C, 0x03, 0xCA, 0x10, 0xF7, // copy the loader to $033C
    0x4C, 0x3C, 0x03,                                                 // jmp $033C
    0xA9, 0x01, 0xA2, 0x08, 0xA0, 0x01, 0x20, 0xBA, 0xFF,             // SETLFS 1,8,1
    0xA9, 0x01, 0xA2, 0x6E, 0xA0, 0x03, 0x20, 0xBD, 0xFF,             // SETNAM "*"
    0xA9, 0x00, 0x20, 0xD5, 0xFF,                                     // LOAD
    0xB0, 0x16,                                                       // bcs: no RUN after a failed load
    0x86, 0x2D, 0x84, 0x2E,                                           // end of the BASIC program
    0x20, 0x33, 0xA5,                                                 // relink
    0xA2, 0x03, 0xBD, 0x6F, 0x03, 0x9D, 0x77, 0x02, 0xCA, 0x10, 0xF7, // "RUN\r" into the keyboard buffer
    0xA9, 0x04, 0x85, 0xC6,                                           // four keys waiting
    0x4C, 0x74, 0xA4,                                                 // BASIC's READY loop
    0x2A,                                                             // "*"
    0x52, 0x55, 0x4E, 0x0D,                                           // RUN and RETURN
};

std::string_view autostart_bytes() {
    return {reinterpret_cast<const char*>(autostart_program.data()), autostart_program.size()};
}

} // namespace transfer::ultimate
