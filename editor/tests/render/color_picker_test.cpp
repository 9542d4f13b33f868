#include "render_fixtures.hpp"
#include "modes/key_fixture.hpp"

#include <editor/render/color_picker.hpp>
#include <editor/render/view.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace editor::render {
namespace {

using testing::editor_with_text;

app::StripTarget picker_first_tab(const app::EditorApp& editor) {
    return {app::TargetKind::Tab, editor.tabs.entries()[0].id};
}

TEST(ColorPicker, PlacedAtThePressAndKeptInsideTheArea) {
    struct Case {
        app::Point at;
        std::optional<std::pair<float, float>> area;
        std::pair<float, float> expected;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases{
        {{100, 20}, std::pair{1000.0f, 600.0f}, {100, 28}},
        {{900, 20}, std::pair{1000.0f, 600.0f}, {750, 28}},   // kept 250 from the right edge
        {{100, 590}, std::pair{1000.0f, 600.0f}, {100, 520}}, // and 80 from the bottom
        {{100, 20}, std::pair{240.0f, 600.0f}, {0, 28}},      // a narrow area keeps it at 0
        {{100, 20}, std::pair{240.0f, 50.0f}, {0, 0}},
        {{-30, -30}, std::nullopt, {0, 0}},
        {{900, 700}, std::nullopt, {900, 708}}, // no size known: no right or bottom limit
        {{nan, nan}, std::pair{1000.0f, 600.0f}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto editor = editor_with_text("x");
        editor.region_size = c.area;
        editor.color_menu = app::ColorMenu{picker_first_tab(editor), c.at, 0};
        EXPECT_EQ(color_picker_position(editor), c.expected) << c.at.x << "," << c.at.y;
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
