/*
 * Turns a typed revision into the commit that a comparison is made against. resolve() finds the
 * repository, refuses text that must not reach git, looks for references with exactly that name,
 * and peels the result to a commit; unless the mode is Direct, it then moves on to the merge base
 * with HEAD. verify() checks later that a commit found this way still exists. Git is run through
 * plumbing, and its exit status tells an expected "no" from a real failure, so each case returns
 * its own error.
 */
#include "baseline.hpp"

#include "repo.hpp"

#include <core/try.hpp>
#include <core/utf8.hpp>

#include <algorithm>

namespace editor::comparison::baseline {
namespace {

using plumbing::Result;

std::string trim_text(std::string_view s) {
    // The cast matters: std::isspace is undefined for a negative char, which bytes above 0x7F are
    // where char is signed.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// Covers Unicode spaces as well as ASCII ones, so a no-break space pasted at the end of a revision
// is caught too.
bool unicode_space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

// Gives the reason why a revision is refused, or nullopt if it may be passed on. The empty case
// has to come first, because front() and back() need at least one character.
std::optional<std::string> rejection(const std::string& revision) {
    if (revision.empty()) {
        return "a revision is required";
    }
    std::u32string chars = core::utf8::decode(revision);
    if (unicode_space(chars.front()) || unicode_space(chars.back())) {
        return "it begins or ends with whitespace";
    }
    if (revision.front() == '-') {
        return "a revision cannot begin with `-`, which git would read as an option";
    }
    for (char32_t c : chars) {
        // These are the C0 controls, DEL and the C1 controls; the last group is why the test runs
        // on decoded characters and not on bytes.
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
            return "it contains control characters";
        }
    }
    return std::nullopt;
}

// Tells whether the text can be a reference name rather than a revision expression. "HEAD~2" and
// "main..dev" are not plain, so resolve() skips the name lookup and leaves them to git.
bool is_plain_name(std::string_view revision) {
    if (revision.find("..") != std::string_view::npos || revision.ends_with('/')) {
        return false;
    }
    return revision.find_first_of(" \t:^~*[\\]?@{}") == std::string_view::npos;
}

// Lists the full names that a short one may stand for, in order of preference. "main" gives
// refs/tags/main before refs/heads/main, and the last form lets a remote's name, such as "origin",
// lead to its HEAD.
std::vector<std::string> candidate_names(const std::string& name) {
    std::vector<std::string> out;
    if (name.starts_with("refs/")) {
        out.push_back(name);
    }
    for (const char* prefix : {"refs/", "refs/tags/", "refs/heads/", "refs/remotes/"}) {
        out.push_back(prefix + name);
    }
    out.push_back("refs/remotes/" + name + "/HEAD");
    return out;
}

// Returns those candidates that exist as references, each once and in candidate order.
Result<std::vector<std::string>> exact_matches(const std::string& root, const std::vector<std::string>& candidates) {
    std::vector<std::string> args{"--format=%(refname)"};
    args.insert(args.end(), candidates.begin(), candidates.end());
    auto out = TAMLORE_TRY(plumbing::run_ok(root, "for-each-ref", std::move(args)));
    std::vector<std::pair<std::size_t, std::string>> kept;
    std::string_view rest = out;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a line end; `rest` then becomes empty and the loop stops.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) {
            continue;
        }
        auto text = TAMLORE_TRY(plumbing::text_from_bytes(line, "for-each-ref"));
        auto at = std::find(candidates.begin(), candidates.end(), text);
        // for-each-ref also takes a pattern as a path prefix, so refs/heads/feature lists
        // refs/heads/feature/x too; lines that are not candidates themselves are dropped.
        if (at == candidates.end()) {
            continue;
        }
        bool seen = std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.second == text; });
        if (!seen) {
            kept.emplace_back(static_cast<std::size_t>(at - candidates.begin()), text);
        }
    }
    // Git prints by reference name, so the candidates' order has to be restored.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> names;
    for (auto& [position, name] : kept) {
        names.push_back(std::move(name));
    }
    return names;
}

// Peels `name` with ^{commit}, so an annotated tag gives the commit it points to. Errors carry
// `typed`, what the user entered, and not the full name it was resolved to.
Result<CommitId> commit_of(const std::string& root, const std::string& name, const std::string& typed) {
    auto first = TAMLORE_TRY(plumbing::run(root, "rev-parse", {"--verify", "--quiet", name + "^{commit}"}));
    if (first.status == 0) {
        auto text = TAMLORE_TRY(plumbing::text_from_bytes(first.stdout_bytes, "rev-parse"));
        auto id = CommitId::parse(text);
        if (!id) {
            return std::unexpected(plumbing::unreadable("rev-parse", "not an object id: " + plumbing::quoted(text)));
        }
        return *id;
    }
    // With --verify --quiet, status 1 is the quiet "no such object"; any other failure is passed
    // on in git's own words.
    if (first.status != 1) {
        return std::unexpected(compare_error::ReferenceRejected{typed, first.message()});
    }
    // Asked again without peeling to tell an unknown name from one that exists but is no commit. A
    // plain tag on a blob gets here, and the error then names the type "blob".
    auto any = TAMLORE_TRY(plumbing::run(root, "rev-parse", {"--verify", "--quiet", name}));
    if (any.status != 0) {
        return std::unexpected(compare_error::ReferenceUnknown{typed});
    }
    auto object = TAMLORE_TRY(plumbing::text_from_bytes(any.stdout_bytes, "rev-parse"));
    std::string type = "unknown object";
    // rev-parse ends its answer with a line break, which must not become part of the object id.
    auto kind = TAMLORE_TRY(plumbing::run(root, "cat-file", {"-t", trim_text(object)}));
    if (kind.status == 0) {
        auto text = TAMLORE_TRY(plumbing::text_from_bytes(kind.stdout_bytes, "cat-file -t"));
        type = trim_text(text);
    }
    return std::unexpected(compare_error::ReferenceNotACommit{typed, type});
}

