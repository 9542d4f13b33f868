/*
 * Keeps the state of a comparison in memory: the changed files with the selected one, and the
 * lists from which a reference or a repository is picked. Picker::install takes a listing, typing
 * and stepping narrow it and move the highlight, and chosen() gives the revision to compare with.
 * Scan results enter a Session through apply_snapshot, which drops outdated ones and keeps the
 * selection near its old place; rows() and label() turn the state into text. Paths are matched by
 * their components throughout, and positions are clamped to their list.
 */
#include <editor/comparison/flow/session.hpp>

#include <core/path_components.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>

namespace editor::compare {
namespace {

namespace side = comparison::scan::side;
namespace body = comparison::scan::body;

std::string shown(const WirePath& path) {
    return core::utf8::to_lossy(path.path);
}

// Compares components rather than bytes, so two spellings that split into the same parts count as
// one path.
bool same_components(const std::string& a, const std::string& b) {
    return core::path_components(a) == core::path_components(b);
}

// Orders by whole components, which differs from byte order: "a/b" comes before "a-b/c" because
// "a" sorts before "a-b", although the byte '-' is smaller than '/'.
bool path_before(const std::string& a, const std::string& b) {
    return core::path_components(a) < core::path_components(b);
}

// ICU does the lowering, so letters outside ASCII match as well; bytes that are not valid UTF-8
// turn into U+FFFD.
std::string lowered(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower()
        .toUTF8String(out);
    return out;
}

std::string trimmed_text(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// Moves an index and keeps it within the list: with 4 entries, 2 plus 5 gives 3, and 1 minus 3
// gives 0. The sum is signed so that a step below zero does not wrap. An empty list gives 0, which
// is not a valid index, so callers still have to check.
std::size_t clamped(std::size_t current, std::int64_t delta, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    auto target = static_cast<std::int64_t>(current) + delta;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(count) - 1));
}

} // namespace

std::string_view kind_label(ChangeKind kind) {
    // The order must follow the ChangeKind enumerators, since the value is the index. A value past
    // the end is shown as the last entry, "unreadable".
    constexpr std::string_view labels[] = {"added",        "deleted",       "modified",     "renamed",
                                           "mode changed", "encoding only", "type changed", "unreadable"};
    return labels[static_cast<std::size_t>(kind) < std::size(labels) ? static_cast<std::size_t>(kind) : 7];
}

// Says in words what stands in place of text on this side. Content that is not binary gives
// nullopt, as does any alternative not tested here.
std::optional<std::string> refusal(const Side& s) {
    if (auto* content = std::get_if<side::Content>(&s)) {
        if (auto* binary = std::get_if<body::Binary>(&content->body)) {
            return fmt::format("a binary file of {} bytes", binary->size);
        }
        return std::nullopt;
    }
    if (auto* link = std::get_if<side::Symlink>(&s)) {
        return "a symbolic link to " + shown(link->target);
    }
    if (auto* sub = std::get_if<side::Submodule>(&s)) {
        return "a submodule at " + sub->commit.short_form();
    }
    if (std::holds_alternative<side::Directory>(s)) {
        return "a directory";
    }
    if (auto* special = std::get_if<side::Special>(&s)) {
        constexpr std::string_view names[] = {"fifo", "socket", "device", "unknown"};
        return std::string(names[std::min<std::size_t>(static_cast<std::size_t>(special->kind), 3)]);
    }
    if (auto* refused = std::get_if<side::Refused>(&s)) {
        return refused->refusal.display();
    }
    return std::nullopt;
}

// The selection is stored as a path, not an index, so it survives a replaced file list; the index
// is searched for anew on each call.
std::optional<std::size_t> Session::selected_index() const {
    if (!selected_) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (same_components(files_[i].path.path, selected_->path)) {
            return i;
        }
    }
    return std::nullopt;
}

