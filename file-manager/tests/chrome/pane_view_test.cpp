#include <file_manager/app/panes/pane_view.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace file_manager::chrome {
namespace {

namespace msg = pane_message;

const LocationId here_id = LocationId::make(ProviderId::make("local"), "/home/user/work");

Entry entry(std::string name, EntryKind kind = EntryKind::File, bool hidden = false) {
    Entry made;
    made.id = EntryId{here_id, "/home/user/work/" + name};
    made.name = std::move(name);
    made.kind = kind;
    made.hidden = hidden;
    made.size = 1234;
    return made;
}

Location place(Capabilities capabilities) {
    return Location{here_id, "work", "/home/user/work", capabilities, LocationKind::Local};
}

struct PaneHost {
    core::theme::Theme theme = core::theme::Theme::neon_retro();
    PaneState pane{place(Capabilities::all())};
    Capabilities other = Capabilities::all();
    std::vector<Place> bookmarks;
    FileSettings files;
    float text_size = 15;
    float width = 600;
    PaneScroll scroll;
    std::optional<gui::Clock::time_point> last_scroll;
    std::vector<PaneMessage> seen;
};

using Ui = gui::Headless<PaneHost, PaneMessage>;

gui::Application<PaneHost, PaneMessage> pane_app() {
    gui::Application<PaneHost, PaneMessage> app;
    app.update = [](PaneHost& host, PaneMessage message) -> gui::Task<PaneMessage> {
        host.seen.push_back(std::move(message));
        return {};
    };
    app.view = [](const PaneHost& host) {
        PaneViewInput input{.theme = host.theme,
                            .text_size = host.text_size,
                            .side = PaneId::Right,
                            .active = true,
                            .pane = host.pane,
                            .other_capabilities = host.other,
                            .bookmarks = host.bookmarks,
                            .files = host.files,
                            .width = host.width,
                            .window_height = 600,
                            .scroll = host.scroll,
                            .last_scroll = host.last_scroll,
                            .now = gui::Clock::time_point{}};
        auto pane = pane_view(input);
        return gui::Element<PaneMessage>(gui::row<PaneMessage>({gui::Element<PaneMessage>(
            gui::container(pane).width(gui::Length::fixed(host.width)).height(gui::Length::fill()))}));
    };
    return app;
}

PaneHost listed(std::vector<Entry> entries) {
    PaneHost host;
    host.pane.replace_entries(std::move(entries));
    host.pane.status = ListingReady{};
    return host;
}

// The middle of entry row `index`, from where the ".." row ends.
QPointF row_point(Ui& ui, std::size_t index, float x = 80) {
    const auto band = ui->bounds_of(gui::Id(pane_top_band_id(PaneId::Right)));
    EXPECT_TRUE(band.has_value());
    const float h = list_geometry(15).row_height;
    return {band->left() + x, band->bottom() + h * (static_cast<float>(index) + 0.5f)};
}

TEST(PaneView, RowPressesSendTheirMessagesAndALinkDoesNotOpen) {
    Ui ui(listed({entry("alpha.prg"), entry("link", EntryKind::Symlink), entry("games", EntryKind::Directory),
                  entry("disk.d64", EntryKind::DiskImage)}),
          pane_app(), {800, 600});
    ui->render();
    const auto id = [&](std::size_t i) { return ui.state().pane.entries[i].id; };

    ui->click(row_point(ui, 0));
    ui->click(row_point(ui, 0)); // a double press
    ui->advance(std::chrono::seconds(1));
    ui->click(row_point(ui, 1));
    ui->click(row_point(ui, 1)); // double press on the link: no OpenEntry
    ui->advance(std::chrono::seconds(1));
    ui->click(row_point(ui, 3), gui::MouseButton::Right);

    std::vector<PaneMessage> presses;
    for (const auto& m : ui.state().seen)
        if (!std::holds_alternative<msg::RowHover>(m))
            presses.push_back(m);
    EXPECT_EQ(presses,
              (std::vector<PaneMessage>{msg::RowPress{PaneId::Right, id(0)}, msg::RowPress{PaneId::Right, id(0)},
                                        msg::OpenEntry{PaneId::Right, id(0)}, msg::RowPress{PaneId::Right, id(1)},
                                        msg::RowPress{PaneId::Right, id(1)}, msg::RowMenu{PaneId::Right, id(3)}}));
    // Entering a row names it; the last hover is the row under the pointer.
    EXPECT_NE(
        std::find(ui.state().seen.begin(), ui.state().seen.end(), PaneMessage(msg::RowHover{PaneId::Right, id(1)})),
        ui.state().seen.end());
}

TEST(PaneView, TheParentRowFocusesAndGoesUp) {
    Ui ui(listed({entry("a")}), pane_app(), {800, 600});
    ui->render();
    const auto band = ui->bounds_of(gui::Id(pane_top_band_id(PaneId::Right)));
    ASSERT_TRUE(band.has_value());
    ui->click(band->center());
    ui->click(band->center());
    EXPECT_EQ(ui.state().seen, (std::vector<PaneMessage>{msg::PaneFocus{PaneId::Right}, msg::PaneFocus{PaneId::Right},
                                                         msg::ParentFolder{PaneId::Right}}));
}

TEST(PaneView, AHeaderHandleStartsADragWithTheUnscaledWidth) {
    PaneHost host = listed({entry("a")});
    host.text_size = 12; // s = 0.8
    host.width = 800;
    Ui ui(std::move(host), pane_app(), {900, 600});
    ui->render();
    const float s = chrome_scale(12);
    const auto columns = column_layout(ui.state().files, s, list_width_in_pane(800), 0);
    ASSERT_EQ(columns.size(), 3u); // Name, Size, Modified by default
    const auto band = ui->bounds_of(gui::Id(pane_top_band_id(PaneId::Right)));
    ASSERT_TRUE(band.has_value());
    // The Size column's handle: at its right edge, inside the padding of 8.
    const float size_right = band->left() + columns[0].width + columns[1].width;
    const float header_middle = band->top() - list_geometry(12).header_height / 2;
    ui->move_to({size_right - 8 - 3.5 * s, header_middle});
    ui->press();
    ui->release();
    // The title, outside the handle, only makes the pane the active one: there is no sorting by column.
    ui->click({band->left() + columns[0].width + 20, header_middle});
    EXPECT_EQ(ui.state().seen, (std::vector<PaneMessage>{msg::ColumnResizeStart{FileColumn::Size, 96.0f},
                                                         msg::ColumnResizeEnd{}, msg::PaneFocus{PaneId::Right}}));
}

TEST(PaneView, TheNameColumnTakesTheSpareWidthAndGivesWayWhenNarrow) {
    FileSettings files;
    auto wide = column_layout(files, 1.0f, 1000, 0);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_FLOAT_EQ(wide[0].width, 1000 - 96 - 176);
    // Size widens for its widest value; Name gives the room.
    auto sized = column_layout(files, 1.0f, 1000, 110);
    ASSERT_EQ(sized.size(), 3u);
    EXPECT_FLOAT_EQ(sized[1].width, 110);
    EXPECT_FLOAT_EQ(sized[0].width, 1000 - 110 - 176);

    // Every column turned on stays, however narrow the list: Name gives way down to 160, then the others but
    // Size narrow down to 56, each by what it has above 56, then Name down to 120, then Size.
    files.show_permissions = files.show_type = true;
    struct Case {
        float list_width;
        std::vector<float> widths; // Name, Size, Modified, Permissions, Type
    };
    const std::vector<Case> cases{
        {1000, {1000 - 96 - 176 - 120 - 104, 96, 176, 120, 104}},
        {660, {164, 96, 176, 120, 104}},
        {500, {160, 96, 176 - 120 * 156.0f / 232, 120 - 64 * 156.0f / 232, 104 - 48 * 156.0f / 232}},
        {424, {160, 96, 56, 56, 56}},
        {384, {120, 96, 56, 56, 56}},
        {300, {120, 56, 56, 56, 56}}, // even Size has given all it can: the row is wider than the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list_width);
        const auto got = column_layout(files, 1.0f, c.list_width, 0);
        ASSERT_EQ(got.size(), 5u);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i].width, c.widths[i], 1e-3) << i;
    }
    files.show_size = files.show_modified = files.show_permissions = files.show_type = false;
    auto alone = column_layout(files, 0.8f, 100, 0);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_FLOAT_EQ(alone[0].width, 240);
}

