#pragma once

// The open comparison, its revision and repository pickers, and the rows the views show. Plain values
// changed by the editor's update on the interface thread.

#include <editor/comparison/records.hpp>
#include <editor/comparison/scan_records.hpp>
#include <editor/comparison/messages.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace editor::compare {

using comparison::Baseline;
using comparison::CandidateFailure;
using comparison::Reference;
using comparison::ReferenceListing;
using comparison::RepoCandidate;
using comparison::Repository;
using comparison::scan::ChangedFile;
using comparison::scan::ChangeKind;
using comparison::scan::Side;
using comparison::scan::SnapshotNote;
using fs_agent::WirePath;

// The label of a change kind: "added", "deleted", …
std::string_view kind_label(ChangeKind kind);

// Why a side cannot be shown as text; nothing for text and for an absent side (empty text).
std::optional<std::string> refusal(const Side& side);

struct Row {
    std::string path;
    std::string display;
    std::string_view kind;
    bool unsaved_only = false;
    bool unreadable = false;
    friend bool operator==(const Row&, const Row&) = default;
};

class Session {
  public:
    explicit Session(Baseline baseline) : baseline_(std::move(baseline)) {}

    const Baseline& baseline() const { return baseline_; }
    const std::vector<ChangedFile>& files() const { return files_; }
    const std::vector<SnapshotNote>& notes() const { return notes_; }
    std::uint64_t generation() const { return generation_; }
    // The generation of the scan about to be requested.
    std::uint64_t next_generation() { return ++generation_; }

    void select_path(const WirePath& path);
    const ChangedFile* selected() const;
    const std::optional<WirePath>& selected_path() const { return selected_; }
    // Moves the selection by `delta` rows without wrapping; whether the selected row changed.
    bool step(std::int64_t delta);
    // Installs a scan answer when it answers the latest request against the same compared commit.
    bool apply_snapshot(comparison::response::Scan snapshot, std::uint64_t generation);
    // The revision now names another commit (a commit, a pull): the session compares against that one, keeping
    // its list and selection until the next scan answers.
    void rebase(Baseline baseline) {
        baseline_ = std::move(baseline);
        tabs_behind_ = true;
    }
    // Once after a rebase: the open diff tabs still show the earlier commit's side.
    bool take_tabs_behind() { return std::exchange(tabs_behind_, false); }
    std::string label() const;
    std::vector<Row> rows() const;

  private:
    std::optional<std::size_t> selected_index() const;

    Baseline baseline_;
    std::vector<ChangedFile> files_;
    std::vector<SnapshotNote> notes_;
    std::optional<WirePath> selected_;
    std::uint64_t generation_ = 0;
    bool tabs_behind_ = false;
};

class Picker {
  public:
    const std::string& filter() const { return filter_; }
    const std::optional<ReferenceListing>& listing() const { return listing_; }
    std::size_t highlighted() const { return highlighted_; }

    void install(ReferenceListing listing);
    // Local branches first, then remote-tracking ones, each in git's order; filtered by name.
    std::vector<const Reference*> matches() const;
    void step(std::int64_t delta);
    void typed(char32_t character);
    void backspace();
    void select(std::string_view refname);
    // The highlighted reference's full name, else the trimmed filter, else nothing.
    std::optional<std::string> chosen() const;

  private:
    std::string filter_;
    std::optional<ReferenceListing> listing_;
    std::size_t highlighted_ = 0;
};

struct RepoPicker {
    std::vector<Repository> repositories;
    std::vector<CandidateFailure> failures;
    std::size_t highlighted = 0;

    void step(std::int64_t delta);
    void select(const WirePath& root);
    const Repository* chosen() const;
};

// The candidate folders of "Compare Against…": the active document's folder, the host's candidates and the
// explorer's roots, each folder once (its first occurrence wins).
std::vector<RepoCandidate> compare_candidates(const std::optional<std::string>& active_folder,
                                              const std::vector<RepoCandidate>& host_candidates,
                                              const std::vector<std::string>& explorer_roots);

// The status text for a survey that found no repository.
std::string survey_refusal(const std::vector<CandidateFailure>& failures);

} // namespace editor::compare
