// "Compare Against…": the repository and revision pickers and the session, each step a read of the helper.

#include "comparison/flow/flow.hpp"

#include <editor/comparison/compare_error.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <filesystem>

namespace editor::app {
namespace {

namespace step {
// The step number travels with a read in its purpose and comes back to complete_compare, which
// uses it to tell which answer to expect. resolve and follow send the same kind of request, so
// only this number tells their answers apart.
constexpr std::uint8_t survey = 0;
constexpr std::uint8_t references = 1;
constexpr std::uint8_t resolve = 2;
constexpr std::uint8_t scan = 3;
// The open session's revision resolved again after git work, which may have moved it.
constexpr std::uint8_t follow = 4;
} // namespace step

// Every step goes through here and shares compare_scope. The generation matters only to a scan;
// the other steps leave it at 0 and complete_compare does not look at it for them.
void queue_compare(EditorApp& app, const comparison::Request& request, std::uint8_t step,
                   std::uint64_t generation = 0) {
    fs_agent::read_op::Compare op{fs_agent::ComparePayload{comparison::encode(request)}};
    app.queue_read(app.compare_scope, std::move(op), io::read_purpose::Compare{step, generation});
}

// The folder compare_open offers as a candidate. It is empty with no tabs, on a host tab, or for a
// document without a path, and then only the host's candidates remain.
std::optional<std::string> active_folder(const EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return std::nullopt;
    const auto& path = app.active_document().path;
    if (!path)
        return std::nullopt;
    return std::filesystem::path(*path).parent_path().string();
}

// Copies out the text of the open documents so that a scan can work from what the editor holds,
// edits not yet saved included. Byte documents and documents without a path are skipped, and so
// are revision views, because they hold a git version and not the working file.
std::vector<comparison::scan::LiveBuffer> live_buffers(const EditorApp& app) {
    std::vector<comparison::scan::LiveBuffer> out;
    for (const auto& [id, doc] : app.documents) {
        const text::TextDocument* text = doc.text();
        if (!text || !doc.path || doc.revision_view)
            continue;
        // The canonical path is preferred and the path as opened is the fallback. The id and the
        // text revision say which state of which document this copy was taken from.
        out.push_back(comparison::scan::LiveBuffer{fs_agent::WirePath{doc.canonical_path.value_or(*doc.path)}, id,
                                                   text->revision().value, text->buffer().text().to_string()});
    }
    return out;
}

// The repository remembered in compare_repository wins if the survey still lists it, so the user
// is not asked again. Otherwise a single repository is taken without asking, and only two or more
// open the picker. With none found, the survey's failures become the status message.
void survey_answered(EditorApp& app, comparison::response::Survey survey) {
    if (app.compare_repository)
        for (const auto& repo : survey.repositories)
            if (same_path(repo.root.path, *app.compare_repository))
                return compare_references(app, *app.compare_repository);
    if (survey.repositories.empty()) {
        app.set_status(Status::failure(compare::survey_refusal(survey.failures)));
        return;
    }
    if (survey.repositories.size() == 1)
        return compare_references(app, survey.repositories.front().root.path);
    app.repo_picker = compare::RepoPicker{std::move(survey.repositories), std::move(survey.failures), 0};
}

// The generation is the one compare_scan drew when it queued this read. apply_snapshot may turn
// the answer down, and then neither the tabs nor the status change.
void scan_answered(EditorApp& app, comparison::response::Scan scan, std::uint64_t generation) {
    if (!app.comparison)
        return;
    if (!app.comparison->apply_snapshot(std::move(scan), generation))
        return;
    // This has to wait until the snapshot is applied, because follow_comparison_tabs takes the old
    // sides from the session's new file list.
    if (app.comparison->take_tabs_behind())
        follow_comparison_tabs(app);
    if (app.comparison->files().empty())
        app.set_status(Status::neutral(fmt::format("No differences against {}", app.comparison->baseline().revision)));
}

// Moves the session to the commit its revision now names. The file list still belongs to the old
// commit at that point, so a scan follows, and the open tabs are brought along when that scan
// answers.
void follow_answered(EditorApp& app, comparison::Baseline baseline) {
    if (!app.comparison)
        return;
    const comparison::Baseline& current = app.comparison->baseline();
    // An answer for a session since replaced, or one that names the same commits, changes nothing.
    if (!same_path(current.root.path, baseline.root.path) || current.revision != baseline.revision ||
        current.mode != baseline.mode || baseline == current)
        return;
    // current may refer into the session, so it must not be read after this call.
    app.comparison->rebase(std::move(baseline));
    compare_scan(app);
}

} // namespace

// Starts the chain of survey, references, resolve and scan. Each answer arrives in
// complete_compare; the user steps in between only to choose a repository, when there are several,
// and a revision.
void compare_open(EditorApp& app) {
    auto candidates = compare::compare_candidates(active_folder(app), app.host_candidates, {});
    if (candidates.empty()) {
        app.set_status(
            Status::attention("Nothing to compare \u2014 open a file in a repository, or attach its folder"));
        return;
    }
    // A picker left from an earlier survey would offer outdated rows while the new one runs.
    app.repo_picker.reset();
    queue_compare(app, comparison::request::Survey{std::move(candidates)}, step::survey);
}

void compare_repo_commit(EditorApp& app) {
    if (!app.repo_picker)
        return;
    // The root is copied because compare_references resets the picker that the chosen entry may
    // live in, and it goes on using the string after that.
    if (const auto* chosen = app.repo_picker->chosen())
        compare_references(app, std::string(chosen->root.path));
}

void compare_references(EditorApp& app, const std::string& root) {
    app.repo_picker.reset();
    // Remembered for the next survey. survey_answered may pass compare_repository itself as root,
    // which makes this a self-assignment; std::string allows that.
    app.compare_repository = root;
    // The mode is taken from the session only when no revision picker is open yet, so a mode the
    // user has toggled survives a second call. Without a session it starts as a direct comparison.
    if (!app.compare_picker)
        app.since_common_ancestor =
            app.comparison && app.comparison->baseline().mode == comparison::ComparisonMode::SinceCommonAncestor;
    // The picker opens empty, before the answer, and takes the keys from now on. complete_compare
    // installs the listing later.
    app.compare_picker = compare::Picker{};
    queue_compare(app, comparison::request::References{fs_agent::WirePath{root}}, step::references);
}

// With nothing chosen the picker stays open, so the user can go on typing. Otherwise it closes
// before the helper has resolved the revision, and the session in place stays until a resolved
// baseline replaces it; a revision that fails to resolve leaves that session untouched.
void compare_picker_commit(EditorApp& app) {
    if (!app.compare_picker)
        return;
    auto chosen = app.compare_picker->chosen();
    if (!chosen || !app.compare_repository) {
        app.set_status(Status::failure("Type a branch, tag or revision to compare"));
        return;
    }
    app.compare_picker.reset();
    auto mode = app.since_common_ancestor ? comparison::ComparisonMode::SinceCommonAncestor
                                          : comparison::ComparisonMode::Direct;
    queue_compare(app, comparison::request::Resolve{fs_agent::WirePath{*app.compare_repository}, *chosen, mode},
                  step::resolve);
}

// Each scan draws a new generation, so that the session can tell its answer from that of an
// earlier scan still under way. The open buffers are copied at this moment; edits made later need
// another scan.
void compare_scan(EditorApp& app) {
    if (!app.comparison)
        return;
    std::uint64_t generation = app.comparison->next_generation();
    queue_compare(app, comparison::request::Scan{app.comparison->baseline(), live_buffers(app)}, step::scan,
                  generation);
}

// Sends the request a commit of the picker would send, with the session's own root, revision and
// mode, but marked as follow. The answer therefore goes to follow_answered, which keeps the
// session and rebases it, where a resolve would build a new one.
void EditorApp::follow_comparison_revision() {
    if (!comparison)
        return;
    const comparison::Baseline& baseline = comparison->baseline();
    queue_compare(*this, comparison::request::Resolve{baseline.root, baseline.revision, baseline.mode}, step::follow);
}

// Takes the answers of all steps. Failures are dealt with first, then the bytes are decoded, and
// last the step picks the handler. An answer of another type than the step expects is dropped
// without a message.
void complete_compare(EditorApp& app, const io::read_purpose::Compare& purpose, fs_agent::ReadResult result) {
    // A revision that no longer resolves keeps the comparison where it was; the user did not ask for this read.
    if (!result && purpose.step == step::follow)
        return;
    if (!result) {
        if (auto* error = std::get_if<fs_agent::read_error::Compare>(&result.error())) {
            auto decoded = comparison::decode_error(error->error.bytes);
            app.set_status(Status::failure(decoded ? comparison::debug(*decoded)
                                                   : "the read helper sent a comparison error it could not explain"));
        } else {
            // What is not a comparison error is taken to be an FsError. std::get throws on any
            // other alternative, so a new kind of error that can reach this point needs its own
            // branch.
            app.set_status(Status::failure(std::get<fs_agent::FsError>(result.error()).message));
        }
        return;
    }
    auto* value = std::get_if<fs_agent::read_value::Compare>(&*result);
    if (!value)
        return;
    auto response = comparison::decode_response(value->response.bytes);
    if (!response) {
        app.set_status(Status::failure("The read helper sent a comparison answer it could not read"));
        return;
    }
    switch (purpose.step) {
    case step::survey:
        if (auto* survey = std::get_if<comparison::response::Survey>(&*response))
            survey_answered(app, std::move(*survey));
        return;
    case step::references:
        // The user may have closed the picker while the read ran; the listing then has nowhere to
        // go and is dropped.
        if (auto* references = std::get_if<comparison::response::References>(&*response);
            references && app.compare_picker)
            app.compare_picker->install(std::move(references->listing));
        return;
    case step::resolve:
        if (auto* resolved = std::get_if<comparison::response::Resolved>(&*response)) {
            // Replaces a session already open as a whole. The new one gets its changed files from
            // the scan queued next.
            app.comparison.emplace(std::move(resolved->baseline));
            compare_scan(app);
        }
        return;
    case step::follow:
        if (auto* resolved = std::get_if<comparison::response::Resolved>(&*response))
            follow_answered(app, std::move(resolved->baseline));
        return;
    case step::scan:
        if (auto* scan = std::get_if<comparison::response::Scan>(&*response))
            scan_answered(app, std::move(*scan), purpose.generation);
        return;
    default:
        return;
    }
}

// Nothing means there is no session. A session whose scan found no differences still returns a
// list, so a caller can tell the two apart.
std::optional<std::vector<compare::Row>> EditorApp::comparison_rows() const {
    if (!comparison)
        return std::nullopt;
    return comparison->rows();
}

std::optional<std::string> EditorApp::comparison_label() const {
    if (!comparison)
        return std::nullopt;
    return comparison->label();
}

// Runs the host's list through the function compare_open uses, here without an active folder.
// compare_open later combines the stored result with the folder of the active document.
void EditorApp::set_compare_candidates(std::vector<comparison::RepoCandidate> candidates) {
    host_candidates = compare::compare_candidates(std::nullopt, candidates, {});
}

// Sets the repository survey_answered prefers. Passing nothing makes the next survey decide
// afresh.
void EditorApp::set_compare_repository(std::optional<std::string> root) {
    compare_repository = std::move(root);
}

} // namespace editor::app
