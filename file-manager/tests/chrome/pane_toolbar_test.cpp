/*
 * Drives the view of a left-side pane in a headless window: the toolbar by clicks and hovers, the
 * colours by reading pixels, and long names by reading the drawn texts. A test fills a host with
 * pane state, moves it into the harness and renders once before it clicks at computed positions.
 * The application records the messages without acting on them, so the list of seen messages is the
 * result to compare. Tips need a rest of the pointer and a fresh frame before their text can be
 * read.
 */
#include <file_manager/app/panes/pane_view.hpp>

#include "view_texts.hpp"

#include <gui/headless.hpp>

#include <gtest/gtest.h>

namespace file_manager::chrome {
namespace {

namespace msg = pane_message;

const LocationId tool_here = LocationId::make(ProviderId::make("local"), "/home/user");

// The defaults grant every capability to both panes, so a test sets only the conditions it wants
// to change. Once the host is moved into the harness, it is read back through ui.state().
struct ToolHost {
    core::theme::Theme theme = core::theme::Theme::neon_retro();
    PaneState pane{Location{tool_here, "user", "/home/user", Capabilities::all(), LocationKind::Local}};
    Capabilities other = Capabilities::all();
    std::vector<Place> bookmarks;
    FileSettings files;
    bool active = true;
    std::vector<PaneMessage> seen;
};

using ToolUi = gui::Headless<ToolHost, PaneMessage>;

gui::Application<ToolHost, PaneMessage> tool_app() {
    gui::Application<ToolHost, PaneMessage> app;
    // Messages are stored and nothing follows from them: pressing Back or Delete leaves the
    // history and entries as they were, so a whole run of clicks meets one unchanged state.
    app.update = [](ToolHost& host, PaneMessage message) -> gui::Task<PaneMessage> {
        host.seen.push_back(std::move(message));
        return {};
    };
    app.view = [](const ToolHost& host) {
        return pane_view(PaneViewInput{.theme = host.theme,
                                       .side = PaneId::Left,
                                       .active = host.active,
                                       .pane = host.pane,
                                       .other_capabilities = host.other,
                                       .bookmarks = host.bookmarks,
                                       .files = host.files,
                                       .width = 700});
    };
    return app;
}

// The middle of toolbar button `index` (0 to 12) at 15 points: buttons 28 wide with 2 between them,
// groups of 3, 4, 2 and 4 with a divider and 6 on each side of it between groups.
QPointF button_at(int index) {
    static constexpr int group_sizes[] = {3, 4, 2, 4};
    float x = 12;
    // Each pass either finds the button in this group or skips the group and makes the index
    // relative to the next one. For index 4, the first group moves x from 12 to 12 + 88 + 13 = 113
    // and leaves index 1, so the middle is at 113 + 30 + 14 = 157.
    for (int size : group_sizes) {
        if (index < size)
            return {x + static_cast<float>(index) * 30 + 14, 12 + 10};
        x += static_cast<float>(size) * 30 - 2 + 13;
        index -= size;
    }
    // An index past 12 matches no group and gives the point (0, 0), which is no button.
    return {};
}

Entry tool_entry(std::string name) {
    Entry made;
    // The path needs the name, so the id is built before the name is moved from.
    made.id = EntryId{tool_here, "/home/user/" + name};
    made.name = std::move(name);
    return made;
}

std::vector<std::string> tips_after_rest(ToolUi& ui, QPointF at) {
    ui->move_to(at);
    // The clock moves on with the pointer still, and the render after it draws the frame whose
    // texts are returned.
    ui->advance(std::chrono::milliseconds(400));
    ui->render();
    return testing::plain_texts_in(ui);
}

TEST(PaneToolbar, ButtonsWithoutTheirConditionAreDisabled) {
    ToolHost host;
    // With no history, no cursor and few rights on either side, eight of the thirteen buttons have
    // to stay silent.
    host.pane.location.capabilities = Capabilities{Capability::Browse, Capability::Read};
    host.other = Capabilities{Capability::Browse};
    host.pane.replace_entries({tool_entry("a")});
    ToolUi ui(std::move(host), tool_app(), {800, 600});
    ui->render();
    // Disabled buttons are clicked too; the exact comparison below fails if one of them sends
    // anything.
    for (int i = 0; i < 13; ++i)
        ui->click(button_at(i));
    // Only the always-enabled buttons answer: parent, dotfiles, places, bookmark and connections.
    EXPECT_EQ(ui.state().seen,
              (std::vector<PaneMessage>{msg::ParentFolder{PaneId::Left}, msg::ToggleDotfiles{PaneId::Left},
                                        msg::OpenPicker{PaneId::Left}, msg::ToggleBookmark{PaneId::Left},
                                        msg::OpenConnections{PaneId::Left}}));
    // A disabled button still shows a tip, which gives the reason in place of the key.
    const auto tips = tips_after_rest(ui, button_at(12));
    EXPECT_NE(std::ranges::find(tips, "Delete · not offered here"), tips.end());
}

TEST(PaneToolbar, EveryButtonSendsItsMessageWhenItsConditionHolds) {
    ToolHost host;
    host.pane.replace_entries({tool_entry("a"), tool_entry("b")});
    // The id is taken from the listed entries, so the cursor rests on an entry that exists.
    host.pane.cursor = host.pane.entries[0].id;
    // One place in each direction is enough to enable Back and Forward, and it may be the current
    // one because nothing navigates.
    host.pane.back.push_back(host.pane.location);
    host.pane.forward.push_back(host.pane.location);
    ToolUi ui(std::move(host), tool_app(), {800, 600});
    ui->render();
    for (int i = 0; i < 13; ++i)
        ui->click(button_at(i));
    const PaneId l = PaneId::Left;
    // The messages come in button order, 0 to 12. Note that BeginCreate takes its number before
    // the side and TransferSelected after it.
    EXPECT_EQ(ui.state().seen,
              (std::vector<PaneMessage>{msg::Back{l}, msg::Forward{l}, msg::ParentFolder{l}, msg::ToggleDotfiles{l},
                                        msg::OpenPicker{l}, msg::ToggleBookmark{l}, msg::OpenConnections{l},
                                        msg::BeginCreate{0, l}, msg::BeginCreate{1, l}, msg::TransferSelected{l, 0},
                                        msg::TransferSelected{l, 1}, msg::BeginRename{l}, msg::DeleteSelected{l}}));
    struct Tip {
        int button;
        std::string_view text;
    };
    for (const Tip tip :
         {Tip{0, "Back · Alt+←"}, Tip{1, "Forward · Alt+→"}, Tip{4, "Go to a bookmark or recent folder · Ctrl+Shift+B"},
          Tip{5, "Bookmark this folder · Ctrl+Shift+D"}, Tip{9, "Copy to the other pane · F5"},
          Tip{12, "Trash · Delete"}}) {
        // The whole text has to match, including the key after the dot.
        const auto tips = tips_after_rest(ui, button_at(tip.button));
        EXPECT_NE(std::ranges::find(tips, tip.text), tips.end()) << tip.text;
    }
}

TEST(PaneToolbar, ACursorOnAVanishedEntryStillCopiesButDoesNotRename) {
    ToolHost host;
    host.pane.replace_entries({tool_entry("a")});
    // This id is well formed but names no listed entry, so the pane has a cursor without an entry
    // behind it.
    host.pane.cursor = tool_entry("gone").id;
    // The same provider and path as the pane's location, which turns the bookmark button's tip
    // into the one for removal.
    host.bookmarks.push_back(Place{"local", "/home/user"});
    ToolUi ui(std::move(host), tool_app(), {800, 600});
    ui->render();
    for (int i : {9, 10, 11, 12})
        ui->click(button_at(i));
    const PaneId l = PaneId::Left;
    // Four clicks give three messages: button 11, rename, is the silent one.
    EXPECT_EQ(ui.state().seen, (std::vector<PaneMessage>{msg::TransferSelected{l, 0}, msg::TransferSelected{l, 1},
                                                         msg::DeleteSelected{l}}));
    const auto tips = tips_after_rest(ui, button_at(5));
    EXPECT_NE(std::ranges::find(tips, "Remove this bookmark · Ctrl+Shift+D"), tips.end());
}

// The pane's regions take their colours from the theme's roles, in any theme.
TEST(PaneToolbar, ColoursComeFromTheThemeRoles) {
    for (const auto& theme : {core::theme::Theme::neon_retro(), core::theme::Theme::typewriter()}) {
        for (bool active : {true, false}) {
            ToolHost host;
            host.theme = theme;
            host.active = active;
            host.pane.status = ListingFailed{"No such folder."};
            ToolUi ui(std::move(host), tool_app(), {800, 600});
            const QImage image = ui->render();
            // The tolerance of 0.02 is about 5 of 255 levels per channel, and alpha is not
            // compared.
            auto near = [](QColor pixel, core::theme::Color role) {
                return std::abs(pixel.redF() - role.r) < 0.02 && std::abs(pixel.greenF() - role.g) < 0.02 &&
                       std::abs(pixel.blueF() - role.b) < 0.02;
            };
            // This point lies left of x = 12, where the toolbar starts, so it shows the pane's own
            // surface.
            EXPECT_TRUE(near(image.pixelColor(4, 300), theme.surface)) << theme.name;
            // Texts in their roles: the failed listing in danger, the location in accent while active.
            const auto texts = testing::texts_in(ui);
            // One matching pixel is enough, since smoothed glyph edges blend with the background.
            // The same text may be drawn more than once, so the search goes on to the next match.
            auto drawn_in = [&](std::string_view text, core::theme::Color role) {
                for (const auto& [bounds, t] : texts) {
                    if (t != text)
                        continue;
                    const QRect area = bounds.toAlignedRect();
                    // QRect's bottom and right are the last pixels inside it, hence the inclusive
                    // bounds.
                    for (int y = area.top(); y <= area.bottom(); ++y)
                        for (int x = area.left(); x <= area.right(); ++x)
                            if (near(image.pixelColor(x, y), role))
                                return true;
                }
                return false;
            };
            EXPECT_TRUE(drawn_in("Could not load: No such folder.", theme.danger)) << theme.name;
            EXPECT_TRUE(drawn_in("/home/user", active ? theme.accent : theme.muted)) << theme.name << active;
            EXPECT_TRUE(drawn_in("Name", theme.muted)) << theme.name;
            const auto band = ui->bounds_of(gui::Id(pane_top_band_id(PaneId::Left)));
            ASSERT_TRUE(band.has_value());
            // Below the ".." row the list box is empty: its background, framed in accent or border.
            EXPECT_TRUE(near(image.pixelColor(300, static_cast<int>(band->bottom()) + 40), theme.bg)) << theme.name;
            // The frame is sampled 4 to the left of the ".." row, at the same height as the
            // background.
            const int frame_x = static_cast<int>(band->left()) - 4;
            EXPECT_TRUE(near(image.pixelColor(frame_x, static_cast<int>(band->bottom()) + 40),
                             active ? theme.accent : theme.border))
                << theme.name << active;
        }
    }
}

TEST(PaneBadInput, LongNamesWithControlsStayOneShortenedLineAtEveryTextSize) {
    // Each text size in a pane with room for the name's two ends beside the "…" and the Size and Modified
    // columns: the name is shortened to what the list shows, so a narrower pane would rightly keep less of it.
    for (const auto& [t, width] : {std::pair{8.0f, 300.0f}, std::pair{40.0f, 1000.0f}}) {
        ToolHost host;
        // A line feed, an escape sequence and a right-to-left override near the start, where
        // shortening keeps them. With the rest the name is 4017 bytes long.
        std::string name = "start\n\x1b[31m\u202E";
        name += std::string(4000, 'x');
        name += "end";
        host.pane.replace_entries({tool_entry(name)});
        host.pane.status = ListingReady{};
        gui::Application<ToolHost, PaneMessage> app = tool_app();
        // Only the view is replaced, to set the text size, width and window height; the recording
        // update stays.
        app.view = [t, width](const ToolHost& state) {
            return pane_view(PaneViewInput{.theme = state.theme,
                                           .text_size = t,
                                           .pane = state.pane,
                                           .bookmarks = state.bookmarks,
                                           .files = state.files,
                                           .width = width,
                                           .window_height = 300});
        };
        ToolUi ui(std::move(host), app, {static_cast<int>(width), 300});
        ui->render();
        const std::vector<std::string> texts = testing::plain_texts_in(ui);
        const auto line =
            std::ranges::find_if(texts, [](const std::string& text) { return text.starts_with("start"); });
        // The line is dereferenced below, so a missing one has to end the test here.
        ASSERT_NE(line, texts.end()) << t;
        // Control characters are drawn as visible symbols, the line feed as ␊ and the escape as ␛.
        EXPECT_TRUE(line->starts_with("start␊␛")) << *line;
        EXPECT_TRUE(line->ends_with("xend")) << *line;
        EXPECT_NE(line->find("…"), std::string::npos);
        EXPECT_EQ(line->find('\n'), std::string::npos);
        // The size is in bytes, and "…", ␊ and ␛ take three each in UTF-8, so the limit leaves
        // fewer than 200 characters.
        EXPECT_LT(line->size(), 200u);
    }
}

} // namespace
} // namespace file_manager::chrome
