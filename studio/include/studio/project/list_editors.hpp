#pragma once

// The Target page's two list editors: include search paths and distribution contents. Each is a draft of
// rows; rows are named by identifiers that are never reused, so a picker answer that arrives after rows
// moved or went reaches the right row, or none.

#include <studio/project/manifest.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace studio::project {

// A native picker the editor asks the studio to open; its answer comes back as the list's picked action.
struct PickerRequest {
    enum class Kind { Folder, Files };
    Kind kind = Kind::Folder;
    std::string title;
    std::filesystem::path start;
    std::uint64_t row = 0; // the row a folder answer goes to (include paths only)
    friend bool operator==(const PickerRequest&, const PickerRequest&) = default;
};

// What an edit did: whether rows changed (the form then marks its project draft changed and clears its
// error text) and which picker to open.
struct EditOutcome {
    bool changed = false;
    std::optional<PickerRequest> picker;
};

// A picked path as stored: canonical when possible, relative to the project folder where they share a root.
std::string stored_pick(const std::filesystem::path& picked, const std::filesystem::path& project_folder);

namespace include_paths {

struct Entry {
    std::string text;
    std::uint64_t id = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
};

std::uint64_t next_id();

struct Draft {
    std::vector<Entry> rows;
    static Draft from(const std::vector<std::filesystem::path>& source_roots);
    // The paths exactly as typed, or the sentence naming the first blank row.
    std::expected<std::vector<std::filesystem::path>, ProjectError> paths() const;
};

struct Add {};
struct Edit {
    std::uint64_t id = 0;
    std::string text;
};
struct Remove {
    std::uint64_t id = 0;
};
struct Move {
    std::uint64_t id = 0;
    bool up = false;
};
struct Browse {
    std::uint64_t id = 0;
};
struct Picked {
    std::uint64_t id = 0;
    std::optional<std::filesystem::path> folder;
};
using Action = std::variant<Add, Edit, Remove, Move, Browse, Picked>;

// `draft` is none while the Settings dialog has no target form; `project_folder` none without a project.
EditOutcome update(Draft* draft, const std::optional<std::filesystem::path>& project_folder, const Action& action);

} // namespace include_paths

namespace distribution_inputs {

struct Entry {
    std::string source;
    std::string name;
    std::uint64_t id = 0;
    AssetKind kind = AssetKind::File;
    friend bool operator==(const Entry&, const Entry&) = default;
};

std::uint64_t next_id();

struct Draft {
    std::vector<Entry> rows;
    static Draft from(const std::vector<Asset>& assets);
    std::expected<std::vector<Asset>, ProjectError> assets() const;
};

struct AddFiles {};
struct FilesPicked {
    std::optional<std::vector<std::filesystem::path>> files;
};
struct AddFolder {};
struct FolderPicked {
    std::optional<std::filesystem::path> folder;
};
struct Rename {
    std::string text;
    std::uint64_t id = 0;
};
struct Remove {
    std::uint64_t id = 0;
};
struct Move {
    std::uint64_t id = 0;
    bool up = false;
};
using Action = std::variant<AddFiles, FilesPicked, AddFolder, FolderPicked, Rename, Remove, Move>;

EditOutcome update(Draft* draft, const std::optional<std::filesystem::path>& project_folder, const Action& action);

} // namespace distribution_inputs

} // namespace studio::project
