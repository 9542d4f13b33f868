/*
 * Draws widgets in a headless runtime and checks what they publish, paint and lay out. A widget's
 * test hands make() a view, renders it so that there is a layout to hit, sends input at fixed
 * pixel positions, and compares ui.state().said with the messages it expects. Where the place of a
 * text matters, an operation run as a task reports the page's texts with their bounds. Painted
 * results are read from the pixels of the rendered image, and plain helpers are called directly
 * with no window at all.
 */
#include "ui/ui_harness.hpp"

#include <ui/decorations.hpp>
#include <ui/menu.hpp>
#include <ui/help.hpp>
#include <ui/reveal.hpp>
#include <ui/start_page.hpp>
#include <ui/wrappers.hpp>

#include <gtest/gtest.h>

using namespace ui_test;
using namespace ui;

namespace {
// Static storage lets the views below use the theme even where their lambdas capture nothing.
const auto theme = core::theme::Theme::neon_retro();
}

TEST(StartPage, ListsEntriesAndPublishesTheirMessages) {
    auto ui = make(
        [](const Host&) {
            // The first list has two entries, so the text after it must not be drawn; the second
            // list is empty, so its heading must not be drawn either.
            StartPage<Message> page{"TAMLORE CORVANA",
                                    "v1.5.0-beta.7",
                                    "The integrated IDE for retro development.",
                                    "Recent projects",
                                    {{"＋ New project", said("new")}, {"demo", said("open demo")}},
                                    "never shown",
                                    "Sample projects",
                                    {},
                                    "Getting started",
                                    "notes\nmore notes",
                                    "footer"};
            return start_page<Message>(theme, gui::Font{}, std::move(page));
        },
        {800, 900});
    ui->render();
    // No samples: the second heading is not shown even though it was given.
    struct Finder : gui::Operation {
        std::vector<std::string> texts;
        // The text is copied into a string, because the view passed in need not outlive the call.
        void text(const std::optional<gui::Id>&, const QRectF&, std::string_view t) override { texts.emplace_back(t); }
    };
    // Shared ownership: the task holds the operation while it runs, and the test keeps its own
    // pointer to read the results afterwards.
    auto finder = std::make_shared<Finder>();
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    auto has = [&](std::string_view t) { return std::ranges::find(finder->texts, t) != finder->texts.end(); };
    EXPECT_TRUE(has("TAMLORE CORVANA"));
    EXPECT_TRUE(has("demo"));
    // The embedded faces lack "＋": its entry draws the icon set's plus before "New project", no missing glyph.
    EXPECT_TRUE(has("New project"));
    EXPECT_FALSE(has("＋ New project"));
    EXPECT_FALSE(has("Sample projects"));
    EXPECT_FALSE(has("never shown"));
    // Banner lines are all the same length.
    std::string_view banner = start_banner();
    std::size_t first = banner.find('\n');
    // The last line has no newline after it, so its end is the end of the text. For "ab\ncd" the
    // pieces are 0 to 2 and 3 to 5, then start becomes 6, past the size of 5, and the loop ends.
    for (std::size_t start = 0; start < banner.size();) {
        std::size_t end = banner.find('\n', start);
        if (end == std::string_view::npos)
            end = banner.size();
        EXPECT_EQ(ui::menu::char_count(banner.substr(start, end - start)),
                  ui::menu::char_count(banner.substr(0, first)));
        start = end + 1;
    }
    // At rest an entry has the accent at 85 % opacity; under the pointer it has the full accent.
    EXPECT_EQ(start_entry_style(ui::to_gui(theme.accent), gui::ButtonStatus::Active).text_color,
              ui::to_gui(theme.accent).with_alpha(0.85f));
    EXPECT_EQ(start_entry_style(ui::to_gui(theme.accent), gui::ButtonStatus::Hovered).text_color,
              ui::to_gui(theme.accent));
}

