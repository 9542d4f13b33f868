// Dragging tabs along the editor's tab strip in the headless window, as a user does with the pointer: a tab
// dropped onto another makes a group of the two, one dropped into a gap moves there, one dropped onto a
// group's chip joins the group, and a member dropped in the gap before its group leaves it. What the strip
// draws follows each drop, and the studio started again draws the same strip.

#include "app/editor_window.hpp"

#include <editor/render/tab_strip.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace studio::app::testing {
namespace {

using Strip = std::vector<std::string>;

class WindowTabDrop : public EditorWindowFixture {
  public:
    float scale() const { return editor::render::interface_scale(app_->editor.font_size); }

    // The titles the tab strip draws, from left to right, with where each lies; the strip's buttons left out.
    std::vector<std::pair<QRectF, std::string>> strip_titles() {
        const auto region = app_->layout().editor();
        const double bottom = region.y + 28.8 * scale();
        std::vector<std::pair<QRectF, std::string>> out;
        for (const auto& [bounds, text] : texts()) {
            const double middle = bounds.center().y();
            if (middle < region.y || middle > bottom || bounds.left() < region.x)
                continue;
            if (text == "×" || text == "+" || text == "‹" || text == "›" || text == "▾" || text == "▸")
                continue;
            out.emplace_back(bounds, text);
        }
        std::ranges::sort(out, [](const auto& a, const auto& b) { return a.first.left() < b.first.left(); });
        return out;
    }
    Strip strip() {
        Strip out;
        for (const auto& [bounds, text] : strip_titles())
            out.push_back(text);
        return out;
    }
    QRectF title(std::string_view wanted) {
        for (const auto& [bounds, text] : strip_titles())
            if (text == wanted)
                return bounds;
        ADD_FAILURE() << wanted << " is not in the strip: " << all_texts();
        return {};
    }
    // The middle of the gap in front of an item whose title is padded by `padding` on each side.
    QPointF gap_before(std::string_view wanted, float padding) {
        const QRectF at = title(wanted);
        return {at.left() - (padding + 4) * scale(), at.center().y()};
    }

    // Whether the window draws the theme's accent colour at a point.
    bool accent_at(QPointF at) {
        const QColor c = ui().render().pixelColor(at.toPoint());
        const auto& accent = app_->theme.accent;
        return std::abs(c.redF() - accent.r) + std::abs(c.greenF() - accent.g) + std::abs(c.blueF() - accent.b) < 0.06;
    }

    // Press on a title, move past the ghost's threshold and on to `to`, release there; `over_target` looks at the
    // window just before the release.
    void drag(std::string_view from, QPointF to, const std::function<void()>& over_target = {}) {
        // A press soon after the last one on the same title would be a double click, which renames.
        ui().advance(std::chrono::seconds(1));
        const QPointF start = title(from).center();
        ui().move_to(start);
        ui().press();
        ui().render();
        ui().move_to(start + QPointF(3, 0));
        ui().move_to(start + QPointF(12, 0));
        ui().render();
        ui().move_to(to);
        ui().render();
        if (over_target)
            over_target();
        ui().release();
        ui().render();
    }

    // The tab strip's entries by file name, each with its group's name (empty outside a group).
    std::vector<std::pair<std::string, std::string>> model() const {
        const auto& tabs = app_->editor.tabs;
        std::vector<std::pair<std::string, std::string>> out;
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            const auto& entry = tabs.entries()[i];
            const auto* group = entry.group ? tabs.group(*entry.group) : nullptr;
            out.emplace_back(editor::render::tab_title(app_->editor, i).value_or("?"), group ? group->name : "");
        }
        return out;
    }
};

