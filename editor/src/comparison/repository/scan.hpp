#pragma once

// The working-tree scan: which paths differ from the compared commit's tree, with the editor's unsaved
// buffers standing in for their files, and what each side holds.

#include "plumbing.hpp"

#include <editor/comparison/messages.hpp>

#include <map>

namespace editor::comparison::scan {

struct BaselineEntry {
    std::string mode;
    std::string object;
};

// Orders relative paths component by component, each compared as bytes: "a/b" before "a.txt".
struct ComponentLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct Candidate {
    std::optional<std::size_t> live;
    std::optional<BaselineEntry> baseline;
    std::optional<std::string> current_mode;
    std::optional<char> status;
    bool untracked = false;
    bool absent = false;
};

using Candidates = std::map<std::string, Candidate, ComponentLess>;

struct RenameHint {
    std::string source;
    std::string destination;
    std::optional<std::uint16_t> score;
};

// A side with content while rows are built; no text means binary, no bytes means an editor buffer.
struct Loaded {
    std::optional<std::string> text;
    std::optional<std::string> bytes;
    std::uint64_t size = 0;
    bool executable = false;
};

struct Row {
    ChangedFile file;
    std::string key;
    std::optional<std::string> rename_content;
    bool dropped = false;
};

using Snapshot = response::Scan;

plumbing::Result<Snapshot> scan(const Baseline& baseline, const std::vector<LiveBuffer>& buffers);

// Whether every component of a relative path is a plain name (no root, ".", ".." or empty path).
bool plain_relative(std::string_view path);
// Binary when it holds a NUL or at least 1 % control bytes; else decoded text.
Loaded classify(std::string bytes, bool executable);
// Parses "diff --raw -z" output into candidates, hints and notes; `operation` names the failures.
plumbing::Result<void> read_tree_diff(std::string_view output, Candidates& candidates, std::vector<RenameHint>& hints,
                                      std::vector<SnapshotNote>& notes);
std::optional<std::size_t> position(const std::vector<Row>& rows, const std::string& path, ChangeKind kind);
void merge_rename(std::vector<Row>& rows, std::size_t source, std::size_t destination,
                  std::optional<std::uint16_t> score);
void apply_hints(std::vector<Row>& rows, const std::vector<RenameHint>& hints);
plumbing::Result<void> pair_untracked_renames(std::vector<Row>& rows, std::vector<SnapshotNote>& notes);

// One record of git's raw diff output.
struct RawRecord {
    std::string old_mode;
    std::string new_mode;
    std::string old_object;
    std::string new_object;
    char letter = 0;
    std::optional<std::uint16_t> score;
    std::string path;
    std::optional<std::string> destination;
};
plumbing::Result<std::vector<RawRecord>> parse_raw(std::string_view output, std::string_view operation);

} // namespace editor::comparison::scan