// A page narrower than the footer wraps it between its hints, each chord kept with its word on one line: at this
// width a plain space would leave "Ctrl+Shift+O" at the end of the first line and "open" on the next.
TEST(StartPage, ANarrowPageWrapsItsFooterOnlyBetweenHints) {
    const std::string footer = "Ctrl+Shift+N new   \u00B7   Ctrl+Shift+O open   \u00B7   Ctrl+Shift+, preferences";
    // The host keeps the view and calls it again for later renders, so the footer captured by
    // reference has to be declared before ui and outlive it.
    auto ui = make(
        [&](const Host&) {
            StartPage<Message> page{"T", "v", "t", "Recent", {}, "none", "", {}, "Notes", "n", footer};
            return start_page<Message>(theme, gui::Font{}, std::move(page));
        },
        {318, 900});
    ui->render();
    struct Finder : gui::Operation {
        std::optional<std::pair<QRectF, std::string>> footer;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            // One word without spaces identifies the footer, so the match holds whatever is done
            // to the spaces between words.
            if (t.find("preferences") != std::string_view::npos)
                footer = std::pair(bounds, std::string(t));
        }
    };
    auto finder = std::make_shared<Finder>();
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    ASSERT_TRUE(finder->footer);
    const auto& [bounds, drawn] = *finder->footer;
    EXPECT_EQ(drawn, hints_kept_whole(footer));
    gui::TextParams params;
    // The drawn text is laid out a second time, in the width the page gave it, to ask where its
    // lines break. The size has to agree with the one the page uses for its footer, or the breaks
    // would differ.
    params.size = 12;
    params.bounds = QSizeF(bounds.width(), gui::unbounded);
    const gui::Paragraph laid({gui::Span(drawn)}, params);
    EXPECT_GT(laid.line_count(), 1u) << "the page is narrow enough to wrap the footer";
    for (const std::string_view hint : {"Ctrl+Shift+N new", "Ctrl+Shift+O open", "Ctrl+Shift+, preferences"}) {
        // The hint goes through the same change as the footer, otherwise its spaces would not
        // match and find() would miss it.
        const std::string kept = hints_kept_whole(hint);
        const std::size_t at = drawn.find(kept);
        ASSERT_NE(at, std::string::npos) << hint;
        // A range that runs over a line break has a rectangle on both lines, so a single rectangle
        // means the hint is whole.
        EXPECT_EQ(laid.range_bounds(at, at + kept.size()).size(), 1u) << hint << " is split across lines";
    }
}

// The studio's footer is a few pixels wider than the 560-pixel column: the column takes its width, so that the
// page's last line does not break in two; a footer far wider than the column still wraps between its hints.
TEST(StartPage, AFooterALittleWiderThanTheColumnKeepsToOneLine) {
    const std::string footer =
        "Ctrl+Shift+Alt+N new   \u00B7   Ctrl+Shift+Alt+O open   \u00B7   Ctrl+Shift+, preferences";
    struct Case {
        std::string footer;
        float width;
    };
    // A footer that fits leaves the column at 560, the 79 characters of the real one widen it to
    // 572, and 120 characters are too many to make room for, so the column goes back to 560.
    for (const Case& c : {Case{"f", 560}, Case{footer, 572}, Case{std::string(120, 'x'), 560}})
        EXPECT_EQ(start_column_width(c.footer), c.width) << c.footer;
    auto ui = make(
        [&](const Host&) {
            StartPage<Message> page{"T", "v", "t", "Recent", {}, "none", "", {}, "Notes", "n", footer};
            return start_page<Message>(theme, gui::Font{}, std::move(page));
        },
        {1024, 768});
    ui->render();
    struct Finder : gui::Operation {
        std::optional<std::pair<QRectF, std::string>> footer;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            if (t.find("preferences") != std::string_view::npos)
                footer = std::pair(bounds, std::string(t));
        }
    };
    auto finder = std::make_shared<Finder>();
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    ASSERT_TRUE(finder->footer);
    gui::TextParams params;
    params.size = 12;
    // The width is the one the footer really got on the page, so this also fails if the page does
    // not use the widened column.
    params.bounds = QSizeF(finder->footer->first.width(), gui::unbounded);
    const gui::Paragraph laid({gui::Span(finder->footer->second)}, params);
    EXPECT_EQ(laid.line_count(), 1u) << "the footer breaks in two";
}

