/*
 * Renders an FtpError as one line of text for the user. The kind decides which fields are read:
 * name may hold an asset, a card entry or, for Listing and Tool, the finished message itself.
 */
#include "transfer/mega65ftp/card.hpp"

#include <fmt/format.h>

namespace transfer::mega65ftp {

std::string FtpError::message() const {
    switch (kind) {
    case Kind::NoAssets:
        return "no assets to send";
    case Kind::AssetNotFound:
        return "asset not found: " + name;
    case Kind::CannotSend:
        return fmt::format("cannot send {}: {}", name, reason);
    case Kind::Start:
        return fmt::format("cannot start {}: {}", name, reason);
    case Kind::NoVerdict:
        // The cast drops fractions of a second, so 1500 ms reads as 1s.
        return fmt::format("mega65_ftp gave no verdict within {}s and was stopped",
                           std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    case Kind::NoDirectory:
        return "the SD card has no directory " + name;
    case Kind::NotFound:
        return "the SD card has no " + name;
    case Kind::AlreadyExists:
        return name + " already exists on the SD card";
    case Kind::Incomplete:
        return fmt::format("{} stopped after {} of {} bytes — the copy is incomplete", name, on_disk, reported);
    case Kind::Listing:
    case Kind::Tool:
        return name;
    }
    // Reached only when kind holds a value outside the cases above.
    return {};
}

} // namespace transfer::mega65ftp
