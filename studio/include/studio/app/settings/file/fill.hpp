#pragma once

// Copies what the live studio holds into a loaded settings record. The studio gathers `LiveSettings`
// from its state; keys the live state does not hold keep what the file held.

#include <studio/app/settings/file/studio_config.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace studio::settings {

struct LiveProject {
    std::filesystem::path folder;
    editor::workspace::BookmarkList bookmarks;
    std::optional<std::string> compare_repository;
    std::optional<std::string> active_target;
    std::optional<editor::config::EditorSession> editor_session;
    std::optional<core::json::Value> file_manager_session;
};

struct LiveSettings {
    float window_width = 0;
    float window_height = 0;
    PanelChoices panels;
    float sidebar_width = 240;
    std::uint32_t tool_rows = 12;
    std::optional<std::uint32_t> tool_rows_before_maximize;
    float output_body_height = 180;
    std::string theme;
    std::vector<std::filesystem::path> recent_projects;
    std::optional<LiveProject> project; // none without an open project
};

void fill(StudioConfig& config, const LiveSettings& live);

} // namespace studio::settings
