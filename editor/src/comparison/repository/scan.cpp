/*
 * Gathers every path that may differ into one map, then turns the map into rows. The git diff, the
 * untracked listing and the open buffers each add to the same Candidate, keyed by its path below
 * the root. For each key the old side comes from the baseline blob and the new side from a buffer
 * or the disk, and kind_of decides whether a row results. Renames are folded together last, as
 * they need finished rows. The map has to be complete before the baseline entries are looked up,
 * and unchanged once the blob stream is built from it.
 */
#include "scan.hpp"

#include "baseline.hpp"
#include "sides.hpp"

#include <editor/fs_agent/ops.hpp>

#include <core/path_components.hpp>
#include <core/try.hpp>

#include <algorithm>
#include <future>
#include <set>

namespace editor::comparison::scan {
namespace {

// Bounds the number of paths on one ls-tree command line: 300 wanted paths run as 128, 128 and 44.
constexpr std::size_t ls_tree_batch = 128;

// The path below `root` as "a/b", or nothing when it does not lie under it.
std::optional<std::string> relative_to(const std::string& root, const std::string& path) {
    auto base = core::path_components(root);
    auto full = core::path_components(path);
    // Comparing whole components keeps "/a/bc" from counting as lying below "/a/b".
    if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin())) {
        return std::nullopt;
    }
    // Stays empty when both paths are the same, which callers must tell apart from no value.
    std::string out;
    for (std::size_t i = base.size(); i < full.size(); ++i) {
        if (!out.empty()) {
            out += '/';
        }
        out += full[i];
    }
    return out;
}

// A root of "/" already ends in a slash, and a second one is not added.
std::string join_root(const std::string& root, const std::string& key) {
    return root.ends_with('/') ? root + key : root + "/" + key;
}

// Takes the result of the run, not its text, so that a failed listing surfaces here, after the
// diff has been judged.
plumbing::Result<void> list_untracked(plumbing::Result<std::string> out, Candidates& candidates,
                                      std::vector<SnapshotNote>& notes) {
    const std::string listing = TAMLORE_TRY(std::move(out));
    for (std::string_view path : plumbing::nul_fields(listing)) {
        // With -z each path ends in NUL, which can leave an empty piece after the last one.
        if (path.empty()) {
            continue;
        }
        if (!plain_relative(path)) {
            notes.push_back(
                SnapshotNote::for_path(WirePath{std::string(path)}, "git named a path outside the repository root"));
            continue;
        }
        Candidate& c = candidates[std::string(path)];
        c.untracked = true;
        // Without a status from the diff, an untracked path has no baseline, and marking it absent
        // spares the ls-tree lookup. A file removed from the index but left on disk is both
        // deleted in the diff and untracked, so its status keeps it from being marked.
        if (!c.status) {
            c.absent = true;
        }
    }
    return {};
}

// Serves candidates that neither the diff nor the untracked listing settled, such as a buffer over
// a file git sees as unchanged. A path that ls-tree does not print keeps no baseline, and old_side
// then reports it as absent.
plumbing::Result<void> fill_baseline_entries(const std::string& root, const CommitId& compared,
                                             Candidates& candidates) {
    std::vector<std::string> wanted;
    for (const auto& [key, c] : candidates) {
        if (!c.baseline && !c.absent) {
            wanted.push_back(key);
        }
    }
    for (std::size_t first = 0; first < wanted.size(); first += ls_tree_batch) {
        std::vector<std::string> args{"-z", compared.text, "--"};
        std::size_t last = std::min(wanted.size(), first + ls_tree_batch);
        args.insert(args.end(), wanted.begin() + static_cast<long>(first), wanted.begin() + static_cast<long>(last));
        auto out = TAMLORE_TRY(plumbing::run_ok(root, "ls-tree", std::move(args)));
        for (std::string_view record : plumbing::nul_fields(out)) {
            if (record.empty()) {
                continue;
            }
            // A record reads "mode type object", a tab, then the path. The first tab is the
            // border, because a path printed with -z may itself contain tabs.
            std::size_t tab = record.find('\t');
            if (tab == std::string_view::npos) {
                return std::unexpected(plumbing::unreadable("ls-tree", "record without a path"));
            }
            auto head = TAMLORE_TRY(plumbing::text_from_bytes(record.substr(0, tab), "ls-tree"));
            std::vector<std::string> fields;
            std::string_view rest = head;
            // Splits at each space, so "100644 blob" and an id give three fields, of which the
            // first and third are kept.
            for (std::size_t at = rest.find(' '); at != std::string_view::npos; at = rest.find(' ')) {
                fields.emplace_back(rest.substr(0, at));
                rest.remove_prefix(at + 1);
            }
            fields.emplace_back(rest);
            if (fields.size() < 3) {
                return std::unexpected(plumbing::unreadable("ls-tree", "unexpected entry " + plumbing::quoted(head)));
            }
            // Uses find, not the index operator, so that an answer cannot add a candidate.
            auto found = candidates.find(std::string(record.substr(tab + 1)));
            if (found != candidates.end()) {
                found->second.baseline = BaselineEntry{fields[0], fields[2]};
            }
        }
    }
    return {};
}

