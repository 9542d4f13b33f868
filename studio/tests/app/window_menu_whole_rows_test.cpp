// Every menu of the studio's bar opened by a press on its title in a small window, in the Editor tab and the File
// Manager tab: a menu that fits under the bar shows every row whole without scrolling; one that does not shows
// only whole rows down to its list's foot inside the window, with a scroll bar that stands out from the panel,
// and scrolled to its end its last row ends at that foot.

#include "app/editor_window.hpp"
#include "app/menu_walk.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>

#include <QColor>

namespace studio::app::testing {
namespace {

class WindowMenuWholeRows : public EditorWindowFixture {
  public:
    void resize(QSize size) {
        ui().host().resize(size);
        send(msg::Event{gui::window::Resized{size}});
        ui().render();
    }

    // How far the open menu's list is scrolled down.
    double list_offset() {
        struct Reader : gui::Operation {
            double offset = -1;
            void scrollable(const std::optional<gui::Id>& id, const QRectF&, const QRectF&, QPointF,
                            gui::ScrollTarget& target) override {
                if (id == gui::Id(std::string(ui::menu::dropdown_scroll_id)))
                    offset = target.offset().y();
            }
        };
        auto reader = std::make_shared<Reader>();
        ui().runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{reader}, {}}});
        return reader->offset;
    }

    // The drawn labels of the open menu's items, each with where it is laid out in the list before its scroll;
    // an item not drawn is left out.
    std::vector<std::pair<std::string, QRectF>> drawn_rows(const ui::menu::Menu<Message>& menu, double left,
                                                           double right) {
        std::vector<std::pair<std::string, QRectF>> rows;
        const auto drawn = texts();
        for (const auto& entry : menu.entries)
            if (const auto* item = std::get_if<ui::menu::Item<Message>>(&entry)) {
                // The dropdown is drawn last, above a tab or a row that may show the same words.
                std::optional<QRectF> found;
                for (const auto& [bounds, text] : drawn)
                    if (text == item->label && bounds.left() >= left && bounds.right() <= right &&
                        bounds.top() >= bar_height(studio()))
                        found = bounds;
                if (found)
                    rows.emplace_back(item->label, *found);
            }
        return rows;
    }
};

TEST_F(WindowMenuWholeRows, EveryMenuShowsWholeRowsAndScrollsToItsLastRowWhereItDoesNotFit) {
    ASSERT_NO_FATAL_FAILURE(open_window("; main\n        rts\n"));
    std::size_t scrolled = 0;
    for (const bool file_manager : {false, true}) {
        if (file_manager) {
            ASSERT_TRUE(choose("Window", "File Manager"));
            ASSERT_TRUE(pump_until([&] { return file_manager_tab::active(studio()); }));
        }
        for (const QSize size : {QSize(800, 600), QSize(640, 480)}) {
            resize(size);
            const auto menus = menu_bar::studio_menus(studio());
            const float s = geometry::chrome_scale(studio().font_size);
            const double w = ui::menu::char_width(s, studio().cell_width, studio().font_size);
            for (std::size_t index = 0; index < menus.size(); ++index) {
                const auto& menu = menus[index];
                SCOPED_TRACE((file_manager ? "File Manager tab, " : "Editor tab, ") + std::to_string(size.width()) +
                             "×" + std::to_string(size.height()) + ", " + menu.title);
                ASSERT_TRUE(open_menu_by_pointer(*ui_, studio(), menu.title));
                const auto list = ui().bounds_of(gui::Id(std::string(ui::menu::dropdown_scroll_id)));
                ASSERT_TRUE(list);
                EXPECT_LE(list->bottom(), size.height() - 1) << "the panel's frame ends inside the window";
                // The panel keeps inside the window: it may lie left of its title.
                const double left = list->left();
                const double right = list->right();
                EXPECT_NEAR(list->width(), ui::menu::dropdown_width(menu, s, w) - 2, 1.0);
                double tall = 0;
                std::size_t items = 0;
                for (const auto& entry : menu.entries) {
                    const bool item = std::holds_alternative<ui::menu::Item<Message>>(entry);
                    tall += (item ? 24 : 7) * s;
                    items += item ? 1 : 0;
                }
                const bool fits = bar_height(studio()) + tall + 2 <= size.height();

                // At its top: a row drawn partly is drawn whole, and a menu that fits shows all its rows.
                ASSERT_EQ(list_offset(), 0.0);
                const auto shown = drawn_rows(menu, left, right);
                std::size_t whole = 0;
                for (const auto& [label, at] : shown) {
                    if (at.bottom() <= list->top() || at.top() >= list->bottom())
                        continue;
                    EXPECT_TRUE(list->contains(at)) << label << " is cut at " << list->bottom();
                    ++whole;
                }
                if (fits) {
                    EXPECT_EQ(whole, items) << "a menu that fits shows every row";
                } else {
                    ++scrolled;
                    // The scroll bar's thumb at the panel's right edge stands out from the panel beside it.
                    const QImage shot = ui().render();
                    const int y = static_cast<int>(list->top() + 12 * s);
                    const QColor thumb = shot.pixelColor(static_cast<int>(right - 1 - 3 * s), y);
                    const QColor panel = shot.pixelColor(static_cast<int>(right - 1 - 9 * s), y);
                    const int contrast = std::abs(thumb.red() - panel.red()) + std::abs(thumb.green() - panel.green()) +
                                         std::abs(thumb.blue() - panel.blue());
                    EXPECT_GE(contrast, 90) << "a faint scroll bar";
                    // Scrolled to its end by the wheel: the last row ends at the list's foot.
                    for (std::size_t turn = 0; turn < menu.entries.size(); ++turn)
                        ui().scroll(list->center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -3});
                    ui().render();
                    const auto at_end = drawn_rows(menu, left, right);
                    ASSERT_FALSE(at_end.empty());
                    const auto& [last, laid_out] = at_end.back();
                    const QRectF at = laid_out.translated(0, -list_offset());
                    EXPECT_TRUE(list->contains(at)) << last << " at " << at.top() << ".." << at.bottom() << " in "
                                                    << list->top() << ".." << list->bottom();
                    EXPECT_NEAR(list->bottom() - at.bottom(), (24 * s - at.height()) / 2, 1.0) << last;
                }
                named(gui::NamedKey::Escape);
                named(gui::NamedKey::Escape);
                ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(studio().menu_bar));
            }
        }
    }
    EXPECT_GT(scrolled, 0u) << "some menu is too tall for these windows";
}

} // namespace
} // namespace studio::app::testing
