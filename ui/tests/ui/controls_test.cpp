/*
 * Checks the shared controls in two ways. The first tests call the padding and style functions
 * directly with a status and compare the returned values. The later ones put the buttons, the
 * clearable field and the modal layer into a small headless application, where a click yields a
 * message, the update function stores it in the host and the test reads the host. Click positions
 * follow from the order and height of the rows in the view, so layout changes there affect these
 * tests.
 */
#include <ui/controls.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

using namespace ui;
using gui::ButtonStatus;
using gui::Color;

namespace {

const Color red = Color::rgb(1, 0, 0);
const Color blue{0, 0, 1, 0.5f};

} // namespace

TEST(Controls, PaddingsRoundHalvesAwayFromZero) {
    // The paddings at scale 1 are 2 and 6. At 1.25 they become 2.5 and 7.5, which round up to 3
    // and 8.
    EXPECT_EQ(icon_button_padding(1.25f), gui::Padding::symmetric(3, 8));
    EXPECT_EQ(icon_button_padding(1.0f), gui::Padding::symmetric(2, 6));
    // Rounding halves to the even neighbour would give 12 here.
    EXPECT_EQ(round_padding(12.5f), 13);
}

TEST(Controls, ButtonStyles) {
    EXPECT_EQ(icon_button_style(red, ButtonStatus::Active).background, Color::transparent());
    EXPECT_EQ(icon_button_style(red, ButtonStatus::Hovered).background, red.with_alpha(0.2f));
    EXPECT_EQ(icon_button_style(red, ButtonStatus::Disabled).text_color, red.with_alpha(0.35f));
    // Without a message an icon button never shows a hover background.
    EXPECT_EQ(icon_button_style_for_icon(red, false, ButtonStatus::Hovered).background, Color::transparent());
    // A missing message overrides the status: even an active button takes the dimmed text colour
    // of a disabled one.
    EXPECT_EQ(icon_button_style_for_icon(red, false, ButtonStatus::Active).text_color, red.with_alpha(0.35f));
    auto accent = accent_button_style(red, ButtonStatus::Active);
    // The accent button is tinted even at rest, unlike the icon button, and pressing raises the
    // alpha from 0.12 to 0.25.
    EXPECT_EQ(accent.background, red.with_alpha(0.12f));
    EXPECT_EQ(accent.border, (gui::Border{red, 1.0f, gui::Radius::all(4.0f)}));
    EXPECT_EQ(accent_button_style(red, ButtonStatus::Pressed).background, red.with_alpha(0.25f));
    EXPECT_EQ(accent_button_style(red, ButtonStatus::Disabled).border.color, red.with_alpha(0.35f));
}

TEST(Controls, FieldAndScrollbarStyles) {
    auto rest = text_field(red, blue, red, gui::TextInputStatus::Active);
    // At rest the border is the accent at 0.5 · 0.35 = 0.175 alpha; with focus it is the accent
    // unchanged.
    EXPECT_EQ(rest.border.color, blue.scale_alpha(0.35f));
    EXPECT_EQ(text_field(red, blue, red, gui::TextInputStatus::FocusedHovered).border.color, blue);
    EXPECT_EQ(rest.placeholder, red.scale_alpha(0.45f));
    EXPECT_EQ(rest.selection, blue.scale_alpha(0.35f));

    using Kind = gui::ScrollableStatus::Kind;
    using gui::ScrollbarAxis;
    // The third argument is held within bounds: 1.5 still gives a resting alpha of 0.1, and -1.0
    // gives 0 rather than a negative alpha.
    auto at_rest = scrollbar_at(red, blue, 1.5f, {Kind::Active, std::nullopt});
    EXPECT_EQ(at_rest.vertical_rail.scroller, red.with_alpha(0.1f));
    auto hidden = scrollbar_at(red, blue, -1.0f, {Kind::Active, std::nullopt});
    EXPECT_EQ(hidden.vertical_rail.scroller, red.with_alpha(0.0f));
    // Hovering brightens only the scrollbar of the named axis. The other one keeps its resting
    // look, which is invisible at -1.0.
    auto hovered = scrollbar_at(red, blue, -1.0f, {Kind::Hovered, ScrollbarAxis::Horizontal});
    EXPECT_EQ(hovered.horizontal_rail.scroller, red.scale_alpha(0.32f));
    EXPECT_EQ(hovered.vertical_rail.scroller, red.with_alpha(0.0f));
    // Dragging switches the scroller from the first colour to the second, so the alpha is 0.5 ·
    // 0.55 = 0.275.
    auto dragged = scrollbar(red, blue, {Kind::Dragged, ScrollbarAxis::Vertical});
    EXPECT_EQ(dragged.vertical_rail.scroller, blue.scale_alpha(0.55f));
    EXPECT_EQ(dragged.vertical_rail.background, std::nullopt);
}

