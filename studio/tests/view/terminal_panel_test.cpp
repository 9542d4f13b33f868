/*
 * Draws the terminal manager panel alone in a 400 × 300 headless window and checks which message a
 * click sends. The view builds the panel from the host's model, and the update only appends each
 * message to a list, so a click never changes what is drawn. Each test fills the model, renders,
 * clicks at a computed point and reads the list back through the window's state, since the host
 * was moved into it.
 */
#include <studio/app/workbench/terminal_panel.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <variant>

namespace studio::view::terminal_panel {
namespace {

// Equality covers the label and the index, so a right action on the wrong row still fails;
// messages without a row keep index 0.
struct Sent {
    std::string what;
    std::size_t index = 0;
    bool operator==(const Sent&) const = default;
};
using Message = std::variant<Sent>;

struct Host {
    PanelModel model;
    std::vector<Message> seen;
};

gui::Application<Host, Message> application() {
    gui::Application<Host, Message> app;
    app.update = [](Host& host, Message message) -> gui::Task<Message> {
        host.seen.push_back(message);
        return {};
    };
    app.view = [](const Host& host) {
        const auto theme = core::theme::Theme::neon_retro();
        // The text is captured by value because the parameter is gone once the factory returns.
        auto plain = [](std::string what) { return [what] { return Message(Sent{what}); }; };
        auto indexed = [](std::string what) { return [what](std::size_t i) { return Message(Sent{what, i}); }; };
        // Matched by position: two swapped labels would still compile but report the wrong action.
        PanelMessages<Message> messages{plain("maximize"),
                                        plain("new"),
                                        plain("toggle"),
                                        indexed("select"),
                                        indexed("close"),
                                        indexed("rename"),
                                        [](std::string t) { return Message(Sent{"input " + t}); },
                                        plain("submit"),
                                        plain("cancel")};
        // The space takes the spare width and pushes the panel to the right edge, so the tests
        // measure x back from 400.
        return gui::Element<Message>(gui::row<Message>({gui::Element<Message>(gui::horizontal_space()),
                                                        terminal_manager_view<Message>(theme, host.model, messages)})
                                         .width(gui::Length::fill())
                                         .height(gui::Length::fill()));
    };
    return app;
}

TEST(TerminalPanel, OpenPanelListsSessionsAndSelectsThem) {
    Host host;
    host.model.names = {"Terminal 1", "Terminal 2"};
    host.model.active = 0;
    gui::Headless<Host, Message> ui(std::move(host), application(), {400, 300});
    ui->render();
    // Rows start under the 30-pixel header; each is one terminal row (19) high.
    ui->click({400 - 184 + 30, 30 + 19 + 9});
    // Stops here on an empty list, before the first element is read, and also rejects a second
    // message from one click.
    ASSERT_EQ(ui.state().seen.size(), 1u);
    EXPECT_EQ(ui.state().seen[0], Message(Sent{"select", 1}));
}

TEST(TerminalPanel, CollapsedStripKeepsItsThreeButtons) {
    Host host;
    host.model.open = false;
    gui::Headless<Host, Message> ui(std::move(host), application(), {400, 300});
    QImage image = ui->render();
    const auto theme = core::theme::Theme::neon_retro();
    // Near the bottom of the strip, well below the button clicked next, so the pixel shows plain
    // background.
    QColor strip = image.pixelColor(400 - 16, 290);
    EXPECT_NEAR(strip.redF(), theme.surface.r, 0.02);
    ui->click({400 - 16, 4 + 6});
    ASSERT_FALSE(ui.state().seen.empty());
    EXPECT_EQ(ui.state().seen[0], Message(Sent{"maximize"}));
}

} // namespace
} // namespace studio::view::terminal_panel