// An entry longer than the page's column wraps inside it rather than running past the window's edge.
TEST(StartPage, ALongEntryWrapsInsideTheColumn) {
    const std::string sample = "C64 \u00B7 assembly (ACME) \u2014 the BASIC upstart KickAssembler writes for you, laid "
                               "out by hand so that every byte of it can be read";
    auto ui = make(
        [&](const Host&) {
            StartPage<Message> page{"T",     "v", "t", "Recent", {}, "none", "Samples", {{sample, said("sample")}},
                                    "Notes", "n", "f"};
            return start_page<Message>(theme, gui::Font{}, std::move(page));
        },
        {700, 900});
    ui->render();
    struct Finder : gui::Operation {
        std::optional<QRectF> entry;
        std::string wanted;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            // The whole entry must match, so the bounds are those of the complete wrapped text and
            // not of one line of it.
            if (t == wanted)
                entry = bounds;
        }
    };
    auto finder = std::make_shared<Finder>();
    finder->wanted = sample;
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    ASSERT_TRUE(finder->entry);
    // The column is 560 wide, centred in the 700 of the page.
    EXPECT_LE(finder->entry->right(), 70 + 560 + 0.5);
    // One line of 14-pixel text is 14 * 1.3 = 18.2 high. The limit of 27.3 lies between one line
    // and two (36.4), so it passes only when the entry has wrapped.
    EXPECT_GT(finder->entry->height(), 14 * 1.3 * 1.5) << "the entry keeps to one line";
    // The centre of a wrapped entry still presses it, and publishes its message once.
    ui->click(finder->entry->center());
    EXPECT_EQ(ui.state().said, std::vector<std::string>{"sample"});
}

TEST(SettingsRail, PressSelectsAndTheSelectedEntryIsTinted) {
    auto ui = make([](const Host&) {
        std::vector<RailEntry<Message>> entries{{"General", true, said("general")}, {"Editor", false, said("editor")}};
        return gui::Element<Message>(
            settings_rail<Message>(std::move(entries), ui::to_gui(theme.fg), ui::to_gui(theme.accent), 140, 1.0f));
    });
    QImage image = ui->render();
    // The selected entry's box carries the accent at 18 %; the other has no background.
    EXPECT_NE(image.pixelColor(130, 5), image.pixelColor(130, 40));
    ui->click({20, 40});
    // The view marks General as selected whatever was pressed, so these two presses show that an
    // entry already selected publishes again each time.
    ui->click({20, 5});
    ui->click({20, 5});
    EXPECT_EQ(ui.state().said, (std::vector<std::string>{"editor", "general", "general"}));
}

TEST(HelpTipWidget, OpensAfterARestAndPinsOnClick) {
    auto ui = make([](const Host&) {
        return gui::Element<Message>(
            gui::column<Message>({help<Message>("Some **help** here.", theme, 1.0f),
                                  gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fill()})})
                .padding(20));
    });
    // The picture without a card is the reference for the later comparisons.
    QImage closed = ui->render();
    ui->move_to({28, 28});
    QImage resting = ui->render();
    // The test moves the clock itself, and the move by one pixel then brings the widget an event
    // at the later time, still over the marker.
    ui->advance(std::chrono::milliseconds(260));
    ui->move_to({28, 29});
    QImage open = ui->render();
    // The card shows below the marker only after the rest: somewhere under it pixels changed.
    const auto card_area_differs = [&](const QImage& image) {
        for (int y = 40; y < 80; ++y)
            for (int x = 20; x < 200; ++x)
                if (image.pixelColor(x, y) != closed.pixelColor(x, y))
                    return true;
        return false;
    };
    EXPECT_FALSE(card_area_differs(resting));
    EXPECT_TRUE(card_area_differs(open));

    // Leaving for longer than 250 ms closes it; a click pins it open.
    ui->move_to({500, 300});
    ui->advance(std::chrono::milliseconds(300));
    ui->move_to({501, 300});
    EXPECT_EQ(ui->render(), closed);
    // The same leaving and waiting that closed the card above must now leave it open, so only the
    // click makes the difference.
    ui->click({28, 28});
    ui->move_to({500, 300});
    ui->advance(std::chrono::milliseconds(300));
    ui->move_to({501, 301});
    EXPECT_NE(ui->render(), closed);
}

