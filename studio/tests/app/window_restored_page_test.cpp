// A documentation page the user read comes back where it was left: the User's Manual opened from the Docs panel and
// scrolled with the wheel is kept in the settings file at quit, and the program started again on that file shows the
// page's tab at the same place; so does the project opened again after another one with Open Recent Project.

#include "app/editor_window.hpp"

#include <studio/app/settings/file/settings_file.hpp>

#include <editor/render/pane_tree.hpp>
#include <editor/settings/session.hpp>

#include <cmath>

namespace studio::app::testing {
namespace {

class WindowRestoredPage : public EditorWindowFixture {
  public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditorWindowFixture::SetUp());
        auto other = project::Project::create_in(home_ / "other", "other", template_named("c64-acme"), false);
        ASSERT_TRUE(other) << other.error();
        other_ = other->root;
        // The other project was open before, so Open Recent Project offers it.
        home_.write("settings.json", R"({"recent_projects": [")" + other_.string() + R"("]})");
    }

    // Docs panel, the title typed into its search, and a click on the page's row.
    void open_manual() {
        press_chord("⇧⌘D");
        ASSERT_EQ(studio().sidebar_panel, SidebarPanel::Docs);
        std::optional<QRectF> search;
        for (const auto& [bounds, text] : texts())
            if (text == "Search" && (!search || bounds.top() < search->top()))
                search = bounds;
        ASSERT_TRUE(search) << all_texts();
        ui().click(QPointF(search->left() - 40, search->center().y()));
        type("User's Manual");
        ASSERT_NO_FATAL_FAILURE(click_text("User's Manual · Studio"));
        ASSERT_TRUE(pump_until([&] { return page_offset().has_value(); })) << all_texts();
    }

    // Where the front page's scroll area stands, as the window last laid it out.
    std::optional<float> page_offset() {
        if (studio().editor.tabs.empty() || !studio().editor.markdown_panes.contains(studio().editor.active_pane().id))
            return std::nullopt;
        struct Reader : gui::Operation {
            gui::Id id{""};
            std::optional<float> y;
            void scrollable(const std::optional<gui::Id>& at, const QRectF&, const QRectF&, QPointF,
                            gui::ScrollTarget& target) override {
                if (at == id)
                    y = static_cast<float>(target.offset().y());
            }
        };
        auto reader = std::make_shared<Reader>();
        reader->id = editor::render::page_scroll_id(studio().editor.active_pane().id);
        ui().runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{reader}, {}}});
        return reader->y;
    }

    // The texts drawn in the editor region under its tab strip, top to bottom: what the page shows.
    std::vector<std::string> page_lines() {
        const auto region = app_->layout().editor();
        std::vector<std::pair<QRectF, std::string>> inside;
        for (const auto& [bounds, text] : texts())
            if (region.contains(static_cast<float>(bounds.center().x()), static_cast<float>(bounds.center().y())) &&
                bounds.top() > region.y + 40)
                inside.emplace_back(bounds, text);
        std::ranges::stable_sort(inside, [](const auto& a, const auto& b) { return a.first.top() < b.first.top(); });
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < inside.size() && lines.size() < 8; ++i)
            lines.push_back(inside[i].second);
        return lines;
    }

    // The project's saved session as the settings file holds it: the page's leaf.
    std::optional<editor::config::EditorLeaf> saved_page_leaf() {
        auto loaded = settings::load_at(home_ / "settings.json");
        EXPECT_FALSE(loaded.reason) << *loaded.reason;
        auto project = loaded.value.projects.find(settings::project_key(root_));
        if (project == loaded.value.projects.end() || !project->second.editor_session)
            return std::nullopt;
        for (const auto& tab : project->second.editor_session->tabs)
            if (const auto* leaf = tab.panes.as_leaf(); leaf && leaf->doc)
                return *leaf;
        return std::nullopt;
    }

    // The window shown again over the studio as it is now, after its first ticks.
    void show_window() {
        ui_ = std::make_unique<gui::Headless<WindowOf, Message>>(WindowOf{app_.get()}, window_of_application(),
                                                                 QSize(1024, 768));
        send(msg::Event{gui::window::Resized{QSize(1024, 768)}});
        ui().render();
        ASSERT_TRUE(pump_until([&] { return !studio().restore_markdown_scroll && !studio().editor.io_pending(); }));
    }

    // File ▸ Open Recent Project… and a click on the project's name.
    void open_recent(const std::filesystem::path& folder) {
        ASSERT_TRUE(pump_until([&] { return choose("File", "Open Recent Project…"); }));
        const std::string name = folder.filename().string();
        ASSERT_TRUE(pump_until([&] { return shows(name); })) << all_texts();
        ASSERT_NO_FATAL_FAILURE(click_text(name));
        ASSERT_TRUE(pump_until(
            [&] { return studio().has_project() && std::filesystem::equivalent(studio().project->root, folder); }));
        ASSERT_TRUE(pump_until([&] { return !studio().editor.io_pending() && !studio().restore_markdown_scroll; }));
    }

    // The manual's tab is in front, scrolled as it was left, showing the same lines.
    void expect_page_as_left(const char* when, float offset, const std::vector<std::string>& lines) {
        EXPECT_TRUE(shows("User's Manual")) << when << ": " << all_texts();
        const auto shown = page_offset();
        ASSERT_TRUE(shown) << when << ": the manual is not the front tab: " << all_texts();
        EXPECT_NEAR(*shown, offset, 0.5f) << when;
        EXPECT_EQ(page_lines(), lines) << when;
    }

    std::filesystem::path other_;
};

