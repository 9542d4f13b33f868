#pragma once

// The messages of "Compare Against…", its pickers, the changed-file list, the diff panes and the git
// diff of one file.

#include <core/outlined_variant.hpp>
#include <editor/comparison/diff/diff_link.hpp>
#include <editor/comparison/diff/pair_diff.hpp>
#include <editor/io/records.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace editor::app::compare_msg {

struct CompareOpen {};
struct RepoPickerStep {
    std::int64_t delta = 0;
};
struct RepoPickerSelect {
    std::string path;
};
struct RepoPickerCommit {};
struct RepoPickerClose {};
struct PickerTyped {
    char32_t character = 0;
};
struct PickerBackspace {};
struct PickerStep {
    std::int64_t delta = 0;
};
struct PickerSelect {
    std::string refname;
};
struct PickerToggleMode {};
struct PickerCommit {};
struct PickerClose {};
struct CompareStep {
    std::int64_t delta = 0;
};
struct CompareSelect {
    std::string path;
};
struct CompareOpenSelected {};
struct CompareRescan {};
struct CompareClose {};
// A click on the revert mark of a hunk's first row.
struct RevertHunkAt {
    std::size_t line = 0;
    io::PaneId pane = 0;
};

// Versions of one file read by git off the interface thread for ":gdiff".
struct GitVersion {
    std::optional<std::string> content;
    std::string failure; // the status text when there is no content
};
struct GdiffRead {
    compare::DiffKind kind = compare::DiffKind::Head;
    std::string path;
    io::PaneId pane = 0;
    GitVersion first;  // HEAD for Head, the index for Unstaged and Staged
    GitVersion second; // HEAD for Staged
};
// The outcome of a staged revert that ran git off the interface thread.
struct StagedReverted {
    io::PaneId index_pane = 0;
    std::size_t caret = 0;
    std::optional<std::string> written; // the new index content, when the write succeeded
    std::string status;                 // the status text
    bool attention = false;             // a refusal rather than a failure
};

// The diff of a pane pair made off the interface thread after an edit, for the two documents' buffers.
struct PairDiffed {
    io::DocumentId old_document = 0;
    io::DocumentId new_document = 0;
    const void* old_key = nullptr; // the buffers the job started from: compared, never followed
    const void* new_key = nullptr;
    std::shared_ptr<const compare::PairState> result;
};

} // namespace editor::app::compare_msg

namespace editor::app {

using CompareMessageVariant =
    std::variant<compare_msg::CompareOpen, compare_msg::RepoPickerStep, compare_msg::RepoPickerSelect,
                 compare_msg::RepoPickerCommit, compare_msg::RepoPickerClose, compare_msg::PickerTyped,
                 compare_msg::PickerBackspace, compare_msg::PickerStep, compare_msg::PickerSelect,
                 compare_msg::PickerToggleMode, compare_msg::PickerCommit, compare_msg::PickerClose,
                 compare_msg::CompareStep, compare_msg::CompareSelect, compare_msg::CompareOpenSelected,
                 compare_msg::CompareRescan, compare_msg::CompareClose, compare_msg::RevertHunkAt,
                 compare_msg::GdiffRead, compare_msg::StagedReverted, compare_msg::PairDiffed>;
// Copied, moved and destroyed out of line, in message.cpp (see core::Outlined).
struct CompareMessage : core::Outlined<CompareMessageVariant> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

} // namespace editor::app

extern template class core::Outlined<editor::app::CompareMessageVariant>;