TEST(WheelNotches, TakesOnlyVerticalLineScrolling) {
    auto ui = make([](const Host&) {
        gui::Element<Message> content =
            gui::mouse_area(gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fill()}))
                .on_scroll([](gui::ScrollDelta d) { return said("content " + std::to_string(d.y)); });
        return wheel_notches<Message>(
            content, [](float, float y) { return said("notch " + std::to_string(static_cast<int>(y))); }, false);
    });
    ui->render();
    using Unit = gui::ScrollDelta::Unit;
    ui->scroll({100, 100}, gui::ScrollDelta{Unit::Lines, 0, -3});
    // A sideways part of only 0.01 is enough for the scroll to go to the content instead.
    ui->scroll({100, 100}, gui::ScrollDelta{Unit::Lines, 0.01f, -3});
    ui->scroll({100, 100}, gui::ScrollDelta{Unit::Pixels, 0, -3});
    // Stops here if a message is absent, since the lines below index the list.
    ASSERT_EQ(ui.state().said.size(), 3u);
    EXPECT_EQ(ui.state().said[0], "notch -3");
    // Only the start is compared, because std::to_string writes a float with six decimals.
    EXPECT_TRUE(ui.state().said[1].starts_with("content"));
    EXPECT_TRUE(ui.state().said[2].starts_with("content"));
}

TEST(CommandTextGuard, CommandChordsTypeNothingButStillArrive) {
    auto ui = make([](const Host& host) {
        // The field shows the last message, so typed text comes back as its value on the next
        // view.
        std::string value = host.said.empty() ? "" : host.said.back();
        auto input =
            gui::text_input<Message>("", value).id(gui::Id("field")).on_input([](std::string v) { return said(v); });
        return ignore_application_command_text<Message>(gui::Element<Message>(input));
    });
    ui->render();
    // The click gives the field the focus; without it the chord below would type nothing for the
    // wrong reason.
    ui->click({20, 10});
    gui::Modifiers ctrl;
    ctrl.control = true;
    // The chord carries the text "s" as well, so there is something for the guard to hold back.
    // The plain key after it shows that ordinary text still gets through.
    ui->press_key(gui::Key::character("s"), ctrl, "s");
    EXPECT_TRUE(ui.state().said.empty());
    ui->press_key(gui::Key::character("s"), {}, "s");
    EXPECT_EQ(ui.state().said, std::vector<std::string>{"s"});
}

TEST(ImeAnchor, CommitsBecomeOneMessageAndTheCaretIsRequested) {
    auto view_with = [](std::optional<QRectF> caret) {
        // The caret is captured by value, since the returned view is used after view_with has
        // returned.
        return [caret](const Host&) {
            return ime_anchor<Message>(
                gui::Element<Message>(gui::Space{gui::Length::fill(), gui::Length::fill()}),
                [](std::string text) { return said(text); }, caret, gui::InputPurpose::Terminal, 14.0f);
        };
    };
    auto ui = make(view_with(QRectF(10, 20, 2, 16)));
    ui->render();
    ui->preedit("ka");
    // Neither the unfinished text nor an empty commit may publish, so the list below holds the
    // last commit alone.
    ui->commit("");
    ui->commit("かな");
    EXPECT_EQ(ui.state().said, std::vector<std::string>{"かな"});
    ui->render();
    const auto& request = ui->host().input_method();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->cursor, QRectF(10, 20, 2, 16));
    EXPECT_EQ(request->purpose, gui::InputPurpose::Terminal);

    // Without a caret the anchor is switched off: a commit publishes nothing and no input method
    // is requested.
    auto inert = make(view_with(std::nullopt));
    inert->render();
    inert->commit("x");
    EXPECT_TRUE(inert.state().said.empty());
    EXPECT_FALSE(inert->host().input_method().has_value());
}

