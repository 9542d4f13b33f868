#include <studio/app/workbench/dock_view.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <gui/clip_report.hpp>

#include "app/drawn_texts.hpp"

#include <algorithm>
#include <optional>
#include <variant>

namespace studio::view::dock {
namespace {

struct Toggled {
    bool operator==(const Toggled&) const = default;
};
struct TabPicked {
    Tab tab;
    bool operator==(const TabPicked&) const = default;
};
struct Machine {
    build::machine::Message action;
    bool operator==(const Machine&) const = default;
};
struct DiagnosticPressed {
    std::size_t index;
    bool operator==(const DiagnosticPressed&) const = default;
};
struct OfferPressed {
    bool operator==(const OfferPressed&) const = default;
};
using Message = std::variant<Toggled, TabPicked, Machine, DiagnosticPressed, OfferPressed>;

struct Host {
    std::vector<build::Diagnostic> diagnostics;
    std::string output;
    std::vector<Message> seen;
    bool expanded = true;
    std::optional<std::string> notice; // in place of the build's status
    bool ultimate_strip = false;       // the C64 Ultimate's whole strip rather than one cell
    std::optional<std::string> offer;  // an update offered at the header's end
    float scale = 1;
    float width = 0; // the dock's width as the workbench gives it; 0 leaves the header unmeasured
};

constexpr float body_height = 180;

gui::Application<Host, Message> application() {
    gui::Application<Host, Message> app;
    app.update = [](Host& host, Message message) -> gui::Task<Message> {
        host.seen.push_back(message);
        return {};
    };
    app.view = [](const Host& host) {
        const auto theme = core::theme::Theme::neon_retro();
        DockMessages<Message> messages{[] { return Message(Toggled{}); }, [](Tab t) { return Message(TabPicked{t}); },
                                       [](build::machine::Message m) { return Message(Machine{m}); },
                                       [](std::size_t i) { return Message(DiagnosticPressed{i}); }};
        DockModel<Message> model;
        model.expanded = host.expanded;
        model.scale = host.scale;
        model.width = host.width;
        model.body_height = body_height;
        model.status = build_status(std::nullopt, true, build::BuildStatus::Failed, 2, host.diagnostics, {}, {});
        model.diagnostics = &host.diagnostics;
        model.output = host.output;
        model.machine_label = "C64U";
        model.machine_cells = {{"Reset", {build::machine::Message::Kind::Ultimate, 0}}};
        if (host.notice)
            model.status.text = *host.notice;
        if (host.ultimate_strip)
            model.machine_cells = build::machine::strip(build::machine::State{}, std::string("c64-ultimate"));
        if (host.offer)
            model.offer = HeaderOffer<Message>{*host.offer, OfferPressed{}};
        auto page = gui::column<Message>({gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fill()}),
                                          output_pane_view<Message>(theme, model, messages)});
        return gui::Element<Message>(page.width(gui::Length::fill()).height(gui::Length::fill()));
    };
    return app;
}

build::Diagnostic error_at(std::uint64_t line) {
    return {line,   std::nullopt,          "value not defined", std::filesystem::path("/p/main.asm"),
            "acme", build::Severity::Error};
}

TEST(DockView, DiagnosticRowsSitAtTheirPlaceAndSendTheirIndex) {
    Host host;
    host.diagnostics = {error_at(3), error_at(9)};
    host.output = "main.asm(3): error\n";
    gui::Headless<Host, Message> ui(std::move(host), application(), {1024, 768});
    QImage image = ui->render();
    const float body_top = 768 - body_height;
    const float header_top = body_top - 24;
    const auto theme = core::theme::Theme::neon_retro();
    QColor header = image.pixelColor(1000, static_cast<int>(header_top + 2));
    EXPECT_NEAR(header.redF(), theme.surface.r, 0.02);
    EXPECT_NEAR(header.blueF(), theme.surface.b, 0.02);
    QColor body = image.pixelColor(1000, 767);
    EXPECT_NEAR(body.greenF(), theme.bg.g, 0.02);

    // The second row: body top, padding 4, one row of 20 and the spacing of 1.
    const float second_row = body_top + body_padding_top + diagnostic_row_height(1) + body_row_spacing + 10;
    ui->click({60, second_row});
    ui->click({330, header_top + 12}); // the status text, after the three tabs, toggles the dock
    EXPECT_EQ(ui.state().seen, (std::vector<Message>{DiagnosticPressed{1}, Toggled{}}));
}