// Asks for all merge bases so that several of them, as criss-cross merges can leave, are reported
// instead of one being picked silently. Status 1 means the two histories share no commit.
Result<CommitId> merge_base(const std::string& root, const CommitId& selected, const CommitId& head) {
    auto run = TAMLORE_TRY(plumbing::run(root, "merge-base", {"--all", selected.text, head.text}));
    if (run.status == 1) {
        return std::unexpected(compare_error::NoMergeBase{selected, head});
    }
    if (run.status != 0) {
        return std::unexpected(compare_error::GitFailed{"merge-base", run.status, run.message()});
    }
    auto text = TAMLORE_TRY(plumbing::text_from_bytes(run.stdout_bytes, "merge-base"));
    std::vector<CommitId> bases;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (trim_text(line).empty()) {
            continue;
        }
        auto id = CommitId::parse(line);
        if (!id) {
            return std::unexpected(plumbing::unreadable("merge-base", "not an object id: " + plumbing::quoted(line)));
        }
        bases.push_back(*id);
    }
    // A successful run that lists no id is treated like unrelated histories; this also makes
    // front() below valid.
    if (bases.empty()) {
        return std::unexpected(compare_error::NoMergeBase{selected, head});
    }
    if (bases.size() > 1) {
        return std::unexpected(compare_error::MultipleMergeBases{selected, head, std::move(bases)});
    }
    return bases.front();
}

// An id that was once resolved can vanish, for example when unreachable objects are pruned. Status
// 1 reports that case; other failures keep git's status and message.
Result<void> verify(const std::string& root, const CommitId& commit) {
    auto run = TAMLORE_TRY(plumbing::run(root, "rev-parse", {"--verify", "--quiet", commit.text + "^{commit}"}));
    if (run.status == 0) {
        return {};
    }
    if (run.status == 1) {
        return std::unexpected(compare_error::BaselineCommitGone{commit});
    }
    return std::unexpected(compare_error::GitFailed{"rev-parse", run.status, run.message()});
}

Result<Baseline> resolve(const std::string& folder, const std::string& revision, ComparisonMode mode) {
    auto located = TAMLORE_TRY(repo::require(folder));
    const std::string& root = located.root.path;
    // Must stay ahead of the git calls below, which receive the revision as an argument.
    if (auto reason = rejection(revision)) {
        return std::unexpected(compare_error::ReferenceRejected{revision, *reason});
    }
    std::string name = revision;
    std::optional<std::string> reference;
    if (is_plain_name(revision)) {
        auto matches = TAMLORE_TRY(exact_matches(root, candidate_names(revision)));
        // A branch and a tag both called "main" end here, where git alone would choose one by its
        // own precedence.
        if (matches.size() > 1) {
            return std::unexpected(compare_error::ReferenceAmbiguous{revision, std::move(matches)});
        }
        // The full name is used from here on, so git cannot read the short one differently. With
        // no match, as for "HEAD" or an abbreviated id, the typed text goes to commit_of and
        // `reference` stays empty.
        if (matches.size() == 1) {
            name = matches.front();
            reference = name;
        }
    }
    auto commit = TAMLORE_TRY(commit_of(root, name, revision));
    // `commit` is what was picked and `compared` what the files are compared with. They start out
    // equal and stay so in Direct mode; otherwise `compared` becomes the merge base below and
    // `head` is filled in.
    Baseline baseline{located.root, revision, reference, commit, std::nullopt, commit, mode};
    if (mode == ComparisonMode::Direct) {
        return baseline;
    }
    auto head = TAMLORE_TRY(repo::head_state(root));
    const CommitId* head_id = head_commit(head);
    // A repository without a first commit has no HEAD commit, hence no merge base; Direct mode has
    // returned by now and still works there.
    if (!head_id) {
        return std::unexpected(compare_error::HeadUnborn{located.root});
    }
    auto base = TAMLORE_TRY(merge_base(root, commit, *head_id));
    baseline.head = *head_id;
    baseline.compared = base;
    return baseline;
}

} // namespace editor::comparison::baseline