TEST(Reveal, ScrollsTheStripToShowTheEntry) {
    auto ui = make([](const Host&) {
        auto tabs = gui::row<Message>();
        // Twenty tabs of 100 make a strip 2000 wide in a view of 300. Tab 15 covers 1500 to 1600,
        // so at first none of it shows.
        for (int i = 0; i < 20; ++i) {
            auto tab =
                gui::container(gui::Element<Message>(gui::Space{gui::Length::fixed(100), gui::Length::fixed(20)}));
            if (i == 15)
                tab.id(gui::Id("active")).style(gui::ContainerStyle{.background = gui::Color::rgb(1, 0, 0)});
            tabs.push(tab);
        }
        return gui::Element<Message>(gui::scrollable(gui::Element<Message>(tabs))
                                         .id(gui::Id("strip"))
                                         .direction(gui::ScrollDirection::Horizontal)
                                         .width(gui::Length::fixed(300)));
    });
    // Looks along one row of pixels and returns how many are pure red and the position of the
    // last, or -1 if there are none.
    auto red_columns = [](const QImage& image) {
        int count = 0, last = -1;
        for (int x = 0; x < 300; ++x)
            if (image.pixelColor(x, 5) == QColor(255, 0, 0)) {
                ++count;
                last = x;
            }
        return std::pair{count, last};
    };
    EXPECT_EQ(red_columns(ui->render()).first, 0);
    ui.run_task(reveal<Message>(gui::Id("strip"), gui::Id("active")));
    // The tab now ends at the view's right edge.
    auto [count, last] = red_columns(ui->render());
    // The strip has scrolled by 1600 - 300 = 1300, just far enough, which puts the tab on columns
    // 200 to 299.
    EXPECT_EQ(count, 100);
    EXPECT_EQ(last, 299);
    // Already visible, or a missing entry: nothing moves.
    ui.run_task(reveal<Message>(gui::Id("strip"), gui::Id("active")));
    ui.run_task(reveal<Message>(gui::Id("strip"), gui::Id("missing")));
    EXPECT_EQ(red_columns(ui->render()), (std::pair{100, 299}));
}

TEST(Decorations, GhostPlacementAndColours) {
    // The ghost sits 14 right of the pointer and 18 below it.
    EXPECT_EQ(drag_ghost_position(10, 10, 800, 600), QPointF(24, 28));
    // Near the corner 790 + 14 and 590 + 18 would run out of the window, so the position is held
    // at 800 - 150 and 600 - 26.
    EXPECT_EQ(drag_ghost_position(790, 590, 800, 600), QPointF(650, 574));
    // With a size this large the limits never apply, and the plain offset remains: 5000 + 14 and
    // 7000 + 18.
    const float huge = std::numeric_limits<float>::max();
    EXPECT_EQ(drag_ghost_position(5000, 7000, huge, huge), QPointF(5014, 7018));
    EXPECT_EQ(contrast_for(gui::Color::rgb(0.1f, 0.1f, 0.1f)), gui::Color::white());
    EXPECT_EQ(contrast_for(gui::Color::rgb(0.9f, 0.9f, 0.9f)), gui::Color::black());
    // The share is how far to go towards the second colour: 0 + (1 - 0) * 0.18 = 0.18.
    auto lighter = mix_toward(gui::Color::rgb(0, 0, 0), gui::Color::white(), 0.18f);
    EXPECT_FLOAT_EQ(lighter.r, 0.18f);
}

TEST(Decorations, SwatchesTickTheChoice) {
    auto ui = make([](const Host&) {
        // An index stands for one of the given colours, and no index for the automatic choice.
        std::function<Message(std::optional<std::size_t>)> choose = [](std::optional<std::size_t> i) {
            return said(i ? std::to_string(*i) : "auto");
        };
        return gui::Element<Message>(
            gui::column<Message>({color_swatches<Message>({gui::Color::rgb(1, 0, 0), gui::Color::rgb(0, 1, 0)}, 1,
                                                          ui::to_gui(theme.fg), false, choose, 1.0f),
                                  anchored_popup<Message>(gui::text("popup"), said("dismiss"), 100, 100)}));
    });
    ui->render();
    // The swatch at the top left is the automatic choice, ahead of the two colours. The popup is
    // in the same view, and its "dismiss" must not be published by this click.
    ui->click({10, 10});
    EXPECT_EQ(ui.state().said, std::vector<std::string>{"auto"});
}