TEST(Controls, BandsAndChips) {
    EXPECT_EQ(band_style(red, 0).background, std::nullopt);
    // The two radii mirror each other: 2 rounds the first and last corner, 9 the two between them.
    EXPECT_EQ(band_style(red, 2).border.radius, (gui::Radius{4, 0, 0, 4}));
    EXPECT_EQ(band_style(red, 9).border.radius, (gui::Radius{0, 4, 4, 0}));
    EXPECT_EQ(band_style(red, 3).background, red.with_alpha(0.1f));

    auto active = tab_chip_style(red, blue, chip_active);
    EXPECT_EQ(active.text_color, red);
    EXPECT_EQ(active.border.width, 0);
    // A drop target swaps the text to the second colour and gains a border, while its faint fill
    // still comes from the first.
    auto target = tab_chip_style(red, blue, chip_drop_target);
    EXPECT_EQ(target.background, red.with_alpha(0.08f));
    EXPECT_EQ(target.text_color, blue);
    EXPECT_EQ(target.border.width, 1);
    // With no flag the chip has a transparent colour as background, where a band with 0 has no
    // background value at all.
    EXPECT_EQ(tab_chip_style(red, blue, 0).background, Color::transparent());
}

namespace {

struct ControlPressed {
    int which;
};
struct ControlTyped {
    std::string value;
};
struct ControlCleared {};
using ControlMessage = std::variant<ControlPressed, ControlTyped, ControlCleared>;

// The value starts non-empty because the view offers the clear icon only then. No message changes
// the modal flag, so a test sets it before the application starts.
struct ControlHost {
    std::vector<int> pressed;
    std::string value = "abc";
    bool modal = false;
};

gui::Application<ControlHost, ControlMessage> controls_app() {
    gui::Application<ControlHost, ControlMessage> app;
    app.update = [](ControlHost& host, ControlMessage message) -> gui::Task<ControlMessage> {
        // The last branch takes whatever is neither pressed nor typed, today only ControlCleared.
        // A further message type would also clear the value unless it gets its own branch.
        if (auto* p = std::get_if<ControlPressed>(&message))
            host.pressed.push_back(p->which);
        else if (auto* t = std::get_if<ControlTyped>(&message))
            host.value = t->value;
        else
            host.value.clear();
        return {};
    };
    app.view = [](const ControlHost& host) {
        const auto theme = core::theme::Theme::neon_retro();
        auto input = gui::text_input<ControlMessage>("search", host.value).on_input([](std::string v) {
            return ControlMessage(ControlTyped{v});
        });
        // The rows start at about 0, 24.8, 49.6 and 69.6 pixels. The second button has no message,
        // which is why the number 2 never appears among the pressed ones.
        auto page = gui::column<ControlMessage>(
            {icon_button<ControlMessage>("+", ControlMessage(ControlPressed{1}), ui::to_gui(theme.accent), 1.0f),
             icon_button<ControlMessage>("-", std::nullopt, ui::to_gui(theme.accent), 1.0f),
             icons::icon_button<ControlMessage>(ui::icons::Icon::Trash, ControlMessage(ControlPressed{3}),
                                                ui::to_gui(theme.accent), 1.0f),
             gui::container(clearable_field<ControlMessage>(input, !host.value.empty(), ControlCleared{},
                                                            ui::to_gui(theme.fg), 4, 8, 1.0f))
                 .width(gui::Length::fixed(300))});
        // The stack fills the window so that a layer above the page can cover all of it, not just
        // the part the column takes up.
        auto layers = gui::stack<ControlMessage>({gui::Element<ControlMessage>(page)})
                          .width(gui::Length::fill())
                          .height(gui::Length::fill());
        if (host.modal)
            layers.push(modal<ControlMessage>(gui::text("dialog"), ui::to_gui(theme.scrim)));
        return gui::Element<ControlMessage>(layers);
    };
    return app;
}

} // namespace

