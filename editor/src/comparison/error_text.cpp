/*
 * Turns comparison errors into text in two forms: `display` builds a message to read, and `debug`
 * builds a record with a type name and its fields, such as `HeadUnborn { path: ... }`. Both visit
 * the `CompareError` variant through a chain of compile-time branches, and the final `else` takes
 * the alternative that `debug` calls `Io`. The helpers at the top build the lists, optionals and
 * records that `debug` nests in one another. Commit id parsing, the lookup of a head's commit and
 * the messages of two refusal types are here as well.
 */
#include <editor/comparison/compare_error.hpp>
#include <editor/comparison/records.hpp>
#include <editor/comparison/scan_records.hpp>

#include <core/debug_text.hpp>
#include <core/quoting.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cctype>

namespace editor::comparison {
namespace {

// Meant for messages only: the conversion can lose bytes, so the result must not be used as a path
// again. `debug_path` keeps such bytes visible.
std::string lossy(const WirePath& path) {
    return core::utf8::to_lossy(path.path);
}

// The separator goes before each value except the first, so an empty list gives an empty string
// and a single value stands alone. `each` must return something that can be appended to a string.
template <typename T, typename F> std::string joined(const std::vector<T>& values, std::string_view with, F&& each) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += with;
        }
        out += each(values[i]);
    }
    return out;
}

// A path in double quotes like a text, with each byte that is not UTF-8 written as \xNN.
std::string debug_path(const WirePath& path) {
    return core::quoting::quoted(path.path, core::quoting::debug_path);
}

// A named function with this exact shape can be passed as `each` to `debug_list`, as is done for
// `matches`.
std::string debug_text(const std::string& text) {
    return core::debug_quoted(text);
}

// A status of 128 becomes `Some(128)`, and a missing one becomes `None`.
template <typename T, typename F> std::string debug_optional(const std::optional<T>& value, F&& each) {
    return value ? "Some(" + each(*value) + ")" : "None";
}

template <typename T, typename F> std::string debug_list(const std::vector<T>& values, F&& each) {
    return "[" + joined(values, ", ", each) + "]";
}

// Wraps the member function so that a list of commits can be printed with `debug_list`.
std::string debug_commit(const CommitId& id) {
    return id.debug();
}

// Going through `unsigned char` keeps the numbers between 0 and 255. Where `char` is signed, byte
// 0xFF would otherwise print as -1; here the bytes 0x61 0xFF give `[97, 255]`.
std::string debug_bytes(const std::string& bytes) {
    return debug_list(std::vector<unsigned char>(bytes.begin(), bytes.end()),
                      [](unsigned char b) { return std::to_string(b); });
}

// Fields `a` = 1 and `b` = 2 under the name `X` give `X { a: 1, b: 2 }`. Values are written as
// they come, so callers quote text before passing it in.
std::string record(std::string_view name, std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    std::string out(name);
    out += " { ";
    bool first = true;
    for (const auto& [field, value] : fields) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += fmt::format("{}: {}", field, value);
    }
    return out + " }";
}

} // namespace

// Accepts a full id only: 40 hex digits (SHA-1) or 64 (SHA-256). Surrounding whitespace is dropped
// first, so a line of git output can be passed with its newline, while an abbreviated id of 7
// digits gives nullopt. Letter case is kept as given. The casts to `unsigned char` matter because
// the `<cctype>` functions are undefined for negative values other than EOF.
std::optional<CommitId> CommitId::parse(std::string_view text) {
    auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    if (text.size() != 40 && text.size() != 64) {
        return std::nullopt;
    }
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
    }
    return CommitId{std::string(text)};
}

std::string CommitId::debug() const {
    return "CommitId(" + core::debug_quoted(text) + ")";
}

// The pointer leads into `head` itself, so it is good only while that object lives and keeps the
// same alternative. A head that is neither a branch nor detached gives null.
const CommitId* head_commit(const HeadState& head) {
    if (auto* branch = std::get_if<head_state::Branch>(&head)) {
        return &branch->commit;
    }
    if (auto* detached = std::get_if<head_state::Detached>(&head)) {
        return &detached->commit;
    }
    return nullptr;
}

