/*
 * Makes UTF-8 ids from paths and updates a set of expanded ids when an entry goes or moves, along
 * with the ids below it.
 */
#include <core/tree/source.hpp>

#include <core/utf8.hpp>

namespace core::tree {

namespace {

// The slash test keeps siblings apart: "/a/bc" starts with "/a/b" but is not below it.
bool is_below(const std::string& id, const std::string& parent) {
    return id.size() > parent.size() && id.compare(0, parent.size(), parent) == 0 && id[parent.size()] == '/';
}

} // namespace

std::string path_to_id(const std::filesystem::path& path) {
    return core::utf8::to_lossy(path.native());
}

void forget_ids(ExpandedSet& expanded, const std::string& id) {
    std::erase_if(expanded, [&](const std::string& e) { return e == id || is_below(e, id); });
}

void remap_ids(ExpandedSet& expanded, const std::string& from, const std::string& to) {
    // With "/a" moved to "/x", "/a/b" becomes "/x/b".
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
