#include <file_manager/app/panes/pane_view.hpp>

#include <gui/clip_report.hpp>
#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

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
    const auto columns = column_layout(ui.state().files, 12, list_width_in_pane(800), 0);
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
    auto wide = column_layout(files, 15, 1000, 0);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_FLOAT_EQ(wide[0].width, 1000 - 96 - 176);
    // Size widens for its widest value; Name gives the room.
    auto sized = column_layout(files, 15, 1000, 110);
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
        {344, {120, 56, 56, 56, 56}},
        // Narrower than those floors: the others but Size narrow towards "…" alone.
        {300, {120, 56, 56 - 44 / 3.0f, 56 - 44 / 3.0f, 56 - 44 / 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list_width);
        const auto got = column_layout(files, 15, c.list_width, 0);
        ASSERT_EQ(got.size(), 5u);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i].width, c.widths[i], 1e-3) << i;
    }
    // Narrower still, Name keeps the head and tail of a name while the others keep room for their padding alone.
    const ColumnFloors floors = column_floors(15);
    const auto at_200 = column_layout(files, 15, 200, 0);
    ASSERT_EQ(at_200.size(), 5u);
    EXPECT_NEAR(at_200[0].width, floors.name_head, 1e-3);
    for (std::size_t i = 1; i < at_200.size(); ++i)
        EXPECT_NEAR(at_200[i].width, (200 - floors.name_head) / 4, 1e-3) << i;

    files.show_size = files.show_modified = files.show_permissions = files.show_type = false;
    auto alone = column_layout(files, 12, 100, 0);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_FLOAT_EQ(alone[0].width, 240);
}

// However narrow the list, at either text size: every column stays, none of zero width, and the row fills the
// list without running past it. Each column narrows only as the list does, Size after the other values, and
// Name gives up the head and tail of its names only after the others have given all but their padding, and the
// ".." row and its title last.
TEST(PaneView, EveryColumnStaysInsideTheListAsItNarrows) {
    FileSettings files;
    files.show_permissions = files.show_type = true;
    files.exact_size = true;
    for (const float t : {15.0f, 24.0f}) {
        const ColumnFloors floors = column_floors(t);
        const float eps = 1e-2f;
        std::vector<float> wider(5, std::numeric_limits<float>::infinity());
        for (float list_width = 1200; list_width >= 30; list_width -= 1) {
            SCOPED_TRACE(fmt::format("{} wide at {} points", list_width, t));
            const auto got = column_layout(files, t, list_width, size_column_need(9, t));
            ASSERT_EQ(got.size(), 5u);
            float total = 0;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_GT(got[i].width, 0) << i;
                EXPECT_LE(got[i].width, wider[i] + eps) << i << " widened as the list narrowed";
                wider[i] = got[i].width;
                total += got[i].width;
            }
            ASSERT_NEAR(total, list_width, eps);
            const auto values_within = [&](float floor) {
                return got[2].width <= floor + eps && got[3].width <= floor + eps && got[4].width <= floor + eps;
            };
            for (const float floor : {ColumnWidths::minimum * chrome_scale(t), floors.value_ellipsis}) {
                if (got[1].width < floor - eps) {
                    EXPECT_TRUE(values_within(floor)) << "Size narrowed below " << floor << " before the other values";
                }
            }
            if (!values_within(floors.value_least) || got[1].width > floors.value_least + eps) {
                EXPECT_GE(got[0].width, floors.name_head - eps) << "Name narrowed before the others gave way";
            }
            if (list_width >= floors.name_least + 4 * floors.value_least) {
                EXPECT_GE(got[0].width, floors.name_least - eps) << "the \"..\" row has no room";
            }
        }
    }
}

// A pane as narrow as a small window leaves it, every column on and sizes in exact bytes: no text is cut by its
// cell or the list's edge, "Name" and ".." stay whole, and each other title is whole or shortened with "…" while
// its column has room for that.
TEST(PaneView, ANarrowPaneCutsNoTextWithEveryColumnOn) {
    for (const float t : {15.0f, 24.0f}) {
        for (float width = 130; width <= 720; width += 7) {
            SCOPED_TRACE(fmt::format("{} wide at {} points", width, t));
            Entry big = entry("a-rather-long-name-for-a-sized-file.bin");
            big.size = 8'000'000;
            big.modified = Timestamp{1'700'000'000, 0};
            big.permissions = 0644;
            PaneHost host = listed({big, entry("Documents-of-the-second-disk", EntryKind::Directory),
                                    entry("a-link-to-the-games-folder", EntryKind::Symlink)});
            host.files.show_permissions = host.files.show_type = host.files.exact_size = true;
            host.text_size = t;
            host.width = width;
            const gui::ClipWatch watch;
            Ui ui(std::move(host), pane_app(), {static_cast<int>(width), 600});
            ui->render();
            for (const gui::ClipReport& cut : const_cast<gui::ClipWatch&>(watch).take())
                ADD_FAILURE() << gui::describe(cut);
            const auto list = ui->bounds_of(gui::Id(pane_scroll_id(PaneId::Right)));
            ASSERT_TRUE(list.has_value());
            const auto texts = testing::texts_in(ui);
            for (const auto& [bounds, text] : texts) {
                // An empty text (a sliver's value) draws nothing.
                if (!text.empty() && bounds.top() >= list->top() - list_geometry(t).header_height &&
                    bounds.bottom() <= list->bottom()) {
                    EXPECT_LE(bounds.right(), list->right() + 0.5) << "\"" << text << "\" runs past the list";
                }
            }
            const auto drawn = [&](std::string_view wanted) {
                return std::ranges::any_of(texts, [&](const auto& placed) { return placed.second == wanted; });
            };
            EXPECT_TRUE(drawn("Name"));
            EXPECT_TRUE(drawn(".."));
            // Titles are shown while their column has room for "…"; a narrower list leaves the column a sliver.
            const auto columns = column_layout(ui.state().files, t, list_width_in_pane(width), size_column_need(9, t));
            for (std::size_t i = 1; i < columns.size(); ++i) {
                if (columns[i].width < column_floors(t).value_ellipsis - 1e-3f)
                    continue;
                const std::string title(std::array{"Size", "Modified", "Permissions", "Type"}[i - 1]);
                const bool shown = std::ranges::any_of(texts, [&](const auto& placed) {
                    const std::string& text = placed.second;
                    const std::string_view kept = std::string_view(text).substr(0, text.size() - 3);
                    return text == title || (text.ends_with("…") && title.starts_with(kept));
                });
                EXPECT_TRUE(shown) << "the " << title << " column's title is not shown";
            }
            // A shortened title reads whole on hover.
            const auto cut_title = std::ranges::find_if(texts, [&](const auto& placed) {
                return placed.first.bottom() <= list->top() + 0.5 && placed.second.ends_with("…") &&
                       placed.second != "…" && !placed.second.starts_with("/");
            });
            if (cut_title != texts.end()) {
                ui->move_to(cut_title->first.center());
                ui->advance(std::chrono::milliseconds(400));
                ui->render();
                const auto hovered = testing::plain_texts_in(ui);
                const std::string head = cut_title->second.substr(0, cut_title->second.size() - 3);
                EXPECT_TRUE(std::ranges::any_of(hovered,
                                                [&](const std::string& text) {
                                                    return text.size() > head.size() + 1 && text.starts_with(head) &&
                                                           !text.ends_with("…");
                                                }))
                    << "\"" << cut_title->second << "\" shows no tip";
            }
        }
    }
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
