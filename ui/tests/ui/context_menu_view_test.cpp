#include <ui/context_menu_view.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

namespace cm = ui::context_menu;

namespace {

struct Hover {
    std::size_t entry;
};
struct Dismiss {};
struct Act {
    int command;
};
using Message = std::variant<Hover, Dismiss, Act>;

struct Host {
    bool open = true;
    std::optional<std::size_t> selection;
    std::vector<int> acted;
    cm::Point anchor{100, 100};
};

std::vector<cm::ContextEntry<Message>> entries() {
    return {cm::Item<Message>{"Open", std::string("Ctrl+O"), cm::Enabled<Message>{{}, Act{1}}}, ui::menu::Separator{},
            cm::Item<Message>{"Run on machine", {}, cm::Disabled{"no machine is set up"}},
            cm::Item<Message>{"Copy", {}, cm::Enabled<Message>{std::string("to the other pane"), Act{2}}}};
}

gui::Application<Host, Message> application() {
    gui::Application<Host, Message> app;
    app.update = [](Host& host, Message message) -> gui::Task<Message> {
        if (auto* h = std::get_if<Hover>(&message))
            host.selection = h->entry;
        else if (std::holds_alternative<Dismiss>(message))
            host.open = false;
        else if (auto* a = std::get_if<Act>(&message)) {
            host.acted.push_back(a->command);
            host.open = false;
        }
        return {};
    };
    app.view = [](const Host& host) -> gui::Element<Message> {
        if (!host.open)
            return gui::Element<Message>(gui::space());
        std::function<Message(std::size_t)> hover = [](std::size_t k) { return Message(Hover{k}); };
        return cm::view<Message>(entries(), host.selection, core::theme::Theme::neon_retro(), host.anchor, {800, 600},
                                 10.0f, 15.0f, 1.0f, hover, Message(Dismiss{}));
    };
    return app;
}

} // namespace

TEST(ContextMenuView, OpensBelowThePointerAndActs) {
    gui::Headless<Host, Message> ui(Host{}, application(), {800, 600});
    ui->render();
    // Panel top-left at (100, 108); the first item spans 24 pixels below the 1-pixel border.
    ui->move_to({130, 108 + 1 + 12});
    EXPECT_EQ(ui.state().selection, 0u);
    // The disabled item (after the 7-pixel separator, 40 high) neither hovers nor acts nor dismisses.
    ui->click({130, 108 + 1 + 24 + 7 + 20});
    EXPECT_TRUE(ui.state().open);
    EXPECT_TRUE(ui.state().acted.empty());
    ui->click({130, 108 + 1 + 24 + 7 + 40 + 20});
    EXPECT_EQ(ui.state().acted, std::vector<int>{2});
    EXPECT_FALSE(ui.state().open);
}

TEST(ContextMenuView, APressOutsideDismisses) {
    gui::Headless<Host, Message> ui(Host{}, application(), {800, 600});
    ui->render();
    ui->click({10, 10});
    EXPECT_FALSE(ui.state().open);
}

TEST(ContextMenuView, ThePanelStaysInsideTheWindow) {
    Host host;
    host.anchor = {790, 590};
    gui::Headless<Host, Message> ui(host, application(), {800, 600});
    QImage image = ui->render();
    // Width: 24 + widest content + 2; the reason "no machine is set up" (20 chars at 8 px) is the widest.
    const auto size = cm::panel_size(entries(), 1.0, 10.0);
    EXPECT_DOUBLE_EQ(size.width, 24 + 20 * 8.0 + 2);
    EXPECT_DOUBLE_EQ(size.height, 2 + 24 + 7 + 40 + 40);
    const auto accent = core::theme::Theme::neon_retro().accent;
    // The right border ends at the window's right edge, the bottom border at its bottom edge.
    QColor right = image.pixelColor(799, 580);
    QColor bottom = image.pixelColor(700, 599);
    EXPECT_NEAR(right.redF(), accent.r, 0.02);
    EXPECT_NEAR(bottom.greenF(), accent.g, 0.02);
}