// A path that is not in the list leaves the selection as it was.
void Session::select_path(const WirePath& path) {
    for (const ChangedFile& file : files_) {
        if (same_components(file.path.path, path.path)) {
            selected_ = path;
            return;
        }
    }
}

// The pointer goes into `files_` and is no longer valid once apply_snapshot replaces the list.
const ChangedFile* Session::selected() const {
    auto index = selected_index();
    return index ? &files_[*index] : nullptr;
}

// Returns whether the index moved, so stepping past either end gives false. Without a selection it
// counts from index 0: a step of 1 selects the second file, and a step of 0 selects the first but
// still returns false.
bool Session::step(std::int64_t delta) {
    if (files_.empty()) {
        return false;
    }
    std::size_t current = selected_index().value_or(0);
    std::size_t next = clamped(current, delta, files_.size());
    selected_ = files_[next].path;
    return next != current;
}

bool Session::apply_snapshot(comparison::response::Scan snapshot, std::uint64_t generation) {
    // A scan started for an earlier generation or against another commit may answer late; taking
    // it would show files that do not belong to the current baseline.
    if (generation != generation_ || snapshot.baseline.compared != baseline_.compared) {
        return false;
    }
    files_ = std::move(snapshot.changed);
    notes_ = std::move(snapshot.notes);
    if (selected_) {
        if (selected_index()) {
            return true;
        }
        // The selected file has left the list, so the next one in path order takes its place, or
        // the last one if none follows. With a, b and d listed, a lost c moves to d, and so does a
        // lost e. The first hit is the nearest only if the list itself is in this order.
        auto after = std::find_if(files_.begin(), files_.end(), [this](const ChangedFile& file) {
            return path_before(selected_->path, file.path.path);
        });
        if (after != files_.end()) {
            selected_ = after->path;
        } else if (!files_.empty()) {
            selected_ = files_.back().path;
        } else {
            selected_.reset();
        }
    } else if (!files_.empty()) {
        selected_ = files_.front().path;
    }
    return true;
}

std::string Session::label() const {
    std::string name = baseline_.revision;
    if (name.starts_with("refs/") && name.find('/') != std::string::npos) {
        name = name.substr(name.rfind('/') + 1);
    }
    const auto& commit = baseline_.commit;
    // The two commits differ when the comparison runs from a merge base instead of the picked
    // commit; the label then names both. "refs/tags/v1" is shortened to "v1".
    if (baseline_.compared == commit) {
        return fmt::format("{} ({}) \u2194 now", name, commit.short_form());
    }
    return fmt::format("{} ({}) \u2194 now, since {}", name, commit.short_form(), baseline_.compared.short_form());
}

std::vector<Row> Session::rows() const {
    std::vector<Row> out;
    out.reserve(files_.size());
    for (const ChangedFile& file : files_) {
        Row row;
        // `path` keeps the exact bytes, so the row can still be matched to its file; the display
        // text is lossy where the path is not UTF-8.
        row.path = file.path.path;
        row.display =
            file.previous ? fmt::format("{} \u2192 {}", shown(*file.previous), shown(file.path)) : shown(file.path);
        row.kind = kind_label(file.kind);
        row.unsaved_only = file.unsaved_only;
        row.unreadable = file.kind == ChangeKind::Unreadable;
        out.push_back(std::move(row));
    }
    return out;
}

void Picker::install(ReferenceListing listing) {
    listing_ = std::move(listing);
    highlighted_ = 0;
    if (!listing_->suggested) {
        return;
    }
    // The highlight is an index into the filtered matches, not into the listing. A suggestion
    // hidden by the current filter is not found, and the highlight stays at 0.
    auto found = matches();
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i]->name == *listing_->suggested) {
            highlighted_ = i;
            return;
        }
    }
}