// Only an added or deleted file can be half of a rename, so the side that exists supplies the
// content. Raw bytes are preferred; a buffer has none and gives its text. Links and other sides
// without content give nothing.
std::optional<std::string> rename_content_of(ChangeKind kind, const Held& old_held, const Held& new_held) {
    const Held& source = kind == ChangeKind::Added ? new_held : old_held;
    if (kind != ChangeKind::Added && kind != ChangeKind::Deleted) {
        return std::nullopt;
    }
    auto* loaded = std::get_if<Loaded>(&source);
    if (!loaded) {
        return std::nullopt;
    }
    if (loaded->bytes) {
        return loaded->bytes;
    }
    return loaded->text;
}

} // namespace

// Skips dropped rows, so a row already merged away cannot be matched again.
std::optional<std::size_t> position(const std::vector<Row>& rows, const std::string& path, ChangeKind kind) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].dropped && rows[i].file.kind == kind &&
            core::path_components(rows[i].key) == core::path_components(path)) {
            return i;
        }
    }
    return std::nullopt;
}

// The destination row survives and takes over the old side and old path. The source is only marked
// as dropped, not erased, so indexes into `rows` stay valid.
void merge_rename(std::vector<Row>& rows, std::size_t source, std::size_t destination,
                  std::optional<std::uint16_t> score) {
    // Merging a row with itself would blank its path and drop it.
    if (source == destination) {
        return;
    }
    Row& from = rows[source];
    Row& to = rows[destination];
    to.file.old_side = std::exchange(from.file.old_side, side::Absent{});
    to.file.previous = std::exchange(from.file.path, WirePath{});
    to.file.kind = ChangeKind::Renamed;
    to.file.score = score;
    // Neither row may offer its content for another pairing after this.
    to.rename_content.reset();
    from.dropped = true;
    from.rename_content.reset();
}

void apply_hints(std::vector<Row>& rows, const std::vector<RenameHint>& hints) {
    for (const RenameHint& hint : hints) {
        auto a = position(rows, hint.source, ChangeKind::Deleted);
        auto b = position(rows, hint.destination, ChangeKind::Added);
        // Buffers can overrule git's pairing. If the deleted source is still open in a buffer, its
        // row is not Deleted, position finds nothing and the hint is skipped.
        if (a && b) {
            merge_rename(rows, *a, *b, hint.score);
        }
    }
}