TEST(DockView, ACollapsedDockIsOnlyItsHeader) {
    Host host;
    host.expanded = false;
    gui::Headless<Host, Message> ui(std::move(host), application(), {800, 600});
    ui->render();
    ui->click({12, 600 - 12});
    ASSERT_EQ(ui.state().seen.size(), 1u);
    EXPECT_EQ(ui.state().seen[0], Message(Toggled{}));
}

// A notice of any length leaves the machine strip where it is, each cell whole on one line inside the window;
// a long one ends in "…" within the room the strip leaves and shows whole on hover. In a small window at a
// large text size the tabs give way (they scroll) so that the notice keeps a few characters.
TEST(DockView, ALongNoticeIsShortenedAndTheMachineStripStaysPut) {
    struct NoticeCase {
        const char* name;
        std::string notice;
        bool shortened;
    };
    const NoticeCase cases[] = {
        {"short", "built", false},
        {"long",
         "Renumbered 5 lines; 1 reference(s) point at lines that do not exist: switch to one with Switch "
         "Target (Ctrl+Shift+T) and build again, or edit the lines by hand",
         true},
    };
    struct WindowCase {
        QSize size;
        float scale;
    };
    // Text size 24 gives the interface scale 1.3.
    for (const WindowCase window : {WindowCase{{1024, 768}, 1}, WindowCase{{800, 500}, 1.3f}}) {
        SCOPED_TRACE(window.size.width());
        std::optional<QRectF> pause_before;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            gui::ClipWatch watch;
            Host host;
            host.notice = c.notice;
            host.ultimate_strip = true;
            host.scale = window.scale;
            host.width = static_cast<float>(window.size.width());
            gui::Headless<Host, Message> ui(std::move(host), application(), window.size);
            ui->render();
            const auto pause = studio::app::testing::drawn_text(ui, "Pause");
            const auto power = studio::app::testing::drawn_text(ui, "Power Off…");
            ASSERT_TRUE(pause && power);
            EXPECT_LE(power->right(), window.size.width());
            EXPECT_LT(power->height(), 1.5 * 12 * 1.3 * window.scale) << "\"Power Off…\" keeps to one line";
            if (pause_before) {
                EXPECT_EQ(*pause, *pause_before) << "the strip does not move with the notice";
            }
            pause_before = pause;
            std::optional<QRectF> notice;
            // The notice drawn whole, or its start and "…".
            for (const auto& [bounds, text] : studio::app::testing::drawn_texts(ui)) {
                const std::string_view start =
                    text.ends_with("…") ? std::string_view(text).substr(0, text.size() - std::string_view("…").size())
                                        : std::string_view(text);
                if (!start.empty() && c.notice.starts_with(start))
                    notice = bounds;
            }
            ASSERT_TRUE(notice);
            EXPECT_LT(notice->right(), pause->left());
            const auto whole = studio::app::testing::drawn_text(ui, c.notice);
            EXPECT_EQ(whole.has_value(), !c.shortened);
            EXPECT_TRUE(watch.take().empty());
            // Resting on the notice shows it whole.
            ui->move_to(notice->center());
            ui->advance(std::chrono::milliseconds(400));
            ui->render();
            EXPECT_TRUE(studio::app::testing::drawn_text(ui, c.notice)) << "the tip says the whole notice";
            // The press on the strip's Pause reaches Pause.
            ui->click(pause->center());
            ASSERT_FALSE(ui.state().seen.empty());
            EXPECT_EQ(ui.state().seen.back(),
                      Message(Machine{build::machine::Message{build::machine::Message::Kind::PauseToggle, 0}}));
        }
    }
}

