#include <ui/controls.hpp>
#include <ui/pick_list.hpp>
#include <gtest/gtest.h>
#include <gui/headless.hpp>
#include <variant>

using namespace ui;
using core::theme::Theme;
using gui::Color;

namespace {

Theme with_colours(Color surface, Color surface_2, Color accent) {
    Theme theme = Theme::neon_retro();
    auto as_theme = [](Color c) { return core::theme::Color{c.r, c.g, c.b, c.a}; };
    theme.surface = as_theme(surface);
    theme.surface_2 = as_theme(surface_2);
    theme.accent = as_theme(accent);
    return theme;
}

void expect_colour(Color actual, Color expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-6);
    EXPECT_NEAR(actual.g, expected.g, 1e-6);
    EXPECT_NEAR(actual.b, expected.b, 1e-6);
    EXPECT_NEAR(actual.a, expected.a, 1e-6);
}

} // namespace

TEST(DropdownTheme, FieldStylesByStatus) {
    const Color surface_2 = Color::rgb8(20, 40, 60);
    const Color accent = Color::rgb8(220, 140, 60, 0.8f);
    const Theme theme = with_colours(Color::rgb8(10, 10, 10), surface_2, accent);
    const DropdownTheme d = DropdownTheme::from(theme);

    // 12 % and 18 % of the way from (20, 40, 60) toward (220, 140, 60); the opacity stays surface_2's.
    const Color hovered{(20 + 200 * 0.12f) / 255, (40 + 100 * 0.12f) / 255, 60 / 255.0f, 1.0f};
    const Color opened{(20 + 200 * 0.18f) / 255, (40 + 100 * 0.18f) / 255, 60 / 255.0f, 1.0f};
    struct Case {
        PickListStatus status;
        Color background;
        Color border;
        Color arrow;
    };
    const Case cases[] = {
        {PickListStatus::Active, surface_2, accent.scale_alpha(0.35f), ui::to_gui(theme.muted)},
        {PickListStatus::Hovered, hovered, accent, accent},
        {PickListStatus::Opened, opened, accent, accent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        const PickListFieldStyle style = d.field(c.status);
        expect_colour(style.background, c.background);
        expect_colour(style.border.color, c.border);
        EXPECT_EQ(style.border.width, 1.0f);
        EXPECT_EQ(style.border.radius, gui::Radius::all(4.0f));
        expect_colour(style.text, ui::to_gui(theme.fg));
        expect_colour(style.arrow, c.arrow);
    }
}

TEST(DropdownTheme, ListAndScrollBarStyles) {
    const Theme theme = Theme::neon_retro();
    const DropdownTheme d = DropdownTheme::from(theme);
    const PickListMenuStyle list = d.list();
    EXPECT_EQ(list.background, ui::to_gui(theme.surface));
    EXPECT_EQ(list.border, (gui::Border{ui::to_gui(theme.accent), 1.0f, gui::Radius::all(4.0f)}));
    EXPECT_EQ(list.text, ui::to_gui(theme.fg));
    EXPECT_EQ(list.highlighted_text, ui::to_gui(theme.accent));
    EXPECT_EQ(list.highlighted_background, ui::to_gui(theme.accent).scale_alpha(0.18f));
    EXPECT_EQ(list.shadow, gui::Shadow{});

    using Kind = gui::ScrollableStatus::Kind;
    using Axis = gui::ScrollbarAxis;
    struct Case {
        gui::ScrollableStatus status;
        Color vertical;
        Color horizontal;
    };
    const Color resting = ui::to_gui(theme.fg).scale_alpha(0.1f);
    const Case cases[] = {
        {{Kind::Active, std::nullopt}, resting, resting},
        {{Kind::Hovered, std::nullopt}, resting, resting},
        {{Kind::Hovered, Axis::Vertical}, ui::to_gui(theme.fg).scale_alpha(0.32f), resting},
        {{Kind::Hovered, Axis::Horizontal}, resting, ui::to_gui(theme.fg).scale_alpha(0.32f)},
        {{Kind::Dragged, Axis::Vertical}, ui::to_gui(theme.accent).scale_alpha(0.55f), resting},
        {{Kind::Dragged, Axis::Horizontal}, resting, ui::to_gui(theme.accent).scale_alpha(0.55f)},
    };
    for (const Case& c : cases) {
        const gui::ScrollableStyle style = d.scrollbar(c.status);
        const gui::ScrollableStyle toolkit = gui::default_scrollable_style(c.status);
        EXPECT_EQ(style.vertical_rail.scroller, c.vertical);
        EXPECT_EQ(style.horizontal_rail.scroller, c.horizontal);
        EXPECT_EQ(style.vertical_rail.scroller_border.radius, gui::Radius::all(2.0f));
        EXPECT_EQ(style.horizontal_rail.scroller_border.radius, gui::Radius::all(2.0f));
        // The rails themselves keep the toolkit's look.
        EXPECT_EQ(style.vertical_rail.background, toolkit.vertical_rail.background);
        EXPECT_EQ(style.vertical_rail.border, toolkit.vertical_rail.border);
        EXPECT_EQ(style.container, toolkit.container);
    }
}

TEST(DropdownTheme, BaseThemeFollowsTheSurfaceLuminance) {
    // Pure white is light, and the colours still come from the system theme.
    const Theme white = with_colours(Color::white(), Color::rgb8(250, 250, 250), Color::rgb8(0, 90, 200));
    const DropdownTheme light = DropdownTheme::from(white);
    EXPECT_EQ(light.base, BaseTheme::Light);
    EXPECT_EQ(light.field(PickListStatus::Active).background, to_gui(white.surface_2));
    EXPECT_EQ(light.list().background, Color::white());
    EXPECT_EQ(light.list().text, to_gui(white.fg));

    // 0.2126·0.5 + 0.7152·0.5 + 0.0722·0.5 is exactly 0.5: light.
    EXPECT_EQ(relative_luminance(Color::rgb(0.5f, 0.5f, 0.5f)), 0.5f);
    EXPECT_EQ(base_for(Color::rgb(0.5f, 0.5f, 0.5f)), BaseTheme::Light);
    EXPECT_EQ(base_for(Color::rgb(0.49f, 0.5f, 0.5f)), BaseTheme::Dark);
    // Green weighs most: pure green is light, pure red and blue are dark.
    EXPECT_EQ(base_for(Color::rgb(0, 1, 0)), BaseTheme::Light);
    EXPECT_EQ(base_for(Color::rgb(1, 0, 0)), BaseTheme::Dark);
    EXPECT_EQ(base_for(Color::rgb(0, 0, 1)), BaseTheme::Dark);

    int dark = 0;
    for (const Theme& theme : Theme::builtins()) {
        SCOPED_TRACE(theme.name);
        const DropdownTheme d = DropdownTheme::from(theme);
        const bool is_dark = relative_luminance(ui::to_gui(theme.surface)) < 0.5f;
        dark += is_dark;
        EXPECT_EQ(d.base, is_dark ? BaseTheme::Dark : BaseTheme::Light);
        EXPECT_EQ(d.list().background, ui::to_gui(theme.surface));
        EXPECT_EQ(d.field(PickListStatus::Active).background, ui::to_gui(theme.surface_2));
    }
    EXPECT_EQ(DropdownTheme::from(Theme::neon_retro()).base, BaseTheme::Dark);
    EXPECT_GT(dark, 0);
}

TEST(DropdownTheme, FieldBackgroundIsTheSameInEveryStatusWhenSurface2IsTheAccent) {
    const Color same = Color::rgb8(90, 200, 120);
    const DropdownTheme d = DropdownTheme::from(with_colours(Color::black(), same, same));
    for (auto status : {PickListStatus::Active, PickListStatus::Hovered, PickListStatus::Opened})
        EXPECT_EQ(d.field(status).background, same);
}

TEST(DropdownTheme, FallbackPalettesMatchTheirBase) {
    for (auto base : {BaseTheme::Light, BaseTheme::Dark}) {
        const DropdownTheme d = DropdownTheme::fallback(base);
        EXPECT_EQ(d.base, base);
        EXPECT_EQ(base_for(d.surface), base);
    }
}

TEST(PickListMetrics, FieldSizesScale) {
    const PickListMetrics m = PickListMetrics::at(2.0f);
    EXPECT_FLOAT_EQ(m.text_size, 28.0f);
    EXPECT_FLOAT_EQ(m.line_height, 36.4f);
    EXPECT_EQ(m.padding, (gui::Padding{10, 16, 10, 16}));
    EXPECT_FLOAT_EQ(m.arrow_size, 25.2f);
    EXPECT_FLOAT_EQ(m.row_height(), 56.4f);
}

// A settings page with one pick list of video standards, or of numbers.
namespace {

struct PickChose {
    std::string value;
    bool operator==(const PickChose&) const = default;
};
struct PickChoseNumber {
    int value;
    bool operator==(const PickChoseNumber&) const = default;
};
using PickMessage = std::variant<PickChose, PickChoseNumber>;

struct PickPage {
    std::vector<std::string> choices;
    std::optional<std::string> current;
    float top = 20;
    bool numbers = false;
};

const gui::Id field_id("standard");

gui::Application<PickPage, PickMessage> pick_page_app() {
    gui::Application<PickPage, PickMessage> app;
    app.update = [](PickPage& page, PickMessage message) -> gui::Task<PickMessage> {
        if (auto* chose = std::get_if<PickChose>(&message))
            page.current = chose->value;
        return {};
    };
    app.view = [](const PickPage& page) {
        const Theme theme = Theme::neon_retro();
        gui::Element<PickMessage> field =
            page.numbers ? dropdown<PickMessage>(theme, std::vector<int>{64, 128, 1541}, std::optional<int>(128), 1.0f,
                                                 [](int n) { return PickMessage(PickChoseNumber{n}); })
                         : dropdown<PickMessage>(theme, page.choices, page.current, 1.0f,
                                                 [](std::string v) { return PickMessage(PickChose{std::move(v)}); });
        return gui::Element<PickMessage>(gui::column<PickMessage>(
            {gui::Element<PickMessage>(gui::Space{gui::Length::fill(), gui::Length::fixed(page.top)}),
             gui::Element<PickMessage>(gui::row<PickMessage>(
                 {gui::Element<PickMessage>(gui::Space{gui::Length::fixed(30), gui::Length::shrink()}),
                  gui::Element<PickMessage>(gui::container(field).id(field_id))})),
             gui::Element<PickMessage>(gui::Space{gui::Length::fill(), gui::Length::fill()})}));
    };
    return app;
}

using Ui = gui::Headless<PickPage, PickMessage>;

QColor colour_of(Color c) {
    return c.to_qcolor();
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// A one-pixel line at a fractional position, drawn over a background: some pixel of the three around y is
// nearer the line's colour than the background's.
bool line_at(const QImage& image, int x, double y, QColor line) {
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor background = colour_of(to_gui(Theme::neon_retro().surface));
    for (int at = int(std::floor(y)) - 1; at <= int(std::floor(y)) + 1; ++at) {
        const QColor c = image.pixelColor(x, at);
        if (distance(c, line) < distance(c, background) && distance(c, line) < distance(c, QColor(Qt::white)))
            return true;
    }
    return false;
}

constexpr double row = 14 * 1.3 + 10; // one row of the list, and the field's height

} // namespace

TEST(PickList, ClickingTheFieldOpensTheListAndClickingAChoiceSendsIt) {
    Ui ui(PickPage{{"PAL", "NTSC", "PAL-N (Drean)"}, std::string("NTSC")}, pick_page_app(), {400, 300});
    const Theme theme = Theme::neon_retro();
    QImage closed = ui->render();
    const QRectF field = *ui->bounds_of(field_id);
    EXPECT_NEAR(field.height(), row, 1e-3);
    EXPECT_EQ(field.topLeft(), QPointF(30, 20));
    EXPECT_TRUE(near(closed.pixelColor(int(field.left()) + 3, int(field.center().y())),
                     colour_of(ui::to_gui(theme.surface_2))));
    EXPECT_FALSE(
        near(closed.pixelColor(int(field.left()) + 3, int(field.bottom()) + 10), colour_of(ui::to_gui(theme.surface))))
        << "no list while closed";

    ui->click(field.center());
    EXPECT_TRUE(ui.messages().empty());
    QImage open = ui->render();
    // The list hangs under the field, as wide as it, one row per choice inside a 1-pixel accent border.
    const double list_height = 3 * row + 2;
    const int inside_x = int(field.right()) - 4;
    EXPECT_TRUE(near(open.pixelColor(int(field.left()), int(field.bottom() + list_height / 2)),
                     colour_of(ui::to_gui(theme.accent))));
    EXPECT_TRUE(
        near(open.pixelColor(inside_x, int(field.bottom() + 1 + 0.5 * row)), colour_of(ui::to_gui(theme.surface))));
    // The current value's row starts highlighted: accent at 0.18 over the surface.
    const Color lit = ui::to_gui(theme.accent).scale_alpha(0.18f);
    const QColor blended(int(255 * (theme.surface.r + (lit.r - theme.surface.r) * lit.a) + 0.5),
                         int(255 * (theme.surface.g + (lit.g - theme.surface.g) * lit.a) + 0.5),
                         int(255 * (theme.surface.b + (lit.b - theme.surface.b) * lit.a) + 0.5));
    EXPECT_TRUE(near(open.pixelColor(inside_x, int(field.bottom() + 1 + 1.5 * row)), blended));
    EXPECT_TRUE(near(open.pixelColor(inside_x, int(field.bottom() + list_height + 4)), open.pixelColor(399, 299)))
        << "nothing below the list";

    // The third row sends its value and closes the list.
    ui->click({field.left() + 20, field.bottom() + 1 + 2.5 * row});
    EXPECT_EQ(ui.messages(), std::vector<PickMessage>{PickChose{"PAL-N (Drean)"}});
    EXPECT_EQ(ui.state().current, "PAL-N (Drean)");
    QImage after = ui->render();
    EXPECT_FALSE(
        near(after.pixelColor(inside_x, int(field.bottom() + 1 + 0.5 * row)), colour_of(ui::to_gui(theme.surface))));
    EXPECT_EQ(ui->bounds_of(field_id)->width(), field.width()) << "the field fits the widest choice, not the shown one";
}

TEST(PickList, PressesOutsideTheFieldOrEscapeCloseWithoutAChoice) {
    Ui ui(PickPage{{"PAL", "NTSC"}, std::nullopt}, pick_page_app(), {400, 300});
    ui->render();
    const QRectF field = *ui->bounds_of(field_id);
    const QPointF first_row(field.left() + 10, field.bottom() + 1 + 0.5 * row);

    ui->click(field.center());
    ui->click({380, 280});
    ui->click(first_row); // the list is gone: this press reaches nothing
    ui->click(field.center());
    ui->click(field.center()); // the field toggles the list shut
    ui->click(first_row);
    ui->click(field.center());
    ui->press_key(gui::Key::named(gui::NamedKey::Escape));
    ui->click(first_row);
    EXPECT_TRUE(ui.messages().empty());

    ui->click(field.center());
    ui->click(first_row);
    EXPECT_EQ(ui.messages(), std::vector<PickMessage>{PickChose{"PAL"}});
}

TEST(PickList, ChoicesOfAnotherTypeAreShownAsTextAndSentAsValues) {
    PickPage page;
    page.numbers = true;
    Ui ui(page, pick_page_app(), {400, 300});
    ui->render();
    const QRectF field = *ui->bounds_of(field_id);
    // "1541" is the widest label: 4 Hack cells plus the padding and the room for the arrow.
    EXPECT_GT(field.width(), 8 + 14 + 8 + 4 * 7.0);
    EXPECT_LT(field.width(), 8 + 14 + 8 + 4 * 10.0);
    ui->click(field.center());
    ui->click({field.left() + 10, field.bottom() + 1 + 2.5 * row});
    EXPECT_EQ(ui.messages(), std::vector<PickMessage>{PickChoseNumber{1541}});
}

TEST(PickList, ALongListScrollsWithinTheWindowAndOpensUpwardWhenThereIsMoreRoomAbove) {
    std::vector<std::string> many;
    for (int i = 1; i <= 30; ++i)
        many.push_back("target " + std::to_string(i));
    Ui ui(PickPage{many, std::nullopt}, pick_page_app(), {400, 300});
    ui->render();
    const QRectF field = *ui->bounds_of(field_id);
    ui->click(field.center());
    QImage open = ui->render();
    // As many whole rows as fit above the window's bottom edge (8 of 28.2 in the 251.8 below the field), then
    // its border; the wheel moves the rows by 60 pixels a notch.
    const double shown = 8 * row + 2;
    EXPECT_TRUE(line_at(open, int(field.left()) + 40, field.bottom() + shown - 0.5,
                        colour_of(to_gui(Theme::neon_retro().accent))));
    EXPECT_TRUE(near(open.pixelColor(int(field.left()), int(field.bottom() + shown + 3)), open.pixelColor(399, 299)))
        << "the list ends with its last whole row";
    ui->scroll({field.left() + 20, 200}, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -1});
    // Content y 60 + 5 lies in the third row.
    ui->click({field.left() + 20, field.bottom() + 1 + 5});
    EXPECT_EQ(ui.messages(), std::vector<PickMessage>{PickChose{"target 3"}});

    // Near the bottom of the window the list opens above the field.
    Ui low(PickPage{{"PAL", "NTSC"}, std::nullopt, 250}, pick_page_app(), {400, 300});
    low->render();
    const QRectF f = *low->bounds_of(field_id);
    low->click(f.center());
    low->click({f.left() + 10, f.top() - 1 - 0.5 * row}); // the last row, right above the field
    EXPECT_EQ(low.messages(), std::vector<PickMessage>{PickChose{"NTSC"}});
}

// A dialog over a page that scrolls: the page's wheel and presses say so, and the dialog holds a field of
// its own (Enter in it submits the dialog) above a pick list of video standards, lower down a form that
// scrolls.
namespace {

struct Said {
    std::string what;
    bool operator==(const Said&) const = default;
};
using DialogMessage = std::variant<Said, PickChose>;

struct DialogPage {
    std::optional<std::string> current;
    std::vector<std::string> said;
};

const gui::Id dialog_field_id("standard-in-dialog");
const gui::Id dialog_name_id("name");
const gui::Id form_id("form");

gui::Application<DialogPage, DialogMessage> dialog_app() {
    gui::Application<DialogPage, DialogMessage> app;
    app.update = [](DialogPage& page, DialogMessage message) -> gui::Task<DialogMessage> {
        if (auto* chose = std::get_if<PickChose>(&message))
            page.current = chose->value;
        else
            page.said.push_back(std::get<Said>(message).what);
        return {};
    };
    app.view = [](const DialogPage& page) {
        using E = gui::Element<DialogMessage>;
        const Theme theme = Theme::neon_retro();
        const std::vector<std::string> choices{"PAL", "NTSC", "PAL-N (Drean)", "PAL-M"};
        E name = gui::text_input<DialogMessage>("name", "")
                     .id(dialog_name_id)
                     .on_input([](std::string) { return DialogMessage(Said{"typed"}); })
                     .on_submit(DialogMessage(Said{"submitted"}))
                     .width(gui::Length::fixed(150));
        E field = dropdown<DialogMessage>(theme, choices, page.current, 1.0f,
                                          [](std::string v) { return DialogMessage(PickChose{std::move(v)}); });
        // The form is 200 high and its content 500: the field sits 400 down it, below the form's fold.
        E form =
            gui::scrollable(E(gui::column<DialogMessage>({E(gui::Space{gui::Length::fill(), gui::Length::fixed(400)}),
                                                          E(gui::container(field).id(dialog_field_id)),
                                                          E(gui::Space{gui::Length::fill(), gui::Length::fixed(70)})})))
                .id(form_id)
                .height(gui::Length::fixed(200))
                .width(gui::Length::fixed(220));
        E card = gui::container(E(gui::column<DialogMessage>({name, form}))).padding(10);
        E behind = gui::scrollable(E(gui::Space{gui::Length::fill(), gui::Length::fixed(3000)}))
                       .height(gui::Length::fill())
                       .on_scroll([](gui::Viewport) { return DialogMessage(Said{"page scrolled"}); });
        return E(gui::stack<DialogMessage>({behind, ui::modal(E(card), ui::to_gui(theme.scrim))}));
    };
    app.subscription = [](const DialogPage&) {
        // What no widget takes reaches the host, as the studio's routing gets it.
        return gui::listen([](const gui::Event& event, gui::EventStatus status) -> std::optional<DialogMessage> {
            if (status == gui::EventStatus::Captured)
                return std::nullopt;
            if (const auto* mouse = std::get_if<gui::mouse::Event>(&event))
                if (std::holds_alternative<gui::mouse::WheelScrolled>(*mouse))
                    return DialogMessage(Said{"wheel to the host"});
            if (const auto* key = std::get_if<gui::keyboard::Event>(&event))
                if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(key))
                    if (press->key.is_named(gui::NamedKey::Enter) || press->key.is_named(gui::NamedKey::Escape))
                        return DialogMessage(Said{"key to the host"});
            return std::nullopt;
        });
    };
    return app;
}

using DialogUi = gui::Headless<DialogPage, DialogMessage>;

// The form scrolled to its end, where the field shows; where it is drawn.
QRectF scrolled_field(DialogUi& ui) {
    ui->render();
    const QRectF form = *ui->bounds_of(form_id);
    ui->scroll(form.center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Pixels, 0, -1000});
    ui->render();
    const QRectF unscrolled = *ui->bounds_of(dialog_field_id);
    // 500 high in 200: scrolled by 300.
    return unscrolled.translated(0, -300);
}

} // namespace