// `text` is used only for a git refusal or a failure; the other two kinds have fixed wording.
std::string CandidateRefusal::display() const {
    switch (kind) {
    case Kind::NotARepository:
        return "not inside a git repository";
    case Kind::Bare:
        return "a bare repository has no working tree to compare";
    case Kind::GitRefused:
        return "git refused: " + text;
    case Kind::Failed:
        return text;
    }
    // Reached when `kind` matches no case. Without it the function could end without returning a
    // value, which is undefined.
    return text;
}

// A size refusal is worded from `size` and `limit` and leaves `message` out; the other kinds pass
// `message` on, with a prefix for git.
std::string scan::SideRefusal::display() const {
    switch (kind) {
    case Kind::TooLarge:
        return fmt::format("{} bytes is past the {}-byte comparison limit", size, limit);
    case Kind::Git:
        return "git: " + message;
    case Kind::Io:
    case Kind::Other:
        return message;
    }
    return message;
}

// A new alternative needs its own branch here and in `debug`. Without one it falls into the final
// `else`, which compiles only if the type has a fitting `operation`, `path` and `message`, and
// would then be described as that last kind. The explicit return type lets branches returning a
// conditional or a plain format call agree on one type.
std::string display(const CompareError& error) {
    namespace e = compare_error;
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, e::GitUnavailable>) {
                return fmt::format("`git` could not be run: {}", v.message);
            } else if constexpr (std::is_same_v<T, e::GitFailed>) {
                // An empty status means there is no exit code to show, so the message says the
                // command was terminated instead.
                return v.status ? fmt::format("git {} failed (exit {}): {}", v.operation, *v.status, v.message)
                                : fmt::format("git {} was terminated: {}", v.operation, v.message);
            } else if constexpr (std::is_same_v<T, e::GitOutputUnreadable>) {
                return fmt::format("git {} produced unreadable output: {}", v.operation, v.detail);
            } else if constexpr (std::is_same_v<T, e::PathNotRepresentable>) {
                // Only the number of bytes is given, because the path cannot be shown as a path
                // here; `debug` lists the bytes themselves.
                return fmt::format("git {} named a path this platform cannot represent ({} bytes)", v.operation,
                                   v.bytes.size());
            } else if constexpr (std::is_same_v<T, e::NotARepository>) {
                return fmt::format("{} is not inside a git repository", lossy(v.path));
            } else if constexpr (std::is_same_v<T, e::BareRepository>) {
                return fmt::format("{} is a bare repository and has no working tree to compare", lossy(v.path));
            } else if constexpr (std::is_same_v<T, e::ReferenceRejected>) {
                return fmt::format("cannot use `{}` as a revision: {}", v.reference, v.reason);
            } else if constexpr (std::is_same_v<T, e::ReferenceUnknown>) {
                return fmt::format("no revision named `{}` in this repository", v.reference);
            } else if constexpr (std::is_same_v<T, e::ReferenceAmbiguous>) {
                // Two matches read as "it names a and b"; a third would add another " and ".
                return fmt::format("`{}` is ambiguous: it names {}", v.reference,
                                   joined(v.matches, " and ", [](const std::string& m) { return m; }));
            } else if constexpr (std::is_same_v<T, e::ReferenceNotACommit>) {
                return fmt::format("`{}` is a {}, not a commit", v.reference, v.object_type);
            } else if constexpr (std::is_same_v<T, e::HeadUnborn>) {
                return fmt::format("{} has no commits yet, so there is no common ancestor to compare from",
                                   lossy(v.path));
            } else if constexpr (std::is_same_v<T, e::NoMergeBase>) {
                return fmt::format("{} and HEAD ({}) share no common ancestor", v.selected.short_form(),
                                   v.head.short_form());
            } else if constexpr (std::is_same_v<T, e::MultipleMergeBases>) {
                // Leaves out the selected commit and the head, which `debug` includes.
                return fmt::format("several equally close common ancestors: {}",
                                   joined(v.bases, ", ", [](const CommitId& c) { return c.short_form(); }));
            } else if constexpr (std::is_same_v<T, e::BaselineCommitGone>) {
                return fmt::format("the compared commit {} is no longer in this repository", v.commit.short_form());
            } else {
                // The path is optional: with operation "read", path "a.txt" and message "denied"
                // this gives "read a.txt: denied", and without the path "read: denied".
                return v.path ? fmt::format("{} {}: {}", v.operation, lossy(*v.path), v.message)
                              : fmt::format("{}: {}", v.operation, v.message);
            }
        },
        error);
}