// An update offered at the end of the header keeps to the window beside the whole machine strip: the tabs give
// way first, and only where even the widest tab leaves it too little is the offer shortened, whole on hover.
// A press on it sends its message.
TEST(DockView, AnUpdateOfferStaysInTheWindowBesideTheMachineStrip) {
    const std::string offer = "Tamlore Corvana 1.5.0 is available — release notes";
    struct OfferCase {
        QSize size;
        float scale;
        bool tabs_scroll;
        bool shortened;
    };
    // The strip of the C64 Ultimate and the offer together take some 800 × s: from 1024 the tabs scroll, from
    // 800 the offer is shortened, at 800 and text 24 to its "…".
    const OfferCase cases[] = {{{1280, 800}, 1, false, false},
                               {{1024, 768}, 1, true, false},
                               {{800, 600}, 1, true, true},
                               {{800, 500}, 1.3f, true, true}};
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << " at " << c.scale);
        gui::ClipWatch watch;
        Host host;
        host.notice = "built";
        host.ultimate_strip = true;
        host.offer = offer;
        host.scale = c.scale;
        host.width = static_cast<float>(c.size.width());
        gui::Headless<Host, Message> ui(std::move(host), application(), c.size);
        ui->render();
        EXPECT_EQ(ui->bounds_of(gui::Id(dock_tabs_id)).has_value(), c.tabs_scroll);
        const auto power = studio::app::testing::drawn_text(ui, "Power Off…");
        ASSERT_TRUE(power);
        std::optional<QRectF> drawn;
        for (const auto& [bounds, text] : studio::app::testing::drawn_texts(ui))
            if (text == offer || (text.ends_with("…") && offer.starts_with(text.substr(0, text.size() - 3))))
                drawn = bounds;
        ASSERT_TRUE(drawn) << "the offer is drawn";
        EXPECT_EQ(!studio::app::testing::drawn_text(ui, offer), c.shortened);
        EXPECT_GT(drawn->left(), power->right());
        EXPECT_LE(drawn->right(), c.size.width());
        EXPECT_TRUE(watch.take().empty());
        if (c.shortened) {
            ui->move_to(drawn->center());
            ui->advance(std::chrono::milliseconds(400));
            ui->render();
            EXPECT_TRUE(studio::app::testing::drawn_text(ui, offer)) << "the tip says the whole offer";
        }
        ui->click(drawn->center());
        ASSERT_FALSE(ui.state().seen.empty());
        EXPECT_EQ(ui.state().seen.back(), Message(OfferPressed{}));
    }
}

// Where the header is short the tabs scroll: the wheel over them brings "Search" into sight and a press on it
// picks it. The same header laid out without its measures (a deliberately narrowed one) overflows and the
// toolkit reports the strip's cells it pushes past the window's edge.
TEST(DockView, ANarrowHeaderScrollsItsTabsAndAnUnmeasuredOneIsReported) {
    const QSize window{800, 500};
    {
        gui::ClipWatch watch;
        Host host;
        host.notice = "built";
        host.ultimate_strip = true;
        host.scale = 1.3f;
        host.width = static_cast<float>(window.width());
        gui::Headless<Host, Message> ui(std::move(host), application(), window);
        ui->render();
        const auto tabs = ui->bounds_of(gui::Id(dock_tabs_id));
        ASSERT_TRUE(tabs) << "the tabs do not scroll";
        const auto search = studio::app::testing::drawn_text(ui, "Search");
        ASSERT_TRUE(search);
        EXPECT_GT(search->right(), tabs->right()) << "Search is whole in sight before any scroll";
        for (int i = 0; i < 10; ++i)
            ui->scroll(tabs->center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -1});
        ui->render();
        // Scrolled to their end, the tabs show Search's end at their own right edge.
        const double shift = search->right() - tabs->right();
        ui->click(QPointF(search->center().x() - shift, search->center().y()));
        ASSERT_FALSE(ui.state().seen.empty());
        EXPECT_EQ(ui.state().seen.back(), Message(TabPicked{Tab::Search}));
        EXPECT_TRUE(watch.take().empty());
    }
    {
        // These cuts are what this case looks for: they do not fail it.
        const gui::ClipSink guard = gui::set_clip_sink({});
        gui::ClipWatch watch;
        Host host;
        host.notice = "built";
        host.ultimate_strip = true;
        host.scale = 1.3f;
        gui::Headless<Host, Message> ui(std::move(host), application(), window);
        ui->render();
        std::vector<std::string> cut;
        for (const auto& report : watch.take())
            cut.push_back(report.text);
        gui::set_clip_sink(guard);
        EXPECT_NE(std::ranges::find(cut, "Power Off…"), cut.end()) << ::testing::PrintToString(cut);
    }
}

} // namespace
} // namespace studio::view::dock
