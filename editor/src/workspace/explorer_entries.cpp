#include <editor/workspace/explorer_entry.hpp>

#include <core/path_components.hpp>
#include <core/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>

namespace editor::workspace {

namespace {

// Full Unicode lower-casing in the root locale, so the order does not follow the user's language.
std::string lowered(const std::string& text) {
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out = text;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// The path's last name as its bytes; read from the text where the path ends in a name, which is what a
// listing's entries do, without making a path object per entry.
std::string raw_name(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (!text.empty() && text.back() != '/')
        return text.substr(text.rfind('/') + 1);
    auto parts = core::path_components(path);
    return parts.empty() ? std::string() : parts.back();
}

} // namespace

std::string display_name(const std::filesystem::path& path) {
    const auto parts = core::path_components(path);
    if (parts.empty() || parts.back() == "/" || parts.back() == "..")
        return core::utf8::to_lossy(path.native());
    return core::utf8::to_lossy(parts.back());
}

Entry Entry::from_fact(const fs_agent::DirEntryFact& fact, ListingRules rules) {
    using Tag = fs_agent::EntryKind::Tag;
    const bool folder =
        fact.kind.tag == Tag::Folder || (rules.links_to_folders_are_folders && fact.kind.tag == Tag::Link &&
                                         fact.kind.target == fs_agent::LinkTarget::Folder);
    return Entry{fact.path.path, core::utf8::to_lossy(fact.name.name), folder};
}

void sort_entries(std::vector<Entry>& entries, ListingRules rules) {
    struct Keys {
        std::string lowered;
        std::string raw;
    };
    std::vector<Keys> keys;
    keys.reserve(entries.size());
    for (const Entry& entry : entries)
        keys.push_back({lowered(entry.name), raw_name(entry.path)});
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares its bytes as unsigned values, a prefix first.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        if (entries[a].is_folder != entries[b].is_folder)
            return entries[a].is_folder;
        if (keys[a].lowered != keys[b].lowered)
            return keys[a].lowered < keys[b].lowered;
        return rules.ties_by_raw_name && keys[a].raw < keys[b].raw;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

} // namespace editor::workspace
