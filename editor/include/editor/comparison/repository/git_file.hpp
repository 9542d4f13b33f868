#pragma once

// One file's committed or staged version, and writing a new staged version, through the git command line.
// Every run is bounded in time and ends its process group; names travel as raw bytes.

#include <expected>
#include <string>

namespace editor::compare::git {

struct GitDiffError {
    enum class Kind : std::uint8_t { NoPath, NotInRepository, GitMissing, NoVersion, GitFailed };
    Kind kind = Kind::GitFailed;
    bool index = false;
    std::string text;

    std::string message() const;
    friend bool operator==(const GitDiffError&, const GitDiffError&) = default;
};

// The file's bytes at HEAD, or in the index's stage-0 entry when `index` is set.
std::expected<std::string, GitDiffError> file_bytes(const std::string& path, bool index);
// The same, decoded leniently as UTF-8.
std::expected<std::string, GitDiffError> file_content(const std::string& path, bool index);
// Makes `content` the file's index entry under the entry's own mode. Refuses a path with unresolved
// merge stages, where writing stage 0 would resolve the conflict.
std::expected<void, GitDiffError> write_index(const std::string& path, const std::string& content);

} // namespace editor::compare::git
