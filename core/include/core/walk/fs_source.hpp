#pragma once

// One folder of the local disk as a tree: the folder itself as the top row and, below every expanded
// folder, its entries (folders first, then files, each by lower-cased name). Row ids are path texts.

#include <core/tree/source.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace core::tree {

// Appends the rows of `folder` at `depth`, descending right away into expanded folders. ".git" is never
// listed; other dot-names only when `hide_dot_names` is clear. Links are listed as files.
void walk_dir(const std::filesystem::path& folder, std::size_t depth, const ExpandedSet& expanded, bool hide_dot_names,
              std::vector<Row>& rows);

class FsSource final : public TreeSource<std::filesystem::path> {
  public:
    explicit FsSource(std::filesystem::path root, bool hide_dot_names = false)
        : root_(std::move(root)), hide_dot_names_(hide_dot_names) {}

    const std::filesystem::path& root() const { return root_; }

    std::vector<Row> rows(const ExpandedSet& expanded) override;
    // The path of an existing regular file under the root; folders and anything else give none.
    std::optional<std::filesystem::path> activate(const std::string& id) override;

  private:
    std::filesystem::path root_;
    bool hide_dot_names_;
};

} // namespace core::tree
