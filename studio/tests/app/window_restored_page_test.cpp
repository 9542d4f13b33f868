// A documentation page the user read comes back where it was left: the User's Manual opened from the Docs panel and
// scrolled with the wheel is kept in the settings file at quit, and the program started again on that file shows the
// page's tab at the same place; so does the project opened again after another one with Open Recent Project.

#include "app/editor_window.hpp"

#include <studio/app/projects/recent_checking.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <ui/keys/control_chords.hpp>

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
        ASSERT_NO_FATAL_FAILURE(search_docs("User's Manual"));
        ASSERT_NO_FATAL_FAILURE(click_text("User's Manual · Studio"));
        ASSERT_TRUE(pump_until([&] { return page_offset().has_value(); })) << all_texts();
    }

    // The front page's scroll area as the window last laid it out: where it lies and how far it is scrolled.
    struct PageArea {
        QRectF bounds;
        float offset = 0;
    };
    std::optional<PageArea> page_area() {
        if (studio().editor.tabs.empty() || !studio().editor.markdown_panes.contains(studio().editor.active_pane().id))
            return std::nullopt;
        struct Reader : gui::Operation {
            gui::Id id{""};
            std::optional<PageArea> area;
            void scrollable(const std::optional<gui::Id>& at, const QRectF& bounds, const QRectF&, QPointF,
                            gui::ScrollTarget& target) override {
                if (at == id)
                    area = PageArea{bounds, static_cast<float>(target.offset().y())};
            }
        };
        auto reader = std::make_shared<Reader>();
        reader->id = editor::render::page_scroll_id(studio().editor.active_pane().id);
        ui().runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{reader}, {}}});
        return reader->area;
    }
    std::optional<float> page_offset() {
        const auto area = page_area();
        return area ? std::optional(area->offset) : std::nullopt;
    }

    // What the window draws of the page, left of its scroll bar, with the pointer away over the sidebar.
    QImage page_pixels() {
        const auto area = page_area();
        EXPECT_TRUE(area) << all_texts();
        if (!area)
            return {};
        ui().move_to(QPointF(20, area->bounds.center().y()));
        return ui().render().copy(area->bounds.adjusted(0, 0, -16, 0).toAlignedRect());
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

    // File ▸ Open Recent Project… and a click on the project's name, all with the pointer.
    void open_recent(const std::filesystem::path& folder) {
        // The File menu opened with a click offers it once a job has found the other project still there.
        ASSERT_TRUE(pump_until([&] { return recent_checking::openable(studio()).size() == 1; }));
        ASSERT_NO_FATAL_FAILURE(click_text("File"));
        ASSERT_NO_FATAL_FAILURE(click_text("Open Recent Project…"));
        const std::string name = folder.filename().string();
        ASSERT_TRUE(pump_until([&] { return shows(name); })) << all_texts();
        ASSERT_NO_FATAL_FAILURE(click_text(name));
        ASSERT_TRUE(pump_until(
            [&] { return studio().has_project() && std::filesystem::equivalent(studio().project->root, folder); }));
        ASSERT_TRUE(pump_until([&] { return !studio().editor.io_pending() && !studio().restore_markdown_scroll; }));
    }

    // The manual's tab is in front, scrolled as it was left, showing the same lines.
    void expect_page_as_left(const char* when, float offset, const QImage& pixels) {
        EXPECT_TRUE(shows("User's Manual")) << when << ": " << all_texts();
        const auto shown = page_offset();
        ASSERT_TRUE(shown) << when << ": the manual is not the front tab: " << all_texts();
        EXPECT_NEAR(*shown, offset, 0.5f) << when;
        EXPECT_TRUE(page_pixels() == pixels) << when << ": the page shows other lines than it did";
    }

    std::filesystem::path other_;
};

TEST_F(WindowRestoredPage, TheManualComesBackAtItsScrollAfterARestartAndAfterAnotherProject) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_NO_FATAL_FAILURE(open_manual());
    const QImage top = page_pixels();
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
    const QImage pixels = page_pixels();
    ASSERT_FALSE(pixels == top) << "the wheel did not move the page";

    // ⌘Q: the settings file keeps the page by its catalog identifier, with its scroll.
    const auto quit =
        ui::keys::chord_keys(studio().editor.keymap_profile == editor::app::KeymapProfile::Vim ? 1 : 0, "⌘Q");
    key(gui::Key::character(quit.key), quit.modifiers);
    ASSERT_TRUE(pump_until([&] { return ui().host().exit_requested(); }))
        << "transition " << studio().pending_transition.has_value() << " waiting " << studio().quitting.waiting
        << " prompt " << studio().editor.prompt.has_value() << ": " << all_texts();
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
    ASSERT_NO_FATAL_FAILURE(expect_page_as_left("after the restart", offset, pixels));

    // Another tab and back: the page is where it was left, though it was not drawn meanwhile.
    ASSERT_NO_FATAL_FAILURE(click_text("main.asm"));
    ASSERT_TRUE(pump_until([&] { return studio().editor.active_file_path() == (root_ / "main.asm").string(); }));
    ASSERT_NO_FATAL_FAILURE(click_text("User's Manual"));
    ASSERT_TRUE(pump_until([&] { return page_offset().has_value(); }));
    ASSERT_NO_FATAL_FAILURE(expect_page_as_left("after main.asm's tab", offset, pixels));

    // Away to the other project and back again.
    ASSERT_NO_FATAL_FAILURE(open_recent(other_));
    EXPECT_FALSE(page_offset()) << "the other project shows the manual";
    ASSERT_NO_FATAL_FAILURE(open_recent(root_));
    ASSERT_NO_FATAL_FAILURE(expect_page_as_left("after Open Recent Project", offset, pixels));
}

} // namespace
} // namespace studio::app::testing
