#include "render_fixtures.hpp"
#include "modes/key_fixture.hpp"

#include <editor/render/color_picker.hpp>
#include <editor/render/view.hpp>

#include <gui/clip_report.hpp>
#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace editor::render {
namespace {

using testing::editor_with_text;

app::StripTarget picker_first_tab(const app::EditorApp& editor) {
    return {app::TargetKind::Tab, editor.tabs.entries()[0].id};
}

// The picker asks for the press, 8 below it, never left of or above the area's corner; its drawn size keeps
// it inside the area (below).
TEST(ColorPicker, AsksToStandJustBelowThePress) {
    struct Case {
        app::Point at;
        std::pair<float, float> expected;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases{
        {{100, 20}, {100, 28}},
        {{900, 590}, {900, 598}},
        {{-30, -30}, {0, 0}},
        {{nan, nan}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto editor = editor_with_text("x");
        editor.color_menu = app::ColorMenu{picker_first_tab(editor), c.at, 0};
        EXPECT_EQ(color_picker_position(editor), c.expected) << c.at.x << "," << c.at.y;
    }
}

// The texts drawn, with where each lies.
std::vector<std::pair<QRectF, std::string>> drawn_texts(gui::Headless<app::EditorApp, app::Message>& ui) {
    struct Finder : gui::Operation {
        std::vector<std::pair<QRectF, std::string>> texts;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            texts.emplace_back(bounds, t);
        }
    };
    auto finder = std::make_shared<Finder>();
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return std::move(finder->texts);
}

// A secondary press on a tab far along the strip opens the picker as wide as its swatches make it (wider at a
// larger text size), whole inside the area: moved back left from the press by what it needs, and right at the
// press where it fits.
TEST(ColorPicker, OpenedOnAnyTabShowsEverySwatchInsideTheArea) {
    struct Case {
        float font_size;
        bool far_tab; // the last tab on the strip, else the first
        bool moved_left;
    };
    const QSize area(1024, 400);
    for (const auto& c : {Case{15, true, true}, Case{17, true, true}, Case{17, false, false}}) {
        auto editor = editor_with_text("x");
        editor.font_size = c.font_size;
        for (int i = 0; i < 7; ++i)
            testing::send(editor, app::msg::NewTab{});
        gui::ClipWatch clips;
        gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), testing::whole_editor(), area);
        ui->render();
        std::vector<QRectF> tabs;
        // The tabs' titles along the strip (not its one-character buttons: close, new tab, scroll).
        for (const auto& [bounds, text] : drawn_texts(ui))
            if (bounds.top() < 30 && bounds.right() < area.width() && text.size() > 3)
                tabs.push_back(bounds);
        ASSERT_GE(tabs.size(), 6u);
        std::sort(tabs.begin(), tabs.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
        const QPointF on_tab = c.far_tab ? tabs.back().center() : tabs.front().center();
        ASSERT_GT(tabs.back().center().x(), 650) << "the strip reaches past the middle of the window";
        ui->move_to(on_tab);
        ui->click(on_tab, gui::MouseButton::Right);
        ui->release(gui::MouseButton::Right);
        ASSERT_TRUE(ui.state().color_menu);
        ui->render();
        const std::size_t swatches = 1 + ui.state().theme.tab_palette.size();
        const auto texts = drawn_texts(ui);
        std::optional<QRectF> title;
        for (const auto& [bounds, text] : texts)
            if (text == "Tab colour")
                title = bounds;
        ASSERT_TRUE(title);
        // The swatches below the title (a tab's own marks on the strip above are no swatches): the new tabs have no
        // colour, so "Auto" carries the tick (the footer's "Auto" is no swatch).
        std::vector<QRectF> drawn;
        for (const auto& [bounds, text] : texts)
            if (bounds.top() > title->top() && (text == "Auto \u221A" || text == "\u25CF"))
                drawn.push_back(bounds);
        ASSERT_EQ(drawn.size(), swatches);
        for (const QRectF& swatch : drawn) {
            EXPECT_GE(swatch.left(), 0);
            EXPECT_LE(swatch.right(), area.width()) << "a swatch runs off the right edge";
            EXPECT_LE(swatch.bottom(), area.height()) << "a swatch runs off the bottom edge";
        }
        if (c.moved_left)
            EXPECT_LT(title->left(), on_tab.x() - 50) << "the picker stands left of the press, by its own width";
        else
            EXPECT_LT(std::abs(title->left() - (on_tab.x() + 10)), 2) << "the picker stands at the press";
        EXPECT_EQ(clips.take(), std::vector<gui::ClipReport>{});
    }
}

TEST(ColorPicker, ShownOnlyWhileOpenAndItsTargetLives) {
    auto editor = editor_with_text("x");
    EXPECT_FALSE(color_picker_overlay(editor));
    editor.color_menu = app::ColorMenu{picker_first_tab(editor), {10, 10}, 0};
    EXPECT_TRUE(color_picker_overlay(editor));
    editor.color_menu = app::ColorMenu{{app::TargetKind::Group, 77}, {10, 10}, 0};
    EXPECT_FALSE(color_picker_overlay(editor));
}

// A group's cursor moves over the group colours, a tab's over the tab palette.
TEST(ColorPicker, CursorStaysWithinThePaletteOfItsTarget) {
    auto editor = editor_with_text("x");
    editor.theme.tab_palette.resize(2);
    editor.theme.group_colors.resize(5);
    auto group = editor.tabs.create_group({editor.tabs.entries()[0].id});
    ASSERT_TRUE(group);
    for (auto [target, steps, expected] :
         std::vector<std::tuple<app::StripTarget, int, std::uint64_t>>{{picker_first_tab(editor), 9, 2},
                                                                       {{app::TargetKind::Group, *group}, 9, 5},
                                                                       {picker_first_tab(editor), -3, 0}}) {
        testing::send(editor, app::msg::OpenColorMenu{target});
        ASSERT_TRUE(editor.color_menu);
        for (int i = 0; i < std::abs(steps); ++i)
            testing::send(editor, app::msg::MoveColorSelection{steps > 0 ? 1 : -1});
        EXPECT_EQ(editor.color_menu->highlighted, expected);
        testing::send(editor, app::msg::CloseColorMenu{});
    }
}

// Through the whole view: a secondary press on the tab opens the picker there; "Auto" takes the tab's
// colour away; the keys pick a slot; a press outside closes it.
TEST(ColorPicker, OpenedOnTheTabPickedAndDismissed) {
    auto editor = editor_with_text("x");
    const auto tab = editor.tabs.entries()[0].id;
    editor.tab_colors[tab] = 2;
    gui::Headless<app::EditorApp, app::Message> ui(std::move(editor), testing::whole_editor(), QSize(800, 400));
    const auto& state = ui.state();
    ui->render();
    const QPointF on_tab(20, 12);
    ui->move_to(on_tab);
    ui->click(on_tab, gui::MouseButton::Right);
    ui->release(gui::MouseButton::Right);
    ASSERT_TRUE(state.color_menu);
    EXPECT_EQ(state.color_menu->target, (app::StripTarget{app::TargetKind::Tab, tab}));
    EXPECT_EQ(state.color_menu->highlighted, 3u) << "the cursor starts on the tab's colour";

    ui->render();
    const auto [x, y] = color_picker_position(state);
    const float s = interface_scale(state.font_size);
    // The card's padding, the title's line and the column's spacing, then the middle of "Auto".
    const QPointF on_auto(x + 10 + 12 * s, y + 10 + 13 * 1.3 + 6 + 12 * s);
    ui->click(on_auto);
    ui->release();
    EXPECT_FALSE(state.color_menu);
    EXPECT_FALSE(state.tab_colors.contains(tab));

    ui->move_to(on_tab);
    ui->click(on_tab, gui::MouseButton::Right);
    ui->release(gui::MouseButton::Right);
    ASSERT_TRUE(state.color_menu);
    for (auto key : {gui::NamedKey::ArrowRight, gui::NamedKey::ArrowRight, gui::NamedKey::ArrowLeft,
                     gui::NamedKey::ArrowLeft, gui::NamedKey::ArrowRight, gui::NamedKey::Enter})
        testing::send(ui.state(), app::msg::KeyEvent{gui::keyboard::Event(testing::named_press(key))});
    EXPECT_FALSE(state.color_menu);
    EXPECT_EQ(state.tab_colors.at(tab), 0u) << "slot 1 of the picker is palette slot 0";

    ui->move_to(on_tab);
    ui->click(on_tab, gui::MouseButton::Right);
    ui->release(gui::MouseButton::Right);
    ASSERT_TRUE(state.color_menu);
    ui->render();
    ui->click({700, 350});
    ui->release();
    EXPECT_FALSE(state.color_menu);
    EXPECT_EQ(state.tab_colors.at(tab), 0u);
}

} // namespace
} // namespace editor::render
