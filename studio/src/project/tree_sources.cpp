/*
 * Supplies the rows of the file tree and the outline tree, and turns an activated row into an
 * action. The file tree joins one source per root folder, in the given order, and maps a chosen
 * path to `OpenFile`. The outline builds its rows from stored items and maps a chosen one to
 * `GoToLine`. The row id is the only link between drawing and activation, so both sides must agree
 * on its form.
 */
#include <studio/project/folders.hpp>
#include <studio/project/tree_sources.hpp>

#include <charconv>
#include <limits>

namespace studio::project::tree {
namespace fs = std::filesystem;
using core::tree::ExpandedSet;
using core::tree::Row;

namespace {

// A failed query counts as "not a folder", so a root that cannot be reached is shown as
// unavailable instead of raising an error.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

} // namespace

RootsSource::RootsSource(const std::vector<fs::path>& roots) {
    for (const fs::path& root : roots)
        sources_.emplace_back(root);
}

std::vector<Row> RootsSource::rows(const ExpandedSet& expanded) {
    std::vector<Row> rows;
    for (core::tree::FsSource& source : sources_) {
        // The test runs anew on each call, so a root that vanishes or comes back shows up the next
        // time rows are built.
        if (is_folder(source.root())) {
            std::vector<Row> own = source.rows(expanded);
            rows.insert(rows.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
            continue;
        }
        Row missing;
        // The id is made from the path just as `files_tree` makes the one it expands, so a missing
        // root is still known by its path.
        missing.id = core::tree::path_to_id(source.root());
        missing.label = folders::folder_name(source.root()) + " (unavailable)";
        rows.push_back(std::move(missing));
    }
    return rows;
}

std::optional<fs::path> RootsSource::activate(const std::string& id) {
    for (core::tree::FsSource& source : sources_) {
        // Roots that are not folders are passed over, so their "(unavailable)" row opens nothing.
        // Among the rest, the first source that yields a path wins.
        if (!is_folder(source.root()))
            continue;
        if (auto path = source.activate(id))
            return path;
    }
    return std::nullopt;
}

std::vector<Row> OutlineSource::rows(const ExpandedSet&) {
    std::vector<Row> rows;
    rows.reserve(items_.size());
    for (const OutlineItem& item : items_) {
        Row row;
        // The id is the line number in decimal, so `activate` can read the target from it without
        // searching the items.
        row.id = std::to_string(item.line);
        row.label = item.text;
        row.depth = item.depth;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<Activation> OutlineSource::activate(const std::string& id) {
    std::string_view digits = id;
    // `std::from_chars` accepts no leading plus, so one is removed by hand: "+12" gives 12, and a
    // lone "+" ends up empty and is refused.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t line = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
    // All of the text must be digits: "12x" stops before the end and is refused, as is a number
    // too large for 64 bits.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return GoToLine{line};
}

// The wrapper lets the file tree and the outline share one activation type, although `RootsSource`
// itself yields plain paths.
std::unique_ptr<core::tree::TreeSource<Activation>> files_source(const std::vector<fs::path>& roots) {
    return std::make_unique<core::tree::MapSource<Activation, fs::path>>(
        std::make_unique<RootsSource>(roots), [](fs::path path) -> Activation { return OpenFile{std::move(path)}; });
}

StudioTree files_tree(const std::vector<fs::path>& roots) {
    StudioTree tree(files_source(roots));
    // Only the first root starts expanded; the check is needed because `front()` on an empty list
    // is undefined.
    if (!roots.empty())
        tree.expand_id(core::tree::path_to_id(roots.front()));
    return tree;
}

StudioTree outline_tree(OutlineSource source) {
    return StudioTree(std::make_unique<OutlineSource>(std::move(source)));
}

} // namespace studio::project::tree