TEST(PaneView, StatusCountsTheListingOnly) {
    PaneState pane(place(Capabilities::all()));
    EXPECT_EQ(status_text(pane), "Loading…");
    pane.replace_entries({entry("a"), entry(".b", EntryKind::File, true), entry("c", EntryKind::Directory)});
    pane.status = ListingReady{};
    EXPECT_EQ(status_text(pane), "2 items");
    pane.show_hidden = true;
    EXPECT_EQ(status_text(pane), "3 items");
    pane.replace_entries({entry("only")});
    EXPECT_EQ(status_text(pane), "1 items");
    pane.status = ListingFailed{"The folder is gone.\n"};
    EXPECT_EQ(status_text(pane), "Could not load: The folder is gone.␊");
}

TEST(PaneView, ScrollBarFadesAfterSevenTenthsOfASecond) {
    const gui::Clock::time_point at{};
    using ms = std::chrono::milliseconds;
    EXPECT_EQ(scrollbar_opacity(std::nullopt, at), 0.0f);
    struct Case {
        int after_ms;
        float opacity;
    };
    for (const Case c : {Case{0, 1.0f}, Case{700, 1.0f}, Case{950, 0.5f}, Case{1200, 0.0f}, Case{5000, 0.0f}}) {
        EXPECT_NEAR(scrollbar_opacity(at, at + ms(c.after_ms)), c.opacity, 1e-5) << c.after_ms;
    }
}

