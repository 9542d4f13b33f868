#pragma once

// The records that cross the read helper's pipes: requests, replies and everything inside them.

#include <editor/fs_agent/body_codec.hpp>
#include <editor/fs_agent/io_error.hpp>

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::fs_agent {

// A path as the operating system's raw bytes (not necessarily UTF-8).
struct WirePath {
    std::string path;
    bool operator==(const WirePath&) const = default;
};

// One file name as raw bytes.
struct WireName {
    std::string name;
    bool operator==(const WireName&) const = default;
};

// Names a read's scope; the helper only compares scopes for equality.
struct FsScope {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    auto operator<=>(const FsScope&) const = default;
};

struct FsScopeHash {
    std::size_t operator()(const FsScope& scope) const noexcept {
        return std::hash<std::uint64_t>{}(scope.first * 0x9e3779b97f4a7c15ULL ^ scope.second);
    }
};

enum class OpKind : std::uint8_t { List, Read, Metadata, Canonicalize, RepoRoot, Compare };
inline constexpr std::uint32_t op_kind_count = 6;

// An encoded comparison payload (request, response or error). The comparison module owns its
// fields; the protocol carries it as the last value of its body.
struct ComparePayload {
    Bytes bytes;
    bool operator==(const ComparePayload&) const = default;
};

namespace read_op {
struct List {
    WirePath path;
    bool operator==(const List&) const = default;
};
struct Read {
    WirePath path;
    bool operator==(const Read&) const = default;
};
struct Metadata {
    WirePath path;
    bool operator==(const Metadata&) const = default;
};
struct Canonicalize {
    WirePath path;
    bool operator==(const Canonicalize&) const = default;
};
struct RepoRoot {
    WirePath path;
    bool operator==(const RepoRoot&) const = default;
};
struct Compare {
    ComparePayload request;
    bool operator==(const Compare&) const = default;
};
} // namespace read_op

// What the helper is asked to do; the alternative's index is its wire index.
using ReadOp = std::variant<read_op::List, read_op::Read, read_op::Metadata, read_op::Canonicalize, read_op::RepoRoot,
                            read_op::Compare>;

OpKind kind_of(const ReadOp& op);
// The operation's path; nothing for Compare.
const WirePath* path_of(const ReadOp& op);

struct TimeFact {
    std::int64_t secs = 0;
    std::uint32_t nanos = 0;
    bool operator==(const TimeFact&) const = default;

    static TimeFact from_unix_time(std::int64_t seconds, std::int64_t nanoseconds);
    // The instant, or nothing when it lies outside what a system clock time point can hold.
    std::optional<std::chrono::system_clock::time_point> as_system_time() const;
};

enum class LinkTarget : std::uint8_t { File, Folder, Other, Missing };

struct EntryKind {
    enum class Tag : std::uint8_t { File, Folder, Link, Other };
    Tag tag = Tag::Other;
    LinkTarget target = LinkTarget::Missing; // only for Link
    bool operator==(const EntryKind& other) const {
        return tag == other.tag && (tag != Tag::Link || target == other.target);
    }

    static EntryKind file() { return {Tag::File}; }
    static EntryKind folder() { return {Tag::Folder}; }
    static EntryKind other() { return {Tag::Other}; }
    static EntryKind link(LinkTarget target) { return {Tag::Link, target}; }
};

struct FileFacts {
    EntryKind kind;
    std::uint64_t size = 0;
    std::optional<TimeFact> modified;
    bool readonly = false;
    bool operator==(const FileFacts&) const = default;
};

struct DirEntryFact {
    WireName name;
    WirePath path;
    EntryKind kind;
    bool operator==(const DirEntryFact&) const = default;
};

struct EntryFailure {
    std::optional<WireName> name;
    std::optional<WirePath> path;
    IoKind kind = IoKind::Other;
    std::optional<std::int32_t> os_code;
    std::string message;
    bool operator==(const EntryFailure&) const = default;
};

struct Listing {
    std::vector<DirEntryFact> entries;
    std::vector<EntryFailure> failures;
    bool operator==(const Listing&) const = default;
};

struct FileRead {
    WirePath path;
    FileFacts facts;
    Bytes bytes;
    bool operator==(const FileRead&) const = default;
};

struct FsError {
    OpKind op = OpKind::List;
    std::optional<WirePath> path;
    IoKind kind = IoKind::Other;
    std::optional<std::int32_t> os_code;
    std::string message;
    bool operator==(const FsError&) const = default;

    static FsError io(OpKind op, const WirePath* path, const IoError& error);
    static FsError io(OpKind op, const std::optional<WirePath>& path, const IoError& error);
};

namespace read_value {
struct Metadata {
    FileFacts facts;
    std::optional<FileFacts> target;
    bool operator==(const Metadata&) const = default;
};
struct Canonical {
    WirePath path;
    bool operator==(const Canonical&) const = default;
};
struct RepoRoot {
    std::optional<WirePath> root;
    bool operator==(const RepoRoot&) const = default;
};
struct Compare {
    ComparePayload response;
    bool operator==(const Compare&) const = default;
};
} // namespace read_value

using ReadValue = std::variant<Listing, FileRead, read_value::Metadata, read_value::Canonical, read_value::RepoRoot,
                               read_value::Compare>;

namespace read_error {
struct Compare {
    ComparePayload error;
    bool operator==(const Compare&) const = default;
};
} // namespace read_error

using ReadError = std::variant<FsError, read_error::Compare>;
using ReadResult = std::expected<ReadValue, ReadError>;

struct Request {
    std::uint64_t id = 0;
    std::uint64_t epoch = 0;
    FsScope scope;
    ReadOp op;
    bool operator==(const Request&) const = default;
};

struct Reply {
    std::uint64_t id = 0;
    std::uint64_t epoch = 0;
    FsScope scope;
    OpKind op = OpKind::List;
    std::optional<WirePath> path; // absent for Compare
    ReadResult result;
    bool operator==(const Reply&) const = default;
};

namespace protocol {
// One finished read as the reader client hands it over: the fields of a reply.
using Completion = Reply;
} // namespace protocol

// The body encoding of the records above.
void encode(BodyWriter& out, const Request& request);
void encode(BodyWriter& out, const Reply& reply);
void decode(BodyReader& in, Request& request);
void decode(BodyReader& in, Reply& reply);

} // namespace editor::fs_agent
