#pragma once

#include <studio/project/activation.hpp>

#include <ui/tree/tree.hpp>
#include <core/walk/fs_source.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The row sources of the studio's Explorer and outline trees.
namespace studio::project::tree {

// One folder source per explorer root, in order. A root that is not a folder on disk shows as one row
// marked unavailable.
class RootsSource final : public core::tree::TreeSource<std::filesystem::path> {
  public:
    explicit RootsSource(const std::vector<std::filesystem::path>& roots);

    std::vector<core::tree::Row> rows(const core::tree::ExpandedSet& expanded) override;
    std::optional<std::filesystem::path> activate(const std::string& id) override;

  private:
    std::vector<core::tree::FsSource> sources_;
};

// One outline item of the active document.
struct OutlineItem {
    std::string text;
    std::uint64_t line = 0;
    std::size_t depth = 0;
};

class OutlineSource final : public core::tree::TreeSource<Activation> {
  public:
    explicit OutlineSource(std::vector<OutlineItem> items) : items_(std::move(items)) {}

    std::vector<core::tree::Row> rows(const core::tree::ExpandedSet& expanded) override;
    // The row id read as a line number: digits with one optional leading "+".
    std::optional<Activation> activate(const std::string& id) override;

  private:
    std::vector<OutlineItem> items_;
};

using StudioTree = ui::tree::Tree<Activation>;

// The Explorer's source over the roots: a path activated becomes `OpenFile`.
std::unique_ptr<core::tree::TreeSource<Activation>> files_source(const std::vector<std::filesystem::path>& roots);

// A new Explorer tree; the project folder's row starts expanded.
StudioTree files_tree(const std::vector<std::filesystem::path>& roots);

StudioTree outline_tree(OutlineSource source);

} // namespace studio::project::tree
