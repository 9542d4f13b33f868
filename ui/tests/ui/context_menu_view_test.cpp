/*
 * Runs the context menu view in a headless window and checks its pointer handling, its placement
 * and its border pixels. A small host holds whether the menu is open, the selection and the
 * commands that ran. Pointer input becomes messages, the update function writes them into the
 * host, and the view is built again from that state. The tests that send input render first and
 * then read the host back.
 */
#include <ui/context_menu_view.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

namespace cm = ui::context_menu;

namespace {

struct ContextHover {
    std::size_t entry;
};
struct ContextDismiss {};
struct ContextAct {
    int command;
};
using ContextMessage = std::variant<ContextHover, ContextDismiss, ContextAct>;

// The menu starts open, so a test can aim at it after the first render without sending anything to
// open it.
struct ContextHost {
    bool open = true;
    std::optional<std::size_t> selection;
    std::vector<int> acted;
    cm::Point anchor{100, 100};
};

// Row heights differ by entry: an item with only a label takes 24 pixels, a separator 7, and an
// item with a reason or note under its label 40. The click positions below add these up, so
// changing an entry moves them.
std::vector<cm::ContextEntry<ContextMessage>> context_entries() {
    return {cm::Item<ContextMessage>{"Open", std::string("Ctrl+O"), cm::Enabled<ContextMessage>{{}, ContextAct{1}}},
            ui::menu::Separator{}, cm::Item<ContextMessage>{"Run on machine", {}, cm::Disabled{"no machine is set up"}},
            cm::Item<ContextMessage>{
                "Copy", {}, cm::Enabled<ContextMessage>{std::string("to the other pane"), ContextAct{2}}}};
}

gui::Application<ContextHost, ContextMessage> context_application() {
    gui::Application<ContextHost, ContextMessage> app;
    app.update = [](ContextHost& host, ContextMessage message) -> gui::Task<ContextMessage> {
        if (auto* h = std::get_if<ContextHover>(&message))
            host.selection = h->entry;
        else if (std::holds_alternative<ContextDismiss>(message))
            host.open = false;
        else if (auto* a = std::get_if<ContextAct>(&message)) {
            // Acting both records the command and closes the menu. Dismissing only closes it, so
            // an empty list tells the two apart.
            host.acted.push_back(a->command);
            host.open = false;
        }
        return {};
    };
    app.view = [](const ContextHost& host) -> gui::Element<ContextMessage> {
        if (!host.open)
            return gui::Element<ContextMessage>(gui::space());
        std::function<ContextMessage(std::size_t)> hover = [](std::size_t k) {
            return ContextMessage(ContextHover{k});
        };
        // The window size must match the one given to the headless window, and the 10.0 and scale
        // 1.0 must match the panel_size call in the last test.
        return cm::view<ContextMessage>(context_entries(), host.selection, core::theme::Theme::neon_retro(),
                                        host.anchor, {800, 600}, 10.0f, 15.0f, 1.0f, hover,
                                        ContextMessage(ContextDismiss{}));
    };
    return app;
}

} // namespace

TEST(ContextMenuView, OpensAtThePointerAndActs) {
    gui::Headless<ContextHost, ContextMessage> ui(ContextHost{}, context_application(), {800, 600});
    ui->render();
    // Panel top-left at the pointer, (100, 100); the first item spans 24 pixels below the 1-pixel border.
    ui->move_to({130, 100 + 1 + 12});
    EXPECT_EQ(ui.state().selection, 0u);
    // The disabled item (after the 7-pixel separator, 40 high) neither hovers nor acts nor dismisses.
    ui->click({130, 100 + 1 + 24 + 7 + 20});
    // The press at y 152 is the middle of the disabled row, which spans 132 to 172.
    EXPECT_TRUE(ui.state().open);
    EXPECT_TRUE(ui.state().acted.empty());
    ui->click({130, 100 + 1 + 24 + 7 + 40 + 20});
    EXPECT_EQ(ui.state().acted, std::vector<int>{2});
    EXPECT_FALSE(ui.state().open);
}

TEST(ContextMenuView, APressOutsideDismisses) {
    gui::Headless<ContextHost, ContextMessage> ui(ContextHost{}, context_application(), {800, 600});
    ui->render();
    ui->click({10, 10});
    EXPECT_FALSE(ui.state().open);
}

TEST(ContextMenuView, ThePanelStaysInsideTheWindow) {
    ContextHost host;
    // At this anchor a panel of 186 by 113 would overrun both edges, so it moves to 800 - 186 =
    // 614 and 600 - 113 = 487.
    host.anchor = {790, 590};
    gui::Headless<ContextHost, ContextMessage> ui(host, context_application(), {800, 600});
    QImage image = ui->render();
    // Width: 24 + widest content + 2; the reason "no machine is set up" (20 chars at 8 px) is the widest.
    const auto size = cm::panel_size(context_entries(), 1.0, 10.0);
    EXPECT_DOUBLE_EQ(size.width, 24 + 20 * 8.0 + 2);
    EXPECT_DOUBLE_EQ(size.height, 2 + 24 + 7 + 40 + 40);
    const auto accent = core::theme::Theme::neon_retro().accent;
    // The right border ends at the window's right edge, the bottom border at its bottom edge.
    QColor right = image.pixelColor(799, 580);
    QColor bottom = image.pixelColor(700, 599);
    EXPECT_NEAR(right.redF(), accent.r, 0.02);
    EXPECT_NEAR(bottom.greenF(), accent.g, 0.02);
}
