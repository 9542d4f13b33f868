/*
 * The input and output of one scan as plain values. LiveBuffer records go out in the request with
 * the text of open documents; the answer brings back ChangedFile entries, LiveDocument records
 * that identify documents without their text, and notes. Each ChangedFile pairs an old and a new
 * Side, a variant that tells a missing file, content, other kinds of entry and a refusal apart,
 * and Content nests a second variant for text or binary.
 */
#pragma once

// The records a working-tree scan carries between the editor and the read helper.

#include <editor/comparison/commit_id.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::comparison::scan {

using fs_agent::WirePath;

// A side is never larger than this many bytes.
inline constexpr std::uint64_t comparison_limit = 0x800000;

enum class ChangeKind : std::uint8_t {
    Added = 0,
    Deleted = 1,
    Modified = 2,
    Renamed = 3,
    ModeChanged = 4,
    EncodingOnly = 5,
    TypeChanged = 6,
    Unreadable = 7,
};

enum class SpecialKind : std::uint8_t { Fifo = 0, Socket = 1, Device = 2, Unknown = 3 };

// The factories below fill the members by position, so reordering kind, size, limit and message
// would put values in the wrong place.
struct SideRefusal {
    enum class Kind : std::uint8_t { TooLarge = 0, Io = 1, Git = 2, Other = 3 };
    Kind kind = Kind::Other;
    std::uint64_t size = 0;  // TooLarge
    std::uint64_t limit = 0; // TooLarge
    std::string message;     // the others

    // Stores the limit beside the size so that the refusal explains itself: 9000000 bytes gives
    // size 9000000 and limit 8388608 (0x800000, 8 MiB). The size is not tested here; the caller
    // has decided that it is too large.
    static SideRefusal too_large(std::uint64_t size) { return {Kind::TooLarge, size, comparison_limit, {}}; }
    static SideRefusal io(std::string message) { return {Kind::Io, 0, 0, std::move(message)}; }
    static SideRefusal git(std::string message) { return {Kind::Git, 0, 0, std::move(message)}; }
    static SideRefusal other(std::string message) { return {Kind::Other, 0, 0, std::move(message)}; }
    std::string display() const;
    friend bool operator==(const SideRefusal&, const SideRefusal&) = default;
};

namespace body {
struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};
// Keeps the length but not the bytes, so two different binaries of equal length compare equal.
// Equal sides therefore do not prove equal files.
struct Binary {
    std::uint64_t size = 0;
    friend bool operator==(const Binary&, const Binary&) = default;
};
} // namespace body
using Body = std::variant<body::Text, body::Binary>;

namespace side {
struct Absent {
    friend bool operator==(const Absent&, const Absent&) = default;
};
// A default one holds an empty Text, the first alternative of Body. That is an existing empty
// file, and it is unequal to Absent.
struct Content {
    bool executable = false;
    Body body;
    friend bool operator==(const Content&, const Content&) = default;
};
struct Symlink {
    WirePath target;
    friend bool operator==(const Symlink&, const Symlink&) = default;
};
struct Submodule {
    CommitId commit;
    friend bool operator==(const Submodule&, const Submodule&) = default;
};
struct Directory {
    friend bool operator==(const Directory&, const Directory&) = default;
};
struct Special {
    SpecialKind kind = SpecialKind::Unknown;
    friend bool operator==(const Special&, const Special&) = default;
};
struct Refused {
    SideRefusal refusal;
    friend bool operator==(const Refused&, const Refused&) = default;
};
} // namespace side
using Side = std::variant<side::Absent, side::Content, side::Symlink, side::Submodule, side::Directory, side::Special,
                          side::Refused>;

enum class CurrentSource : std::uint8_t { Absent = 0, Disk = 1, Buffer = 2 };

struct LiveBuffer {
    WirePath path;
    std::uint64_t document = 0;
    std::uint64_t revision = 0;
    std::string text;
    friend bool operator==(const LiveBuffer&, const LiveBuffer&) = default;
};

struct LiveDocument {
    WirePath path;
    std::uint64_t document = 0;
    std::uint64_t revision = 0;
    friend bool operator==(const LiveDocument&, const LiveDocument&) = default;
};

struct SnapshotNote {
    std::optional<WirePath> path; // present for a note about one path
    std::string message;
    static SnapshotNote general(std::string message) { return {std::nullopt, std::move(message)}; }
    static SnapshotNote for_path(WirePath path, std::string message) { return {std::move(path), std::move(message)}; }
    friend bool operator==(const SnapshotNote&, const SnapshotNote&) = default;
};

// Nothing here ties kind to the two sides: a default entry says Modified while both sides are
// Absent, so the code that fills one has to set them together.
struct ChangedFile {
    WirePath path;
    WirePath absolute;
    std::optional<WirePath> previous;
    ChangeKind kind = ChangeKind::Modified;
    Side old_side = side::Absent{};
    Side new_side = side::Absent{};
    CurrentSource current_source = CurrentSource::Absent;
    bool unsaved_only = false;
    std::optional<LiveDocument> live;
    // Optional, so a score of 0 can be told from no score.
    std::optional<std::uint16_t> score;
    // Compares the text of both sides as well, so its cost can grow with the size of the files.
    friend bool operator==(const ChangedFile&, const ChangedFile&) = default;
};

} // namespace editor::comparison::scan
