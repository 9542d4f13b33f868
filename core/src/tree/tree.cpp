/*
 * Turns native path bytes into valid UTF-8 ids and edits sets of such ids by prefix. Ids are
 * compared as text with '/' between the parts, so forgetting or renaming a folder also reaches
 * what was expanded below it.
 */
#include <core/tree/tree.hpp>

#include <cstdint>

namespace core::tree {

namespace {

struct Sequence {
    std::size_t length; // bytes taken
    bool valid;
};

// The UTF-8 sequence at the start of text; an invalid one covers its maximal valid prefix, so each
// broken sequence becomes one replacement character.
Sequence next_sequence(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative.
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return {1, true};
    std::size_t need = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // be a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        // F0 needs at least 90 to avoid an overlong form, and F4 at most 8F to stay within
        // U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return {1, false};
    for (std::size_t i = 1; i <= need; ++i) {
        std::uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        // For E2 82 41 this returns length 2: the broken pair becomes one replacement and 41 is
        // read afresh.
        if (i >= text.size() || byte(i) < lo || byte(i) > hi)
            return {i, false};
    }
    return {need + 1, true};
}

bool is_below(const std::string& id, const std::string& parent) {
    return id.size() > parent.size() && id.compare(0, parent.size(), parent) == 0 && id[parent.size()] == '/';
}

} // namespace

std::string path_to_id(const std::filesystem::path& path) {
    std::string_view bytes = path.native();
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        auto [n, valid] = next_sequence(bytes);
        if (valid)
            out.append(bytes.substr(0, n));
        else
            out += "\xEF\xBF\xBD";
        // The length is at least 1 even for a bad byte, so the loop ends.
        bytes.remove_prefix(n);
    }
    return out;
}

void forget_ids(ExpandedSet& expanded, const std::string& id) {
    std::erase_if(expanded, [&](const std::string& e) { return e == id || is_below(e, id); });
}

void remap_ids(ExpandedSet& expanded, const std::string& from, const std::string& to) {
    ExpandedSet remapped;
    for (const std::string& e : expanded) {
        if (e == from)
            remapped.insert(to);
        else if (is_below(e, from))
            remapped.insert(to + e.substr(from.size()));
        else
            remapped.insert(e);
    }
    expanded = std::move(remapped);
}

} // namespace core::tree
