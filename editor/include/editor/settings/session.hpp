#pragma once

// The editor's saved layout: tabs in strip order, tab groups, each tab's split panes, and for every
// pane the file or page it shows with caret, scroll and folds.

#include <core/config/layout.hpp>
#include <core/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace editor::app {
class EditorApp;
}

namespace editor::config {

struct EditorLeaf {
    std::optional<std::string> path;
    std::optional<std::string> doc;
    std::optional<std::string> host;
    std::uint64_t caret = 0;
    std::uint64_t scroll = 0;
    std::optional<float> doc_scroll;
    bool focused = false;
    std::vector<std::uint64_t> folds;
    friend bool operator==(const EditorLeaf&, const EditorLeaf&) = default;
};

using PaneConfig = core::config::PaneConfig<EditorLeaf>;
using TabConfig = core::config::TabConfig<EditorLeaf>;

struct EditorSession {
    std::vector<TabConfig> tabs;
    std::uint64_t active_tab = 0;
    std::vector<core::config::GroupConfig> groups;
    friend bool operator==(const EditorSession&, const EditorSession&) = default;
};

EditorSession capture_session(const app::EditorApp& editor);

} // namespace editor::config

template <> struct core::json::Schema<editor::config::EditorLeaf> {
    static const Record<editor::config::EditorLeaf>& record();
};

template <> struct core::json::Schema<editor::config::EditorSession> {
    static const Record<editor::config::EditorSession>& record();
};
