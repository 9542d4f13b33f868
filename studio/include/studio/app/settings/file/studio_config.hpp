#pragma once

// The studio's own settings record, kept as "config.json" in the "tamlore-corvana" settings folder.
// Keys are written in declaration order; every key but `tools` is always written (none as null).

#include <editor/settings/session.hpp>
#include <editor/workspace/bookmark_list.hpp>

#include <core/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace studio::settings {

enum class FocusConfig { Editor, Terminal };
enum class SidebarPanelConfig { Explorer, Docs, Outline };
enum class BottomTabConfig { Build, SourceControl, Search };
enum class SettingsPageConfig { General, Editor, Machine, Project, Target };

// The workbench's panel choices, as the studio holds them and as it starts with them.
struct PanelChoices {
    FocusConfig focus = FocusConfig::Editor;
    bool sidebar_visible = true;
    bool terminal_visible = false;
    bool terminal_manager_visible = true;
    bool output_visible = false;
    BottomTabConfig bottom_tab = BottomTabConfig::Build;
    SidebarPanelConfig sidebar_panel = SidebarPanelConfig::Explorer;
    SettingsPageConfig settings_page = SettingsPageConfig::General;
    friend bool operator==(const PanelChoices&, const PanelChoices&) = default;
};

// What the studio remembers of one project, under its `project_key`.
struct ProjectConfig {
    std::optional<std::string> active_target;
    std::optional<editor::config::EditorSession> editor_session;
    // The file manager's panes, kept as written so that a studio without the file manager keeps them.
    std::optional<core::json::Value> file_manager_session;
    editor::workspace::BookmarkList bookmarks;
    std::optional<std::string> compare_repository;
    friend bool operator==(const ProjectConfig&, const ProjectConfig&) = default;
};

// Maps whose readers refuse a key given twice (the library's plain map keeps the last one).
using ProjectMap = std::map<std::string, ProjectConfig, std::less<>>;
using LegacyTool = core::json::Value;
using LegacyTools = std::map<std::string, LegacyTool, std::less<>>;

struct StudioConfig {
    std::optional<float> window_width;
    std::optional<float> window_height;
    std::optional<FocusConfig> focus;
    std::optional<std::string> last_project;
    ProjectMap projects;
    std::optional<bool> sidebar_visible;
    std::optional<bool> terminal_visible;
    std::optional<bool> terminal_manager_visible;
    std::optional<bool> output_visible;
    std::optional<BottomTabConfig> bottom_tab;
    std::optional<SidebarPanelConfig> sidebar_panel;
    LegacyTools tools;
    std::vector<std::string> recent_projects;
    std::optional<std::string> theme;
    std::optional<float> sidebar_width;
    std::optional<std::uint32_t> tool_rows;
    std::optional<std::uint32_t> tool_rows_before_maximize;
    std::optional<float> output_body_height;
    std::optional<SettingsPageConfig> settings_page;
    std::optional<std::string> projects_dir;
    std::optional<bool> check_for_updates;
    std::optional<bool> offer_betas;
    friend bool operator==(const StudioConfig&, const StudioConfig&) = default;
};

// A JSON value read strictly: an object holding a key twice is refused at any depth.
core::json::Status read_strict_value(core::json::Reader& r, core::json::Value& out);

} // namespace studio::settings

template <> struct core::json::Variants<studio::settings::FocusConfig> {
    static constexpr std::array list{std::pair{"editor", studio::settings::FocusConfig::Editor},
                                     std::pair{"terminal", studio::settings::FocusConfig::Terminal}};
};

template <> struct core::json::Variants<studio::settings::SidebarPanelConfig> {
    static constexpr std::array list{std::pair{"explorer", studio::settings::SidebarPanelConfig::Explorer},
                                     std::pair{"docs", studio::settings::SidebarPanelConfig::Docs},
                                     std::pair{"outline", studio::settings::SidebarPanelConfig::Outline}};
};

template <> struct core::json::Variants<studio::settings::BottomTabConfig> {
    static constexpr std::array list{std::pair{"build", studio::settings::BottomTabConfig::Build},
                                     std::pair{"source-control", studio::settings::BottomTabConfig::SourceControl},
                                     std::pair{"search", studio::settings::BottomTabConfig::Search}};
};

template <> struct core::json::Variants<studio::settings::SettingsPageConfig> {
    static constexpr std::array list{std::pair{"general", studio::settings::SettingsPageConfig::General},
                                     std::pair{"editor", studio::settings::SettingsPageConfig::Editor},
                                     std::pair{"machine", studio::settings::SettingsPageConfig::Machine},
                                     std::pair{"project", studio::settings::SettingsPageConfig::Project},
                                     std::pair{"target", studio::settings::SettingsPageConfig::Target}};
};

template <> struct core::json::Schema<studio::settings::ProjectConfig> {
    static const Record<studio::settings::ProjectConfig>& record();
};

template <> struct core::json::Schema<studio::settings::StudioConfig> {
    static const Record<studio::settings::StudioConfig>& record();
};