TEST(PickList, AnOpenListOwnsTheArrowsEnterAndEscapeWhileAFieldBehindItHasTheFocus) {
    DialogUi ui(DialogPage{std::string("NTSC"), {}}, dialog_app(), {500, 400});
    const QRectF field = scrolled_field(ui);
    ui->click(ui->bounds_of(dialog_name_id)->center()); // the name field has the keys
    ui.state().said.clear();

    struct Case {
        std::vector<gui::NamedKey> keys;
        std::optional<std::string> picked; // the value sent, or none
    };
    const Case cases[] = {
        {{gui::NamedKey::ArrowDown, gui::NamedKey::Enter}, "PAL-N (Drean)"},             // from NTSC, one down
        {{gui::NamedKey::ArrowUp, gui::NamedKey::ArrowUp, gui::NamedKey::Enter}, "PAL"}, // two up from PAL-N
        {{gui::NamedKey::ArrowUp, gui::NamedKey::Enter}, "PAL"}, // the first row stays the first
        {{gui::NamedKey::End, gui::NamedKey::ArrowDown, gui::NamedKey::Enter}, "PAL-M"}, // the last stays the last
        {{gui::NamedKey::ArrowDown, gui::NamedKey::Escape}, std::nullopt}, // Escape closes without a choice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        const auto before = ui.state().current;
        ui->click(field.center());
        for (auto key : c.keys)
            ui->press_key(gui::Key::named(key));
        EXPECT_EQ(ui.state().current, c.picked.value_or(before.value_or("")));
        EXPECT_TRUE(ui.state().said.empty()) << "the name field and the host saw " << ui.state().said.front();
        ui.state().said.clear();
        // The list is closed: a press where its first row was reaches the form below, not a choice.
        const auto now = ui.state().current;
        ui->click({field.left() + 10, field.bottom() + 1 + 0.5 * row});
        EXPECT_EQ(ui.state().current, now);
    }

    // With the list closed, Enter is the name field's again.
    ui->click(ui->bounds_of(dialog_name_id)->center());
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    EXPECT_EQ(ui.state().said, std::vector<std::string>{"submitted"});
}

