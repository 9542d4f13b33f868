/*
 * Finds renames among deleted and added rows by letting git compare copies of their contents. The
 * candidates are taken out of the rows, checked against two limits and written under `old` and
 * `new` in a private scratch folder, where `git diff --no-index` looks for similar files. Each
 * rename it reports is traced back through the path maps to two rows, which `merge_rename` joins.
 * Passing a limit or failing to write the copies only adds a note and leaves the rows unpaired,
 * while a failed git run is returned as an error.
 */
#include "scan.hpp"

#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/scratch.hpp>

#include <core/io_error.hpp>
#include <core/temp_folder.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::comparison::scan {
namespace {

// Applies to each side separately and matches the `-l400` given to git below; change both
// together, or git may skip rename detection for lists accepted here.
constexpr std::size_t path_limit = 400;
// 32 MiB for both sides together.
constexpr std::uint64_t content_limit = 0x2000000;
constexpr int folder_attempts = 9;

std::atomic<std::uint64_t> next_folder{0};

// `row` is the position in the caller's list, the way back from a path git reports to the row it
// came from.
struct Item {
    std::string path;
    std::string content;
    std::size_t row = 0;
};

// The pass's private folder, removed with everything in it however the pass ends.
class RenameScratch {
  public:
    explicit RenameScratch(std::string path) : path_(std::move(path)) {}
    // A copy would remove the folder when it is destroyed, while the first object still uses it.
    RenameScratch(const RenameScratch&) = delete;
    RenameScratch& operator=(const RenameScratch&) = delete;
    ~RenameScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Writes one copy, making its folders; only the owner may read any of it.
bool write_copy(const std::string& base, const std::string& relative, const std::string& content) {
    // For "a/b/c.txt" the loop makes a, then a/b, and the file is opened after it. EEXIST is
    // expected, as files share parent folders; if the existing name is a file, the next step fails
    // and this copy is left out.
    std::string path = base;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos) {
            break;
        }
        path = base + "/" + relative.substr(0, slash);
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        start = slash + 1;
    }
    path = base + "/" + relative;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    const bool written = fs_agent::write_all(fd, bytes).has_value();
    // Closing comes first so that the descriptor is released even after a failed write; an error
    // on close also counts as a failed copy.
    return ::close(fd) == 0 && written;
}

// With side "old", "old/src/a.c" gives "src/a.c"; "older/x" and a bare "old/" give none.
std::optional<std::string> strip_side(std::string_view path, std::string_view side) {
    if (path.size() <= side.size() + 1 || path.substr(0, side.size()) != side || path[side.size()] != '/') {
        return std::nullopt;
    }
    return std::string(path.substr(side.size() + 1));
}

} // namespace

plumbing::Result<void> pair_untracked_renames(std::vector<Row>& rows, std::vector<SnapshotNote>& notes) {
    std::vector<Item> olds;
    std::vector<Item> news;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        if (row.dropped || !row.rename_content) {
            continue;
        }
        bool deleted = row.file.kind == ChangeKind::Deleted;
        if (!deleted && row.file.kind != ChangeKind::Added) {
            continue;
        }
        // The content is moved out and the row's field cleared, so the row no longer holds it even
        // if the pass gives up below.
        Item item{row.key, std::move(*row.rename_content), i};
        row.rename_content.reset();
        (deleted ? olds : news).push_back(std::move(item));
    }
    if (olds.empty() || news.empty()) {
        return {};
    }
    if (olds.size() > path_limit || news.size() > path_limit) {
        notes.push_back(SnapshotNote::general(fmt::format("{} deletions and {} additions is past the {}-path limit",
                                                          olds.size(), news.size(), path_limit)));
        return {};
    }
    std::uint64_t total = 0;
    for (const auto* list : {&olds, &news}) {
        for (const Item& item : *list) {
            total += item.content.size();
        }
    }
    if (total > content_limit) {
        notes.push_back(SnapshotNote::general(
            fmt::format("{} bytes of candidates is past the {}-byte limit", total, content_limit)));
        return {};
    }

    const std::string base = fs_agent::scratch::dir().value_or(core::temp::system_folder().native());
    // 0700: the copies are the user's file contents and the base may be a shared temporary folder.
    auto made = core::temp::make_private_folder(base, "compare-", next_folder, folder_attempts);
    if (!made) {
        notes.push_back(SnapshotNote::general(
            fmt::format("no scratch directory was available: {}", core::os_error_text(made.error().code))));
        return {};
    }
    // Has to live until git has finished; every return from here on, early ones included, removes
    // the folder.
    const RenameScratch scratch(made->native());
    std::map<std::string, std::size_t> old_rows;
    std::map<std::string, std::size_t> new_rows;
    const std::string old_dir = scratch.path() + "/old";
    const std::string new_dir = scratch.path() + "/new";
    ::mkdir(old_dir.c_str(), 0700);
    ::mkdir(new_dir.c_str(), 0700);
    // Only paths whose copy was written enter the maps, so one failed copy costs that file its
    // pairing and not the whole pass.
    for (const Item& item : olds) {
        if (write_copy(old_dir, item.path, item.content)) {
            old_rows[item.path] = item.row;
        }
    }
    for (const Item& item : news) {
        if (write_copy(new_dir, item.path, item.content)) {
            new_rows[item.path] = item.row;
        }
    }
    if (old_rows.empty() || new_rows.empty()) {
        notes.push_back(SnapshotNote::general("the candidate files could not be written for comparison"));
        return {};
    }

    // Running inside the scratch folder keeps the arguments relative, so git reports "old/..." and
    // "new/..." as `strip_side` expects.
    core::process::Command cmd = plumbing::command(scratch.path());
    for (const char* arg : {"diff", "--no-index", "-M", "-l400", "--raw", "-z", "--no-abbrev", "--no-textconv",
                            "--no-color", "--", "old", "new"}) {
        cmd.args.emplace_back(arg);
    }
    auto finished = TAMLORE_TRY(plumbing::run_command(std::move(cmd), "diff"));
    // Held back until the output has been accepted and parsed, so that a failed run returns its
    // error without adding this note.
    std::vector<SnapshotNote> local;
    if (finished.stderr_text.find("rename detection was skipped") != std::string::npos) {
        local.push_back(SnapshotNote::general(finished.message()));
    }
    // With `--no-index` git exits with 1 when the folders differ, the normal case here.
    auto output = TAMLORE_TRY(std::move(finished).allow({1}));
    auto records = TAMLORE_TRY(parse_raw(output, "diff --no-index"));
    notes.insert(notes.end(), local.begin(), local.end());
    for (const RawRecord& record : records) {
        if (record.letter != 'R' || !record.destination) {
            continue;
        }
        auto from = strip_side(record.path, "old");
        auto to = strip_side(*record.destination, "new");
        if (!from || !to) {
            continue;
        }
        auto old_row = old_rows.find(*from);
        auto new_row = new_rows.find(*to);
        if (old_row == old_rows.end() || new_row == new_rows.end()) {
            continue;
        }
        // The maps hold positions, so `merge_rename` must not shift the rows while this loop runs.
        // Kind and `dropped` are tested again because an earlier merge may have changed either
        // row.
        Row& a = rows[old_row->second];
        Row& b = rows[new_row->second];
        if (a.file.kind == ChangeKind::Deleted && !a.dropped && b.file.kind == ChangeKind::Added && !b.dropped) {
            merge_rename(rows, old_row->second, new_row->second, record.score);
        }
    }
    return {};
}

} // namespace editor::comparison::scan
