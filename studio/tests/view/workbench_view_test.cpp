#include <studio/geometry/workbench.hpp>
#include <studio/view/workbench_view.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <variant>

namespace studio::view::workbench {
namespace {

struct Sent {
    std::string what;
    std::size_t index = 0;
    bool operator==(const Sent&) const = default;
};
using Message = std::variant<Sent>;

struct Host {
    geometry::Workbench bench;
    geometry::Presence presence;
    std::vector<build::Diagnostic> diagnostics;
    std::vector<Message> seen;
};

std::function<Message()> plain(std::string what) {
    return [what] { return Message(Sent{what}); };
}
std::function<Message(std::size_t)> indexed(std::string what) {
    return [what](std::size_t i) { return Message(Sent{what, i}); };
}

WorkbenchModel<Message> model_of(const Host& host) {
    const geometry::Layout layout = geometry::layout(host.bench, host.presence);
    WorkbenchModel<Message> model;
    model.scale = layout.scale;
    model.text_size = host.bench.text_size;
    model.title = title_text(host.presence.project_open ? std::optional<TitleParts>(TitleParts{"Game", "c64", "acme"})
                                                        : std::nullopt);
    model.menu.menus = {ui::menu::Menu<Message>{"File", {ui::menu::Item<Message>{"Quit", {}, Sent{"quit"}, true}}, {}}};
    model.menu.state = ui::menu::bar_state::Closed{};
    model.menu.open = [](std::optional<std::size_t> m) { return Message(Sent{"open", m.value_or(99)}); };
    model.menu.hover_title = indexed("hover-title");
    model.menu.hover_item = indexed("hover-item");
    if (layout.sidebar_shown) {
        model.sidebar = gui::container<Message>(gui::Element<Message>(gui::space()))
                            .width(gui::Length::fixed(host.bench.sidebar_width))
                            .height(gui::Length::fill());
    }
    model.divider_pressed = [](std::uint8_t d) { return Message(Sent{"divider", d}); };
    if (layout.terminal_shown) {
        TerminalArea<Message> area{std::nullopt, Sent{"new"}, {}, {}, host.bench.tool_rows, host.bench.row_height};
        area.panel.scale = layout.scale;
        area.panel.row_height = host.bench.row_height;
        area.panel_messages = {plain("max"),
                               plain("new"),
                               plain("toggle"),
                               indexed("select"),
                               indexed("close"),
                               indexed("rename"),
                               [](std::string) { return Message(Sent{"input"}); },
                               plain("submit"),
                               plain("cancel")};
        model.terminal = std::move(area);
    }
    if (layout.dock_shown) {
        dock::DockModel<Message> dock;
        dock.expanded = host.bench.output_visible;
        dock.body_height = host.bench.output_body_height;
        dock.scale = layout.scale;
        dock.status = dock::build_status(std::nullopt, host.presence.project_open, build::BuildStatus::Failed, 2,
                                         host.diagnostics, {}, {});
        dock.diagnostics = &host.diagnostics;
        model.dock = std::move(dock);
    }
    model.dock_messages = {plain("dock"),
                           [](dock::Tab t) {
                               return Message(Sent{"tab", std::size_t(t)});
                           },
                           [](build::machine::Message) { return Message(Sent{"machine"}); }, indexed("diagnostic")};
    return model;
}

gui::Application<Host, Message> application() {
    gui::Application<Host, Message> app;
    app.update = [](Host& host, Message message) -> gui::Task<Message> {
        host.seen.push_back(message);
        return {};
    };
    app.view = [](const Host& host) { return view<Message>(core::theme::Theme::neon_retro(), model_of(host)); };
    return app;
}

bool near(QColor pixel, core::theme::Color expected) {
    return std::abs(pixel.redF() - expected.r) < 0.02 && std::abs(pixel.greenF() - expected.g) < 0.02 &&
           std::abs(pixel.blueF() - expected.b) < 0.02;
}

TEST(WorkbenchView, TitleLineNamesTheOpenChordOrTheProject) {
    EXPECT_EQ(title_text(std::nullopt), "No project · Ctrl+Shift+Alt+O");
    EXPECT_EQ(title_text(TitleParts{"Game", "c64", "acme"}), "Game · c64 → acme");
}

struct BandCase {
    const char* name;
    float text_size;
    bool project;
    bool terminal;
    bool output;
};

TEST(WorkbenchView, BandsSitWhereTheGeometrySaysTheyDo) {
    const auto theme = core::theme::Theme::neon_retro();
    const BandCase cases[] = {
        {"no project, terminal", 15, false, true, false},
        {"project, terminal and output", 15, true, true, true},
        {"project at text size 24", 24, true, true, true},
        {"project, dock collapsed", 16, true, false, false},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.bench.window_width = 1024;
        host.bench.window_height = 768;
        host.bench.text_size = c.text_size;
        host.bench.row_height = std::round(c.text_size * 1.25f);
        host.bench.tool_rows = 6;
        host.bench.terminal_visible = c.terminal;
        host.bench.output_visible = c.output;
        host.presence.project_open = c.project;
        host.diagnostics = {
            {3, std::nullopt, "bad", std::filesystem::path("/p/main.asm"), "acme", build::Severity::Error}};
        const geometry::Layout layout = geometry::layout(host.bench, host.presence);
        gui::Headless<Host, Message> ui(Host(host), application(), {1024, 768});
        QImage image = ui->render();

        // The menu bar is surface-coloured to its height.
        EXPECT_TRUE(near(image.pixelColor(1000, static_cast<int>(layout.menu_bar_height()) - 2), theme.surface));
        const geometry::Rect terminal = layout.terminal_band();
        if (c.terminal) {
            // The band starts with its divider strip and then the terminal's background.
            EXPECT_TRUE(near(image.pixelColor(500, static_cast<int>(terminal.y) + 2), theme.border));
            EXPECT_TRUE(near(image.pixelColor(500, static_cast<int>(terminal.y) + 8), theme.bg));
        }
        const geometry::Rect dock = layout.dock();
        if (layout.dock_shown) {
            const float header = c.output ? dock.y + geometry::divider_thickness : dock.y;
            if (c.output) {
                EXPECT_TRUE(near(image.pixelColor(1000, static_cast<int>(dock.y) + 2), theme.border));
            }
            EXPECT_TRUE(near(image.pixelColor(1000, static_cast<int>(header) + 2), theme.surface));
            EXPECT_TRUE(
                near(image.pixelColor(1000, static_cast<int>(header + layout.dock_row_height()) - 2), theme.surface));
        } else {
            EXPECT_FALSE(c.project);
            EXPECT_TRUE(near(image.pixelColor(1000, 766), theme.bg)); // the terminal reaches the bottom edge
        }
        if (layout.sidebar_shown) {
            EXPECT_TRUE(near(image.pixelColor(static_cast<int>(layout.sidebar_width) + 3, 300), theme.border));
        }
    }
}

TEST(WorkbenchView, PressesReachTheirControls) {
    Host host;
    host.bench.window_width = 1024;
    host.bench.window_height = 768;
    host.bench.text_size = 15;
    host.bench.row_height = 19;
    host.bench.tool_rows = 6;
    host.bench.terminal_visible = true;
    host.bench.output_visible = true;
    host.presence.project_open = true;
    host.diagnostics = {{3, std::nullopt, "bad", std::filesystem::path("/p/main.asm"), "acme", build::Severity::Error}};
    const geometry::Layout layout = geometry::layout(host.bench, host.presence);
    gui::Headless<Host, Message> ui(Host(host), application(), {1024, 768});
    ui->render();
    const geometry::Rect terminal = layout.terminal_band();
    const geometry::Rect dock = layout.dock();
    ui->click({500, terminal.y + 3});                                                // the terminal divider
    ui->click({60, dock.y + 6 + 24 + 4 + 10});                                       // the first diagnostic row
    ui->click({(1024 - 184) / 2.0f, terminal.y + 6 + 8 + terminal.height / 2 - 11}); // "No terminal sessions"
    EXPECT_EQ(ui.state().seen, (std::vector<Message>{Sent{"divider", 1}, Sent{"diagnostic", 0}, Sent{"new"}}));
}

} // namespace
} // namespace studio::view::workbench
