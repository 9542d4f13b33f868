// The File Manager tab in the real window under Xvfb, as a user reaches it: Window ▸ File Manager from the
// keyboard opens the tab over the project folder and the home folder. Where the panes stand is read back
// from the session the studio saves when it quits.

#include "app/xvfb_studio.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/settings/settings_file.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/session.hpp>

#include <cstdlib>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

// The studio built headless over the same home: where Window stands in the bar, and the left pane's
// rows once the File Manager listed the project.
struct Expected {
    std::size_t window_menu = 0;
    std::vector<std::string> left_rows;
};

Expected expected_for(const TempFolder& home, const fs::path& root) {
    Expected out;
    std::ostringstream errors;
    auto state = construct(options_in(home, root.string()), errors);
    const auto menus = menu_bar::studio_menus(*state);
    auto found = std::ranges::find(menus, "Window", &ui::menu::Menu<Message>::title);
    EXPECT_NE(found, menus.end());
    out.window_menu = static_cast<std::size_t>(found - menus.begin());
    std::vector<Message> queue{msg::MenuCommand{menus::Command::FileManager}};
    while (!queue.empty()) {
        Message next = std::move(queue.front());
        queue.erase(queue.begin());
        for (auto& produced : run_jobs(update(*state, std::move(next))))
            queue.push_back(std::move(produced));
    }
    EXPECT_TRUE(state->file_manager.app);
    if (state->file_manager.app)
        for (const auto& row : state->file_manager.app->pane(::file_manager::PaneId::Left).rows())
            out.left_rows.push_back(row.entry->name);
    return out;
}

TEST(StudioWindowFileManager, WindowMenuOpensTheTabOverTheProjectAndTheHome) {
    TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;
    const Expected expected = expected_for(home, root);
    ASSERT_FALSE(expected.left_rows.empty());

    XvfbStudio x(home);
    ASSERT_TRUE(x.display_started());
    const std::string window = x.start({root.string()});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    std::vector<std::string> keys{"key", "--delay", "50", "F10"};
    for (std::size_t i = 0; i < expected.window_menu; ++i)
        keys.push_back("Right");
    keys.push_back("Return"); // opens Window with File Manager, its first item, highlighted
    keys.push_back("Return");
    ASSERT_EQ(x.xdotool(keys).status, 0);
    ASSERT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    ASSERT_EQ(x.wait_studio(), 0) << read_file(x.log());

    auto settings = settings::load_at(home / ".config" / "tamlore-corvana" / "config.json");
    ASSERT_FALSE(settings.reason) << *settings.reason;
    auto project = settings.value.projects.find(settings::project_key(root));
    ASSERT_NE(project, settings.value.projects.end());
    ASSERT_TRUE(project->second.file_manager_session);
    auto session = ::file_manager::app::session_from_value(*project->second.file_manager_session);
    ASSERT_TRUE(session) << session.error();
    ASSERT_TRUE(session->left);
    EXPECT_EQ(session->left->path, root.string());
    ASSERT_TRUE(session->right);
    EXPECT_EQ(session->right->path, home.path().string());
}

} // namespace
} // namespace studio::app::testing