// Field values pass through the quoting helpers, so quotes or line breaks inside a message cannot
// be mistaken for the record's own punctuation. Commit ids appear in full here, where `display`
// shortens them. The type and field names are plain strings, so renaming a C++ type or member does
// not change the output.
std::string debug(const CompareError& error) {
    namespace e = compare_error;
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, e::GitUnavailable>) {
                return record("GitUnavailable", {{"message", debug_text(v.message)}});
            } else if constexpr (std::is_same_v<T, e::GitFailed>) {
                // `status` stays in the record even when empty, as `None`, so the record has the
                // same three fields either way.
                return record("GitFailed",
                              {{"operation", debug_text(v.operation)},
                               {"status", debug_optional(v.status, [](std::int32_t s) { return std::to_string(s); })},
                               {"message", debug_text(v.message)}});
            } else if constexpr (std::is_same_v<T, e::GitOutputUnreadable>) {
                return record("GitOutputUnreadable",
                              {{"operation", debug_text(v.operation)}, {"detail", debug_text(v.detail)}});
            } else if constexpr (std::is_same_v<T, e::PathNotRepresentable>) {
                return record("PathNotRepresentable",
                              {{"operation", debug_text(v.operation)}, {"bytes", debug_bytes(v.bytes)}});
            } else if constexpr (std::is_same_v<T, e::NotARepository>) {
                return record("NotARepository", {{"path", debug_path(v.path)}});
            } else if constexpr (std::is_same_v<T, e::BareRepository>) {
                return record("BareRepository", {{"path", debug_path(v.path)}});
            } else if constexpr (std::is_same_v<T, e::ReferenceRejected>) {
                return record("ReferenceRejected",
                              {{"reference", debug_text(v.reference)}, {"reason", debug_text(v.reason)}});
            } else if constexpr (std::is_same_v<T, e::ReferenceUnknown>) {
                return record("ReferenceUnknown", {{"reference", debug_text(v.reference)}});
            } else if constexpr (std::is_same_v<T, e::ReferenceAmbiguous>) {
                return record("ReferenceAmbiguous",
                              {{"reference", debug_text(v.reference)}, {"matches", debug_list(v.matches, debug_text)}});
            } else if constexpr (std::is_same_v<T, e::ReferenceNotACommit>) {
                return record("ReferenceNotACommit",
                              {{"reference", debug_text(v.reference)}, {"object_type", debug_text(v.object_type)}});
            } else if constexpr (std::is_same_v<T, e::HeadUnborn>) {
                return record("HeadUnborn", {{"path", debug_path(v.path)}});
            } else if constexpr (std::is_same_v<T, e::NoMergeBase>) {
                return record("NoMergeBase", {{"selected", debug_commit(v.selected)}, {"head", debug_commit(v.head)}});
            } else if constexpr (std::is_same_v<T, e::MultipleMergeBases>) {
                return record("MultipleMergeBases", {{"selected", debug_commit(v.selected)},
                                                     {"head", debug_commit(v.head)},
                                                     {"bases", debug_list(v.bases, debug_commit)}});
            } else if constexpr (std::is_same_v<T, e::BaselineCommitGone>) {
                return record("BaselineCommitGone", {{"commit", debug_commit(v.commit)}});
            } else {
                // The path is both optional and quoted, so it prints as `Some("a.txt")` or `None`.
                return record("Io", {{"operation", debug_text(v.operation)},
                                     {"path", debug_optional(v.path, debug_path)},
                                     {"message", debug_text(v.message)}});
            }
        },
        error);
}

} // namespace editor::comparison