// Counts the widgets of a view, to see how much a frame builds.
std::size_t widget_count(const gui::WidgetPtr& widget) {
    std::size_t n = 1;
    for (const auto& child : widget->children())
        n += widget_count(child);
    return n;
}

TEST(PaneView, AHundredThousandEntriesBuildOnlyTheRowsNearTheView) {
    std::vector<Entry> many;
    for (int i = 0; i < 100'000; ++i)
        many.push_back(entry(fmt::format("file{:06}.prg", i)));
    PaneHost host = listed(many);
    const auto small = [&] {
        PaneHost few = listed({entry("a")});
        PaneViewInput input{.theme = few.theme, .pane = few.pane, .bookmarks = few.bookmarks, .files = few.files};
        return widget_count(pane_view(input).widget());
    }();
    const ListGeometry g = list_geometry(15);
    host.scroll = PaneScroll{g.row_top(50'000), 400.0f};
    host.pane.cursor = host.pane.entries[99'999].id; // far below: still built, for its id
    Ui ui(std::move(host), pane_app(), {800, 600});
    ui->render();
    PaneViewInput input{.theme = ui.state().theme,
                        .pane = ui.state().pane,
                        .bookmarks = ui.state().bookmarks,
                        .files = ui.state().files,
                        .scroll = ui.state().scroll};
    const std::size_t built = widget_count(pane_view(input).widget());
    const std::size_t rows_in_view = static_cast<std::size_t>(std::ceil(400.0f / g.row_height));
    // A row costs the same number of widgets as the one row of the small pane.
    const std::size_t per_row = small - widget_count(pane_view(PaneViewInput{.theme = ui.state().theme,
                                                                             .pane = PaneState(place({})),
                                                                             .bookmarks = ui.state().bookmarks,
                                                                             .files = ui.state().files})
                                                         .widget());
    EXPECT_LE(built, small + (rows_in_view + 64 + 1) * per_row + 8);
    EXPECT_TRUE(ui->bounds_of(gui::Id(pane_cursor_row_id(PaneId::Right))).has_value());
    // The list is as long as all its rows, so the scroll bar tells the truth.
    const auto band = ui->bounds_of(gui::Id(pane_top_band_id(PaneId::Right)));
    ASSERT_TRUE(band.has_value());
    const auto cursor_row = ui->bounds_of(gui::Id(pane_cursor_row_id(PaneId::Right)));
    EXPECT_NEAR(cursor_row->top() - band->bottom(), g.row_height * 99'999, 1.0);
}

} // namespace
} // namespace file_manager::chrome
