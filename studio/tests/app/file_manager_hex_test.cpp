// The file manager's hex viewer in the studio's headless window, by the keys a user presses: each Page Down
// moves the dump a page further, End shows the file's last line, and Up from there goes one line back; what the
// dump's scroll area shows is read back from the window.

#include "app/drawn_texts.hpp"
#include "app/file_manager_window.hpp"
#include "app/menu_keys.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/hex/hex_viewer.hpp>

#include <gui/log.hpp>

#include <fmt/format.h>

#include <cmath>
#include <fstream>

namespace studio::app::testing {
namespace {

namespace hex = ::file_manager::hex;
using ::file_manager::PaneId;

// Where the scroll area with the id stands.
class ScrollProbe final : public gui::Operation {
  public:
    void scrollable(const std::optional<gui::Id>& id, const QRectF&, const QRectF&, QPointF,
                    gui::ScrollTarget& target) override {
        if (id == gui::Id(std::string(hex::scroll_id)))
            offset = target.offset().y();
    }
    std::optional<double> offset;
};

class HexViewerWindow : public FileManagerWindow {
  protected:
    static constexpr std::size_t file_size = 2206; // 138 lines, the last one 0x890 with 14 bytes

    void SetUp() override {
        FileManagerWindow::SetUp();
        std::string bytes(file_size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i % 251);
        std::ofstream(root_ / "dump.bin", std::ios::binary) << bytes;
        show();
        choose_by_keys("Window", "File Manager");
        ASSERT_TRUE(run_until([&] {
            return app().file_manager.app && file_manager_tab::active(app()) &&
                   !fm_app().pane(PaneId::Left).rows().empty();
        }));
    }

    void choose_by_keys(std::string_view title, std::string_view label) {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), title, label);
        ASSERT_FALSE(keys.empty()) << title << " ▸ " << label << " is not an enabled entry";
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
    }

    double offset() {
        (*ui_)->render();
        auto probe = std::make_shared<ScrollProbe>();
        (*ui_)->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{probe}, {}}});
        EXPECT_TRUE(probe->offset) << "the dump is shown";
        return probe->offset.value_or(-1);
    }

    std::string cursor_name() {
        const auto& pane = fm_app().pane(PaneId::Left);
        const auto* entry = pane.cursor ? pane.entry(*pane.cursor) : nullptr;
        return entry ? entry->name : std::string();
    }

    float line_height() { return hex::row_height(fm_app().text_size); }

    // The address of every dump line the area shows now, whole or in part, top to bottom.
    std::vector<std::string> shown_addresses() {
        const double top = offset();
        const auto area = (*ui_)->bounds_of(gui::Id(std::string(hex::scroll_id)));
        EXPECT_TRUE(area);
        if (!area)
            return {};
        std::vector<std::pair<double, std::string>> lines;
        for (const auto& [bounds, text] : drawn_texts(*ui_)) {
            // A dump line: eight hex digits of its address, then the bytes.
            if (text.size() < 60 || text[8] != ' ' || text.find_first_not_of("0123456789ABCDEF") != 8)
                continue;
            const double y = bounds.center().y() - area->top() - top; // within the area
            if (y >= 0 && y < area->height())
                lines.emplace_back(y, text.substr(0, 8));
        }
        std::ranges::sort(lines);
        std::vector<std::string> out;
        for (auto& line : lines)
            out.push_back(std::move(line.second));
        return out;
    }

    static std::string address_of(std::size_t line) { return fmt::format("{:08X}", line * 16); }
};

TEST_F(HexViewerWindow, TheKeysMoveTheDumpFromWhereItStands) {
    std::vector<std::string> logged;
    const gui::LogSink before = gui::set_log_sink([&](std::string_view line) { logged.emplace_back(line); });
    press(gui::Key::named(gui::NamedKey::Home));
    for (int i = 0; i < 20 && cursor_name() != "dump.bin"; ++i)
        press(gui::Key::named(gui::NamedKey::ArrowDown));
    ASSERT_EQ(cursor_name(), "dump.bin");
    choose_by_keys("File", "Open in Hex Viewer");
    ASSERT_TRUE(run_until([&] { return fm_app().hex && std::holds_alternative<hex::Bytes>(fm_app().hex->state); }));
    gui::set_log_sink(before);
    EXPECT_TRUE(logged.empty()) << logged.front();

    const float h = line_height();
    // The dump is as tall as the File Manager's area leaves it, and a page is what it shows.
    const float v = hex::visible_height(fm_app().window_bounds.height);
    const auto page_lines = static_cast<std::size_t>(std::max(1.0f, std::floor(v / h)));
    const std::size_t lines = (file_size + 15) / 16;
    ASSERT_LE(3.0 * static_cast<double>(page_lines) * h, static_cast<double>(lines) * h - v)
        << "three pages before the end";
    EXPECT_EQ(shown_addresses().front(), address_of(0));

    for (std::size_t page = 1; page <= 3; ++page) {
        press(gui::Key::named(gui::NamedKey::PageDown));
        EXPECT_NEAR(offset(), static_cast<double>(page * page_lines) * h, 0.5) << "page " << page;
        EXPECT_EQ(fm_app().hex->scroll_y, offset());
        const auto shown = shown_addresses();
        ASSERT_FALSE(shown.empty()) << "page " << page;
        EXPECT_EQ(shown.front(), address_of(page * page_lines)) << "page " << page;
    }

    // End: the last line in view, the dump drawn around it.
    press(gui::Key::named(gui::NamedKey::End));
    const double end = offset();
    EXPECT_GT(end, 3.0 * static_cast<double>(page_lines) * h);
    auto shown = shown_addresses();
    ASSERT_FALSE(shown.empty()) << "the dump is drawn at its end";
    EXPECT_EQ(shown.back(), "00000890");
    EXPECT_GE(shown.size(), page_lines);

    // Up goes one line back from the end, Page Up a page.
    press(gui::Key::named(gui::NamedKey::ArrowUp));
    EXPECT_NEAR(offset(), end - h, 0.5);
    shown = shown_addresses();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), address_of(lines - 2));
    press(gui::Key::named(gui::NamedKey::PageUp));
    EXPECT_NEAR(offset(), end - h - static_cast<double>(page_lines) * h, 0.5);
    press(gui::Key::named(gui::NamedKey::Home));
    EXPECT_EQ(offset(), 0.0);
    EXPECT_EQ(shown_addresses().front(), address_of(0));
}

} // namespace
} // namespace studio::app::testing