TEST_F(WindowTabDrop, TabsDroppedOntoTabsGapsAndChipsRegroupAndTheStripComesBack) {
    ASSERT_NO_FATAL_FAILURE(open_window("main\n", {{"a.asm", "a\n"}, {"b.asm", "b\n"}}));
    app_->editor.keymap_profile = editor::app::KeymapProfile::Vim;
    app_->focus = Region::Editor;
    for (const char* name : {"a.asm", "b.asm"}) {
        type(std::string(":tabe ") + name);
        named(gui::NamedKey::Enter);
    }
    ASSERT_TRUE(pump_until([&] { return strip() == Strip{"main.asm", "a.asm", "b.asm"}; })) << all_texts();
    const float tab_padding = 10;
    const float chip_padding = 8;

    // b.asm into the gap in front of a.asm: it moves there.
    const QPointF before_a = gap_before("a.asm", tab_padding);
    EXPECT_FALSE(accent_at(before_a));
    drag("b.asm", before_a, [&] { EXPECT_TRUE(accent_at(before_a)) << "the gap is marked as a place to drop"; });
    EXPECT_EQ(strip(), (Strip{"main.asm", "b.asm", "a.asm"})) << all_texts();

    // b.asm onto main.asm: the two become Group 1, b.asm right after main.asm.
    drag("b.asm", title("main.asm").center());
    EXPECT_EQ(strip(), (Strip{"Group 1", "main.asm", "b.asm", "a.asm"})) << all_texts();
    EXPECT_EQ(model(), (std::vector<std::pair<std::string, std::string>>{
                           {"main.asm", "Group 1"}, {"b.asm", "Group 1"}, {"a.asm", ""}}));
    EXPECT_EQ(editor::render::tab_title(app_->editor, app_->editor.tabs.active()), "b.asm")
        << "the dragged tab stays active";

    // a.asm into the gap in front of the group's chip: it moves there and stays outside the group.
    drag("a.asm", gap_before("Group 1", chip_padding));
    EXPECT_EQ(strip(), (Strip{"a.asm", "Group 1", "main.asm", "b.asm"})) << all_texts();
    EXPECT_EQ(model()[0], (std::pair<std::string, std::string>("a.asm", "")));

    // a.asm onto the group's chip: it joins the group as its last member.
    drag("a.asm", title("Group 1").center());
    EXPECT_EQ(strip(), (Strip{"Group 1", "main.asm", "b.asm", "a.asm"})) << all_texts();
    EXPECT_EQ(model(), (std::vector<std::pair<std::string, std::string>>{
                           {"main.asm", "Group 1"}, {"b.asm", "Group 1"}, {"a.asm", "Group 1"}}));

    // main.asm, the first member, into the gap in front of its group's chip: it leaves the group there.
    drag("main.asm", gap_before("Group 1", chip_padding));
    EXPECT_EQ(strip(), (Strip{"main.asm", "Group 1", "b.asm", "a.asm"})) << all_texts();
    const std::vector<std::pair<std::string, std::string>> last{
        {"main.asm", ""}, {"b.asm", "Group 1"}, {"a.asm", "Group 1"}};
    EXPECT_EQ(model(), last);

    // A tab dropped back onto itself, or into the gap right after it, changes nothing.
    drag("main.asm", title("main.asm").center());
    const QPointF after_main = gap_before("Group 1", chip_padding);
    drag("main.asm", after_main, [&] { EXPECT_FALSE(accent_at(after_main)) << "a drop there would change nothing"; });
    EXPECT_EQ(model(), last);

    // Quit and start again: the strip comes back as it was left.
    ui_.reset();
    ASSERT_TRUE(sends_exit(msg::Quit{}));
    app_.reset();
    start(root_.string());
    settle();
    ui_ = std::make_unique<gui::Headless<WindowOf, Message>>(WindowOf{app_.get()}, window_of_application(),
                                                             QSize(1024, 768));
    send(msg::Event{gui::window::Resized{QSize(1024, 768)}});
    ui().render();
    EXPECT_EQ(strip(), (Strip{"main.asm", "Group 1", "b.asm", "a.asm"})) << all_texts();
    EXPECT_EQ(model(), last);
}

} // namespace
} // namespace studio::app::testing