plumbing::Result<Snapshot> scan(const Baseline& baseline, const std::vector<LiveBuffer>& buffers) {
    // The tasks below hold references to this and to `baseline`. A future from std::async waits in
    // its destructor, so an early return still joins them first.
    const std::string& root = baseline.root.path;
    // The three reads of the repository do not depend on each other, so they run side by side; their
    // answers are judged in the order given, so a failure reads as it would one after another.
    auto verified = std::async(std::launch::async, [&] { return baseline::verify(root, baseline.compared); });
    auto untracked = std::async(std::launch::async, [&] {
        return plumbing::run_ok(root, "ls-files", {"-z", "--others", "--exclude-standard"});
    });
    // Where the loose objects lie is only a shortcut: without an answer, git reads every blob.
    auto loose = std::async(std::launch::async, [&] { return plumbing::LooseObjects::locate(root); });
    // The object reader starts now, so that its git is ready by the time the first blob is wanted; a
    // failure to start it counts only once a blob is.
    auto opened = plumbing::Blobs::open(root);
    // With a single commit named, diff compares it with the working files, whether or not their
    // changes are staged.
    auto tree = plumbing::run_ok(
        root, "diff",
        {"--raw", "-z", "-M", "--no-abbrev", "--no-textconv", "--no-color", baseline.compared.text, "--"});
    TAMLORE_TRY_VOID(verified.get());
    Snapshot snapshot;
    snapshot.baseline = baseline;
    Candidates candidates;
    std::vector<RenameHint> hints;
    const std::string tree_listing = TAMLORE_TRY(std::move(tree));
    TAMLORE_TRY_VOID(read_tree_diff(tree_listing, candidates, hints, snapshot.notes));
    TAMLORE_TRY_VOID(list_untracked(untracked.get(), candidates, snapshot.notes));

    // Both vectors run parallel to `buffers`, and Candidate::live is an index into them.
    std::vector<std::optional<LiveDocument>> recorded(buffers.size());
    std::vector<bool> matched(buffers.size(), false);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const LiveBuffer& buffer = buffers[i];
        auto relative = relative_to(root, buffer.path.path);
        if (!relative) {
            // Tried second, for a buffer opened through another spelling of the root. The path as
            // given goes first so that a link inside the root keeps its own name instead of its
            // target's.
            auto canonical = fs_agent::ops::canonicalize(buffer.path.path);
            if (canonical) {
                relative = relative_to(root, *canonical);
            }
        }
        if (!relative || relative->empty()) {
            continue;
        }
        recorded[i] = LiveDocument{buffer.path, buffer.document, buffer.revision};
        if (!plain_relative(*relative)) {
            snapshot.notes.push_back(
                SnapshotNote::for_path(WirePath{*relative}, "the path escapes the repository root"));
            continue;
        }
        matched[i] = true;
        // If two buffers reach the same file by different spellings, the later one supplies the
        // text.
        candidates[*relative].live = i;
    }
    // Matched buffers are reported even when their text equals the baseline and no row results.
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        if (matched[i]) {
            snapshot.documents.push_back(*recorded[i]);
        }
    }

    std::optional<plumbing::Blobs> blobs;
    if (!candidates.empty()) {
        blobs.emplace(TAMLORE_TRY(std::move(opened)));
        if (auto found = loose.get()) {
            blobs->read_loose(std::move(*found));
        }
    }
    TAMLORE_TRY_VOID(fill_baseline_entries(root, baseline.compared, candidates));

    // The baseline blobs are read ahead, in key order, while the rows below take them and read the disk.
    std::optional<BlobStream> stream;
    if (blobs) {
        // These pointers reach into `candidates`, so the map must not change while the stream is
        // in use. The loop below must visit the keys in this order and apply the same needs_blob
        // test, or each later row would take another file's blob.
        std::vector<const BaselineEntry*> entries;
        for (const auto& [key, c] : candidates) {
            if (c.baseline && needs_blob(*c.baseline)) {
                entries.push_back(&*c.baseline);
            }
        }
        stream.emplace(*blobs, std::move(entries));
    }

    std::vector<Row> rows;
    std::set<std::size_t> handed_over;
    for (const auto& [key, c] : candidates) {
        const std::string absolute = join_root(root, key);
        std::optional<BlobOutcome> blob;
        if (stream && c.baseline && needs_blob(*c.baseline)) {
            // The outcomes end at their first failure, whose row ends the scan before any later one.
            blob = stream->next();
        }
        auto old_held = TAMLORE_TRY(old_side(c.baseline ? &*c.baseline : nullptr, blob ? &*blob : nullptr));
        // A buffer carries no mode, so the bit comes from the diff if it reports a regular file,
        // then from the baseline, and from the disk only when neither knows.
        bool executable = false;
        if (c.current_mode == "100644" || c.current_mode == "100755") {
            executable = c.current_mode == "100755";
        } else if (auto* loaded = std::get_if<Loaded>(&old_held)) {
            executable = loaded->executable;
        } else {
            executable = working_file_executable(absolute);
        }
        Held new_held;
        bool from_buffer = false;
        if (c.live && !handed_over.contains(*c.live)) {
            handed_over.insert(*c.live);
            const std::string& text = buffers[*c.live].text;
            // Applies the same limit as for disk files; a text of exactly the limit is still
            // accepted.
            if (text.size() > comparison_limit) {
                new_held = Side{side::Refused{SideRefusal::too_large(text.size())}};
            } else {
                // Without bytes kind_of can compare only the decoded text, so a buffer is not
                // reported as EncodingOnly.
                new_held = Loaded{text, std::nullopt, text.size(), executable};
            }
            from_buffer = true;
        } else {
            new_held = disk_side(absolute, executable);
        }
        auto kind = kind_of(old_held, new_held, c.status);
        // No kind means that the sides agree or are both absent, as for a buffer whose edits were
        // undone.
        if (!kind) {
            continue;
        }
        Row row;
        row.key = key;
        row.rename_content = rename_content_of(*kind, old_held, new_held);
        ChangedFile& file = row.file;
        file.path = WirePath{key};
        file.absolute = WirePath{absolute};
        file.kind = *kind;
        file.old_side = to_side(old_held);
        file.new_side = to_side(new_held);
        bool new_absent =
            std::holds_alternative<Side>(new_held) && std::holds_alternative<side::Absent>(std::get<Side>(new_held));
        file.current_source = from_buffer  ? CurrentSource::Buffer
                              : new_absent ? CurrentSource::Absent
                                           : CurrentSource::Disk;
        // Git reports no change and the file is not untracked, so the row exists only because of
        // the buffer's text.
        file.unsaved_only = !c.status && from_buffer && !c.untracked;
        if (c.live) {
            file.live = recorded[*c.live];
        }
        rows.push_back(std::move(row));
    }

    // Git's own pairs claim their rows before the remaining ones are paired.
    apply_hints(rows, hints);
    TAMLORE_TRY_VOID(pair_untracked_renames(rows, snapshot.notes));
    for (Row& row : rows) {
        // A dropped row has given its path and old side to the rename that absorbed it.
        if (!row.dropped) {
            snapshot.changed.push_back(std::move(row.file));
        }
    }
    std::stable_sort(snapshot.changed.begin(), snapshot.changed.end(), [](const ChangedFile& a, const ChangedFile& b) {
        return ComponentLess{}(a.path.path, b.path.path);
    });
    return snapshot;
}

} // namespace editor::comparison::scan