TEST(PickList, AListInAScrolledFormOpensAtTheFieldAsDrawnAndTheWheelOverItGoesNoFurther) {
    DialogUi ui(DialogPage{std::nullopt, {}}, dialog_app(), {500, 400});
    const QRectF field = scrolled_field(ui);
    ui.state().said.clear();
    ui->click(field.center());
    const QImage open = ui->render();
    const Theme theme = Theme::neon_retro();
    // 4 rows fit under the field as drawn: the list's border runs down its left edge there.
    const double list_height = 4 * row + 2;
    ASSERT_LT(field.bottom() + list_height, 400);
    EXPECT_TRUE(near(open.pixelColor(int(field.left()), int(field.bottom() + list_height / 2)),
                     colour_of(to_gui(theme.accent))));

    // The wheel over the list, which has nothing to scroll, moves neither the form nor the page behind it.
    ui->scroll({field.left() + 10, field.bottom() + 1 + 1.5 * row},
               gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -3});
    EXPECT_TRUE(ui.state().said.empty()) << ui.state().said.front();
    EXPECT_EQ(ui->bounds_of(dialog_field_id)->translated(0, -300), field) << "the form kept its place";

    ui->click({field.left() + 10, field.bottom() + 1 + 1.5 * row});
    EXPECT_EQ(ui.state().current, "NTSC");
}

