// Every card drawn in a dark and a light theme: the same texts in both, on the theme's card surface, with
// the title in the theme's accent.

#include "window_fixture.hpp"

#include <cmath>
#include <functional>

namespace file_manager::chrome::window_tests {
namespace {

// A drawn pixel of an opaque theme colour, allowing for the rounding to 8 bits.
bool drawn_in(QRgb pixel, const core::theme::Color& color) {
    // Channels are floats from 0 to 1. A wanted 0.5 becomes 127.5, so 127 and 128 pass while 126
    // and 129 do not. Alpha is not compared.
    auto near = [](int drawn, float wanted) { return std::abs(drawn - wanted * 255.0f) <= 1.0f; };
    return near(qRed(pixel), color.r) && near(qGreen(pixel), color.g) && near(qBlue(pixel), color.b);
}

int pixels_in(const QImage& image, const QRectF& within, const core::theme::Color& color) {
    int count = 0;
    // Rounding outwards keeps partly covered edge pixels, and the intersection keeps pixel()
    // inside the image. QRect's bottom and right are inclusive, hence the <= in the loops; an
    // empty area gives 0.
    const QRect area = within.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += drawn_in(image.pixel(x, y), color);
    return count;
}

TEST_F(WindowView, EveryCardShowsTheSameTextsInBothThemesInTheThemesRoles) {
    // A copy that outlives the cases, because the Rename and Trash openers capture it by reference
    // and run later in the loop.
    const Entry alpha = *harness.entry_named(PaneId::Left, "alpha.prg");
    struct Case {
        const char* title;
        std::function<void(app::App&)> open;
    };
    // Each opener sets one piece of state, either the card, the dialog or the close prompt, and
    // relies on the loop to have cleared the others.
    const std::vector<Case> cases{
        {"Keyboard and Mouse", [](app::App& a) { a.card = app::Card::Shortcuts; }},
        {"Settings", [](app::App& a) { a.card = app::Card::Settings; }},
        {"Connections", [](app::App& a) { a.card = app::Card::Connections; }},
        {"About", [](app::App& a) { a.card = app::Card::About; }},
        {"Third-Party Licences", [](app::App& a) { a.card = app::Card::Licences; }},
        {"Rename",
         [&](app::App& a) {
             a.dialog = app::dialog::Rename{alpha, "alpha.prg", PaneId::Left};
         }},
        {"Trash",
         [&](app::App& a) {
             a.dialog = app::dialog::Delete{{alpha}, PaneId::Left, app::DeleteMode::Trash};
         }},
        {"Create folder",
         [](app::App& a) {
             a.dialog = app::dialog::Create{a.left.location.id, app::CreateKind::Folder};
         }},
        {"Finishing file operations", [](app::App& a) { a.close_prompt.prompt = true; }},
    };
    const std::vector<core::theme::Theme> themes{core::theme::Theme::neon_retro(), core::theme::Theme::typewriter()};
    // If both surfaces were equal, the padding check below could pass even when the theme was not
    // applied.
    ASSERT_NE(themes[0].surface, themes[1].surface);
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> texts;
        for (const auto& theme : themes) {
            // Clears everything an opener may have set. Without this the previous case's dialog or
            // prompt would still be open beside the next card and its texts would be compared too.
            app().card = app::Card::None;
            app().dialog.reset();
            app().close_prompt.prompt = false;
            app().theme = theme;
            c.open(app());
            // The window is built after the theme and the card are set, so each round draws its
            // own state from the start.
            Ui window = ui();
            texts.push_back(plain_texts_in(window));
            const auto title = text_bounds(window, c.title);
            ASSERT_TRUE(title.has_value()) << c.title;
            const QImage shot = window->render();
            // The card's padding left of its title is the card's own surface.
            const QRgb padding = shot.pixel(static_cast<int>(title->left()) - 8, static_cast<int>(title->center().y()));
            EXPECT_TRUE(drawn_in(padding, theme.surface))
                << c.title << " in " << theme.name << ": " << std::hex << padding;
            // Smoothed glyph edges blend with the surface, so only some pixels need to match the
            // accent exactly; one is enough.
            EXPECT_GT(pixels_in(shot, *title, theme.accent), 0) << c.title << " in " << theme.name;
        }
        // Index 0 is the dark theme and 1 the light one. The whole lists are compared, so a
        // missing, extra or reordered text fails as well.
        EXPECT_EQ(texts[0], texts[1]) << c.title << ": a theme changes colours, never texts";
    }
}

} // namespace
} // namespace file_manager::chrome::window_tests
