// The sidebar's row of tabs drawn in the headless window: where Explorer, Docs and Outline fit the column they
// all show and no arrows are drawn; in a column too narrow for them the arrows come, and the tab chosen with its
// chord is scrolled into sight.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace studio::app::testing {
namespace {

// Where the strip shows its content now: the area's bounds and how far it is scrolled.
template <class Ui> std::optional<std::pair<QRectF, QPointF>> tab_strip_area(Ui& ui) {
    struct Finder : gui::Operation {
        std::optional<std::pair<QRectF, QPointF>> area;
        void scrollable(const std::optional<gui::Id>& id, const QRectF& bounds, const QRectF&, QPointF position,
                        gui::ScrollTarget&) override {
            if (id == gui::Id("studio-sidebar-tabs"))
                area = std::pair(bounds, position);
        }
    };
    auto finder = std::make_shared<Finder>();
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return finder->area;
}

class SidebarTabStrip : public StudioFixture {};

TEST_F(SidebarTabStrip, ShowsEveryTabThatFitsAndScrollsTheChosenOneIntoSight) {
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    start(root_.string());
    settle();
    struct StripCase {
        float sidebar_width;
        float text_size;
        bool arrows;
    };
    for (const StripCase c : {StripCase{240, 15, true}, StripCase{300, 15, false}, StripCase{240, 24, true}}) {
        SCOPED_TRACE(::testing::Message() << c.sidebar_width << " wide, text " << c.text_size);
        app_->sidebar_width = c.sidebar_width;
        // The editor's text size, which the studio adopts with the cell measured at it.
        app_->editor.font_size = c.text_size;
        send(msg::Noop{});
        app_->sidebar_visible = true;
        app_->sidebar_panel = SidebarPanel::Explorer;
        app_->window_width = 1024;
        app_->window_height = 768;
        gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
        ui->render();
        const auto in_sidebar = [&](std::string_view label) {
            return std::ranges::any_of(drawn_texts(ui), [&](const auto& drawn) {
                return drawn.second == label && drawn.first.left() >= 0 && drawn.first.right() <= c.sidebar_width;
            });
        };
        EXPECT_EQ(in_sidebar("›"), c.arrows);
        EXPECT_EQ(in_sidebar("‹"), c.arrows);
        // The chords of Window ▸ Show Docs and Show Outline; each tab is brought into the strip's sight.
        for (const auto& [key, label, panel] :
             {std::tuple{"d", "Docs", SidebarPanel::Docs}, std::tuple{"l", "Outline", SidebarPanel::Outline}}) {
            SCOPED_TRACE(label);
            ui->press_key(gui::Key::character(key), gui::Modifiers{.shift = true, .control = true, .alt = true});
            ui->render();
            EXPECT_EQ(ui.state().app->sidebar_panel, panel);
            const auto area = tab_strip_area(ui);
            ASSERT_TRUE(area);
            // The tab's label where the strip lays it out, before its scroll.
            std::optional<QRectF> tab;
            for (const auto& [bounds, text] : drawn_texts(ui))
                if (text == label && bounds.left() >= area->first.left() - 0.5 &&
                    bounds.center().y() >= area->first.top() && bounds.center().y() <= area->first.bottom())
                    tab = bounds;
            ASSERT_TRUE(tab);
            const QRectF seen = tab->translated(-area->second);
            EXPECT_GE(seen.left(), area->first.left() - 0.5) << label << " is out of the strip's sight";
            EXPECT_LE(seen.right(), area->first.right() + 0.5) << label << " is out of the strip's sight";
        }
        if (!c.arrows) {
            for (const char* label : {"Explorer", "Docs", "Outline"})
                EXPECT_TRUE(in_sidebar(label)) << label;
        }
        app_ = std::move(ui.state().app);
    }
}

} // namespace
} // namespace studio::app::testing