TEST(PickList, AListNearAnEdgeOpensOnTheSideWithRoomOrIsAsTallAsTheRoom) {
    std::vector<std::string> many;
    for (int i = 1; i <= 30; ++i)
        many.push_back("language " + std::to_string(i));
    const Theme theme = Theme::neon_retro();
    struct Case {
        float top;  // of the field in a 300-high window
        bool above; // the list opens above the field
    };
    // At 140 the room above (140) is a little more than below (131.8), but both take 4 whole rows: below.
    for (const Case c : {Case{20, false}, Case{250, true}, Case{140, false}}) {
        SCOPED_TRACE(c.top);
        Ui ui(PickPage{many, std::nullopt, c.top}, pick_page_app(), {400, 300});
        ui->render();
        const QRectF f = *ui->bounds_of(field_id);
        ui->click(f.center());
        const QImage open = ui->render();
        const QColor page = open.pixelColor(399, 299);
        // The whole rows the room on that side takes, then the border, inside the window.
        const double room = c.above ? f.top() : 300 - f.bottom();
        const double height = std::floor((room - 2) / row) * row + 2;
        const int x = int(f.left()) + 3;
        const double far = c.above ? f.top() - height + 0.5 : f.bottom() + height - 0.5;
        ASSERT_GE(far, 0);
        ASSERT_LT(far, 300);
        EXPECT_TRUE(line_at(open, x + 40, far, colour_of(to_gui(theme.accent))));
        const int beyond = c.above ? int(far) - 3 : int(far) + 3;
        if (beyond >= 0 && beyond < 300) {
            EXPECT_TRUE(near(open.pixelColor(x, beyond), page)) << "nothing past the list's border";
        }
        const int beside = c.above ? int(f.top()) - 4 : int(f.bottom()) + 4;
        const int other = c.above ? int(f.bottom()) + 4 : int(f.top()) - 4;
        EXPECT_TRUE(near(open.pixelColor(x, beside), colour_of(to_gui(theme.surface))));
        if (other >= 0 && other < 300) {
            EXPECT_TRUE(near(open.pixelColor(x, other), page)) << "the list is on one side only";
        }
        // End reaches the last choice however far the list scrolls.
        ui->press_key(gui::Key::named(gui::NamedKey::End));
        ui->press_key(gui::Key::named(gui::NamedKey::Enter));
        EXPECT_EQ(ui.state().current, "language 30");
    }
}