TEST_F(WindowRestoredPage, TheManualComesBackAtItsScrollAfterARestartAndAfterAnotherProject) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_NO_FATAL_FAILURE(open_manual());
    const std::vector<std::string> top = page_lines();
    // The wheel over the page, three notches at a time, until the page has moved well down.
    const auto region = app_->layout().editor();
    const QPointF over_page(region.x + region.width / 2, region.y + region.height / 2);
    for (int turn = 0; turn < 3; ++turn)
        ui().scroll(over_page, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -3});
    ASSERT_TRUE(pump_until([&] {
        const auto& kept = studio().editor.markdown_scroll;
        const auto found = kept.find(studio().editor.active_pane().id);
        return found != kept.end() && found->second > 100 && !studio().editor.pending_wheel;
    }));
    const float offset = studio().editor.markdown_scroll.at(studio().editor.active_pane().id);
    ASSERT_NEAR(*page_offset(), offset, 0.5f);
    const std::vector<std::string> lines = page_lines();
    ASSERT_NE(lines, top) << "the wheel did not move the page";

    // File ▸ Quit: the settings file keeps the page by its catalog identifier, with its scroll.
    ASSERT_TRUE(choose("File", "Quit"));
    ASSERT_TRUE(pump_until([&] { return ui().host().exit_requested(); }));
    const auto leaf = saved_page_leaf();
    ASSERT_TRUE(leaf) << read_file(home_ / "settings.json");
    EXPECT_EQ(leaf->doc, "Studio/User's Manual");
    ASSERT_TRUE(leaf->doc_scroll);
    EXPECT_NEAR(*leaf->doc_scroll, offset, 0.01f);

    // The program started again on its settings file opens the last project with the page in front, where it was.
    ui_.reset();
    app_.reset();
    start();
    ASSERT_TRUE(app_->has_project());
    ASSERT_NO_FATAL_FAILURE(show_window());
    ASSERT_NO_FATAL_FAILURE(expect_page_as_left("after the restart", offset, lines));

    // Another tab and back: the page is where it was left, though it was not drawn meanwhile.
    ASSERT_NO_FATAL_FAILURE(click_text("main.asm"));
    ASSERT_TRUE(pump_until([&] { return studio().editor.active_file_path() == (root_ / "main.asm").string(); }));
    ASSERT_NO_FATAL_FAILURE(click_text("User's Manual"));
    ASSERT_TRUE(pump_until([&] { return page_offset().has_value(); }));
    ASSERT_NO_FATAL_FAILURE(expect_page_as_left("after main.asm's tab", offset, lines));

    // Away to the other project and back again.
    ASSERT_NO_FATAL_FAILURE(open_recent(other_));
    EXPECT_FALSE(shows("User's Manual")) << all_texts();
    ASSERT_NO_FATAL_FAILURE(open_recent(root_));
    ASSERT_NO_FATAL_FAILURE(expect_page_as_left("after Open Recent Project", offset, lines));
}

} // namespace
} // namespace studio::app::testing
