/*
 * Describes a failed comparison as a value: each kind of failure is a struct holding the facts
 * needed to explain it, and CompareError holds exactly one of them. The text is produced only when
 * display or debug is called, so callers can branch on the kind and its members instead of parsing
 * a message. Equality compares those members.
 */
#pragma once

// Every failure of a comparison request. The display form is a sentence other refusals quote; the debug
// form is what the editor's status line shows for a failed request.

#include <editor/comparison/commit_id.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::comparison {

using fs_agent::WirePath;

namespace compare_error {
struct GitUnavailable {
    std::string message;
    friend bool operator==(const GitUnavailable&, const GitUnavailable&) = default;
};
// An empty status means there is no exit code to report, which differs from a status of 0.
struct GitFailed {
    std::string operation;
    std::optional<std::int32_t> status;
    std::string message;
    friend bool operator==(const GitFailed&, const GitFailed&) = default;
};
struct GitOutputUnreadable {
    std::string operation;
    std::string detail;
    friend bool operator==(const GitOutputUnreadable&, const GitOutputUnreadable&) = default;
};
// The path is kept as raw bytes in a string, so it need not be valid text.
struct PathNotRepresentable {
    std::string operation;
    std::string bytes;
    friend bool operator==(const PathNotRepresentable&, const PathNotRepresentable&) = default;
};
struct NotARepository {
    WirePath path;
    friend bool operator==(const NotARepository&, const NotARepository&) = default;
};
struct BareRepository {
    WirePath path;
    friend bool operator==(const BareRepository&, const BareRepository&) = default;
};
// The reference was refused with a stated reason, unlike ReferenceUnknown, which carries the name
// alone.
struct ReferenceRejected {
    std::string reference;
    std::string reason;
    friend bool operator==(const ReferenceRejected&, const ReferenceRejected&) = default;
};
struct ReferenceUnknown {
    std::string reference;
    friend bool operator==(const ReferenceUnknown&, const ReferenceUnknown&) = default;
};
struct ReferenceAmbiguous {
    std::string reference;
    std::vector<std::string> matches;
    friend bool operator==(const ReferenceAmbiguous&, const ReferenceAmbiguous&) = default;
};
// The name does resolve in git, but to another kind of object, such as a tree or a blob.
struct ReferenceNotACommit {
    std::string reference;
    std::string object_type;
    friend bool operator==(const ReferenceNotACommit&, const ReferenceNotACommit&) = default;
};
// An unborn HEAD points at a branch that has no commit yet, as in a freshly initialised
// repository.
struct HeadUnborn {
    WirePath path;
    friend bool operator==(const HeadUnborn&, const HeadUnborn&) = default;
};
struct NoMergeBase {
    CommitId selected;
    CommitId head;
    friend bool operator==(const NoMergeBase&, const NoMergeBase&) = default;
};
// Git can find several equally good common ancestors after criss-cross merges. Equality compares
// the bases in order, so the same commits listed differently make unequal errors.
struct MultipleMergeBases {
    CommitId selected;
    CommitId head;
    std::vector<CommitId> bases;
    friend bool operator==(const MultipleMergeBases&, const MultipleMergeBases&) = default;
};
struct BaselineCommitGone {
    CommitId commit;
    friend bool operator==(const BaselineCommitGone&, const BaselineCommitGone&) = default;
};
// Last alternative, at index 14. A new failure appended after it takes 15 and leaves the others
// alone; one inserted earlier would shift every later wire index.
struct Io {
    std::string operation;
    std::optional<WirePath> path;
    std::string message;
    friend bool operator==(const Io&, const Io&) = default;
};
} // namespace compare_error

// The alternative's index is its wire index.
using CompareError =
    std::variant<compare_error::GitUnavailable, compare_error::GitFailed, compare_error::GitOutputUnreadable,
                 compare_error::PathNotRepresentable, compare_error::NotARepository, compare_error::BareRepository,
                 compare_error::ReferenceRejected, compare_error::ReferenceUnknown, compare_error::ReferenceAmbiguous,
                 compare_error::ReferenceNotACommit, compare_error::HeadUnborn, compare_error::NoMergeBase,
                 compare_error::MultipleMergeBases, compare_error::BaselineCommitGone, compare_error::Io>;

// A single alternative converts to the variant at the call, so it can be passed directly.
std::string display(const CompareError& error);
std::string debug(const CompareError& error);

} // namespace editor::comparison
