#pragma once

// What a tree view shows: rows named by ids, the expanded set, and the sources that produce them.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace core::tree {

// One visible row. The id names the row across rebuilds (a path for file-system sources).
struct Row {
    std::string id;
    std::string label;
    std::size_t depth = 0;
    bool folder = false;
    bool expanded = false;

    bool operator==(const Row&) const = default;
};

using ExpandedSet = std::set<std::string>;

// Knows the content behind a tree view.
template <typename Activation> class TreeSource {
  public:
    virtual ~TreeSource() = default;
    // The visible rows in display order; a folder whose id is expanded is followed by its children.
    virtual std::vector<Row> rows(const ExpandedSet& expanded) = 0;
    // What activating a row that is not a folder produces.
    virtual std::optional<Activation> activate(const std::string& id) = 0;
};

// Adapts a source of one activation type to another.
template <typename Outer, typename Inner> class MapSource final : public TreeSource<Outer> {
  public:
    MapSource(std::unique_ptr<TreeSource<Inner>> inner, std::function<Outer(Inner)> convert)
        : inner_(std::move(inner)), convert_(std::move(convert)) {}

    std::vector<Row> rows(const ExpandedSet& expanded) override { return inner_->rows(expanded); }
    std::optional<Outer> activate(const std::string& id) override {
        if (auto value = inner_->activate(id))
            return convert_(std::move(*value));
        return std::nullopt;
    }

  private:
    std::unique_ptr<TreeSource<Inner>> inner_;
    std::function<Outer(Inner)> convert_;
};

// A path as a row id: bytes that are not UTF-8 become U+FFFD.
std::string path_to_id(const std::filesystem::path& path);

// Removes an id and every id below it ("id/…") from the set.
void forget_ids(ExpandedSet& expanded, const std::string& id);
// Renames an id and every id below it.
void remap_ids(ExpandedSet& expanded, const std::string& from, const std::string& to);

} // namespace core::tree
