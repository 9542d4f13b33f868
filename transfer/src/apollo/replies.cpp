/*
 * Decodes the server's big-endian list payloads into volume names and directory entries,
 * converting Latin-1 names to UTF-8. Both lists are walked by the length each record announces,
 * with the position kept within the payload so that the subtractions cannot wrap. The announced
 * count is only an upper bound: a list cut short yields the records that were there.
 */
#include "apollo/replies.hpp"
#include "text/latin1.hpp"

namespace transfer::apollo::replies {

// The caller must make sure that four bytes exist from that position on.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

namespace {

std::string_view up_to_nul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

std::optional<std::vector<std::string>> volume_names(std::string_view payload) {
    std::vector<std::string> names;
    if (payload.size() < 4)
        return names;
    std::uint32_t remaining = be32(payload, 0);
    std::size_t at = 4;
    while (remaining > 0 && payload.size() - at >= 40) {
        const std::uint32_t length = be32(payload, at);
        // A record shorter than its fixed part cannot be read, and a length of 0 would never move on.
        if (length < 40)
            return std::nullopt;
        const std::size_t end = std::min<std::size_t>(payload.size(), at + length);
        // The name starts after the 40-byte fixed part and ends at its NUL or, without one, at the
        // record's end.
        names.push_back(text::latin1_to_utf8(up_to_nul(payload.substr(at + 40, end - (at + 40)))));
        if (length >= payload.size() - at)
            break;
        at += length;
        --remaining;
    }
    return names;
}

std::vector<DirEntry> drawer_entries(std::string_view payload) {
    std::vector<DirEntry> entries;
    if (payload.size() < 16)
        return entries;
    // The count includes the drawer's own record, which is skipped, so 3 means at most two
    // entries.
    const std::uint32_t count = be32(payload, 0);
    if (count == 0)
        return entries;
    const std::uint32_t own = be32(payload, 4);
    if (own <= 11)
        return entries;
    if (own > payload.size() - 4)
        return entries;
    std::size_t at = 4 + own;
    for (std::uint32_t i = 1; i < count; ++i) {
        if (payload.size() - at < 12)
            break;
        const std::uint32_t length = be32(payload, at);
        const std::uint32_t type = be32(payload, at + 4);
        const std::uint32_t size = be32(payload, at + 8);
        const bool whole = length >= 12 && length <= payload.size() - at;
        const std::size_t end = whole ? at + length : payload.size();
        const auto name = up_to_nul(payload.substr(at + 12, end - (at + 12)));
        entries.push_back(DirEntry{text::latin1_to_utf8(name), std::string(name), size, type >= 1 && type <= 4});
        // A cut-off record still gives an entry with the part of its name that arrived; then the
        // walk stops, as the next start is unknown.
        if (length < 12 || !whole)
            break;
        at += length;
    }
    return entries;
}

} // namespace transfer::apollo::replies