// Finds the filter text anywhere in the name, ignoring case and outer blanks. The pointers go into
// `listing_` and last until the next install.
std::vector<const Reference*> Picker::matches() const {
    std::vector<const Reference*> out;
    if (!listing_) {
        return out;
    }
    std::string query = lowered(trimmed_text(filter_));
    // The outer loop over kinds puts local references before remote ones and keeps the listing's
    // order within each kind.
    for (auto kind : {comparison::ReferenceKind::Local, comparison::ReferenceKind::Remote}) {
        for (const Reference& ref : listing_->references) {
            if (ref.kind == kind && (query.empty() || lowered(ref.name).find(query) != std::string::npos)) {
                out.push_back(&ref);
            }
        }
    }
    return out;
}

void Picker::step(std::int64_t delta) {
    highlighted_ = clamped(highlighted_, delta, matches().size());
}

void Picker::typed(char32_t character) {
    core::utf8::append(filter_, character);
    // A changed filter changes the matches, so the old index could point at another reference or
    // past the end.
    highlighted_ = 0;
}

void Picker::backspace() {
    if (!filter_.empty()) {
        std::size_t cut = filter_.size() - 1;
        // Steps back over UTF-8 continuation bytes to remove a whole character: for "é", bytes C3
        // A9, the cut moves from A9 to C3 and both go.
        while (cut > 0 && (static_cast<unsigned char>(filter_[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        filter_.resize(cut);
    }
    highlighted_ = 0;
}

void Picker::select(std::string_view refname) {
    auto found = matches();
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i]->refname == refname) {
            highlighted_ = i;
            return;
        }
    }
}

std::optional<std::string> Picker::chosen() const {
    auto found = matches();
    if (highlighted_ < found.size()) {
        return found[highlighted_]->refname;
    }
    // With no match to highlight, the typed text itself becomes the revision, so an expression
    // such as "HEAD~2" can be entered although no reference has that name.
    std::string typed_text = trimmed_text(filter_);
    if (!typed_text.empty()) {
        return typed_text;
    }
    return std::nullopt;
}

void RepoPicker::step(std::int64_t delta) {
    highlighted = clamped(highlighted, delta, repositories.size());
}

void RepoPicker::select(const WirePath& root) {
    for (std::size_t i = 0; i < repositories.size(); ++i) {
        if (same_components(repositories[i].root.path, root.path)) {
            highlighted = i;
            return;
        }
    }
}

const Repository* RepoPicker::chosen() const {
    return highlighted < repositories.size() ? &repositories[highlighted] : nullptr;
}

// The order sets the priority: active folder, host candidates, explorer roots. The first entry for
// a path wins together with its label, so an active folder that the host also lists stays without
// one.
std::vector<RepoCandidate> compare_candidates(const std::optional<std::string>& active_folder,
                                              const std::vector<RepoCandidate>& host_candidates,
                                              const std::vector<std::string>& explorer_roots) {
    std::vector<RepoCandidate> out;
    auto add = [&out](RepoCandidate candidate) {
        for (const RepoCandidate& known : out) {
            if (same_components(known.path.path, candidate.path.path)) {
                return;
            }
        }
        out.push_back(std::move(candidate));
    };
    if (active_folder) {
        add({WirePath{*active_folder}, std::nullopt});
    }
    for (const RepoCandidate& candidate : host_candidates) {
        add(candidate);
    }
    for (const std::string& root : explorer_roots) {
        auto parts = core::path_components(root);
        std::optional<std::string> label;
        // A root that ends in "/", "." or ".." has no folder name to show, so it gets no label.
        if (!parts.empty() && parts.back() != "/" && parts.back() != "." && parts.back() != "..") {
            label = core::utf8::to_lossy(parts.back());
        }
        add({WirePath{root}, label});
    }
    return out;
}

std::string survey_refusal(const std::vector<CandidateFailure>& failures) {
    if (failures.empty()) {
        return "No git repository here \u2014 open a file in one, or attach its folder";
    }
    // Only the first failure is reported, under its label or else its path.
    const CandidateFailure& first = failures.front();
    return fmt::format("{}: {}", first.label ? *first.label : shown(first.path), first.refusal.display());
}

} // namespace editor::compare