TEST(ControlsView, ButtonsPublishOnlyWithAMessage) {
    gui::Headless<ControlHost, ControlMessage> ui(ControlHost{}, controls_app(), {400, 300});
    ui->render();
    // Rows: each icon button is 16·1.3 high text plus 2+2 padding ≈ 24.8 pixels.
    ui->click({10, 12});
    // This lands in the second row, 24.8 to 49.6, so the list still holds only the first press.
    ui->click({10, 37});
    EXPECT_EQ(ui.state().pressed, std::vector<int>{1});
    ui->click({10, 58});
    EXPECT_EQ(ui.state().pressed, (std::vector<int>{1, 3}));
}

TEST(ControlsView, TheClearIconClearsAndDisappears) {
    gui::Headless<ControlHost, ControlMessage> ui(ControlHost{}, controls_app(), {400, 300});
    ui->render();
    // Two text buttons and the 20 pixel icon button lie above the field, so its top is at 69.6 and
    // the click goes to about 81.6.
    auto field_top = 24.8 * 2 + 20.0;
    // The icon sits 8 pixels from the right edge of the 300-pixel field, 12 pixels wide.
    ui->click({300 - 8 - 6, field_top + 12});
    EXPECT_EQ(ui.state().value, "");
}

TEST(ControlsView, TheModalLayerBlocksTheViewBehindIt) {
    ControlHost host;
    host.modal = true;
    gui::Headless<ControlHost, ControlMessage> ui(host, controls_app(), {400, 300});
    QImage image = ui->render();
    // The same point presses the first button when no modal is shown.
    ui->click({10, 12});
    EXPECT_TRUE(ui.state().pressed.empty());
    // The scrim covers the whole window, also where the view behind it draws nothing.
    gui::Headless<ControlHost, ControlMessage> plain(ControlHost{}, controls_app(), {400, 300});
    EXPECT_NE(image.pixelColor(399, 299), plain->render().pixelColor(399, 299));
}

TEST(ControlsView, TintedIconsUseTheColourAndItsOpacity) {
    struct Empty {};
    gui::Application<Empty, ControlMessage> app;
    app.update = [](Empty&, ControlMessage) -> gui::Task<ControlMessage> { return {}; };
    app.view = [](const Empty&) {
        return gui::Element<ControlMessage>(gui::container(gui::Element<ControlMessage>(ui::icons::tinted(
                                                               ui::icons::Icon::Circle, Color{1, 0, 0, 0.35f}, 48)))
                                                .style(gui::ContainerStyle{.background = Color::white()}));
    };
    // The window is exactly as large as the icon, so pixel positions in the image are positions
    // within the icon.
    gui::Headless<Empty, ControlMessage> ui(Empty{}, app, {48, 48});
    QImage image = ui->render();
    // The circle's stroke crosses the middle of the left edge: red mixed into white at 35 %.
    QColor stroke = image.pixelColor(4, 24);
    EXPECT_NEAR(stroke.redF(), 1.0, 0.02);
    // Where the stroke fully covers the pixel, green is 1 - 0.35 = 0.65 while red stays 1. Partial
    // cover would push green towards 1.
    EXPECT_NEAR(stroke.greenF(), 0.65, 0.1);
    // The centre stays white: strokes only, no fill.
    EXPECT_EQ(image.pixelColor(24, 24), QColor(255, 255, 255));
}
