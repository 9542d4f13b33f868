/*
 * Sorts a listing by keys computed once per entry, then moves the entries into the resulting
 * order.
 */
#include "listing_order.hpp"

#include <core/utf8.hpp>

#include <algorithm>

namespace file_manager {

void sort_folders_first_by_lower_name(std::vector<Entry>& entries) {
    const auto key = [](const Entry& e) {
        std::u32string folded = core::utf8::decode(e.name);
        for (char32_t& c : folded) {
            // Upper-case letters here lie 32 below their lower-case forms, so U+00C4 becomes
            // U+00E4. U+00D7 is the multiplication sign and has no case.
            if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
                c += 32;
            }
        }
        return core::utf8::encode(folded);
    };
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        keys.emplace_back(key(entries[i]), i);
    }
    // Only keys and indices move here; entries must keep their places, because the comparison
    // looks up each kind by index.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const bool da = entries[a.second].kind == EntryKind::Directory;
        const bool db = entries[b.second].kind == EntryKind::Directory;
        return da != db ? da : a.first < b.first;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [unused, index] : keys) {
        sorted.push_back(std::move(entries[index]));
    }
    entries = std::move(sorted);
}

} // namespace file_manager
