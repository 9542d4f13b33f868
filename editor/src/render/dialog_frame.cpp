/*
 * Gives dialogs a common frame: a rail and a content area side by side, each scrolling on its own,
 * above a footer that stays in view. dialog_size works out the measures from the editor's region
 * and font, and dialog_frame lays out the caller's elements within them.
 */
#include <editor/render/dialog_frame.hpp>

#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>

#include <algorithm>
#include <cmath>

namespace editor::render {

DialogSize dialog_size(const app::EditorApp& editor) {
    const float s = interface_scale(editor.font_size);
    DialogSize size;
    // A margin of 16 is left on each side, within limits: a region 800 wide gives 768, one of 1200
    // gives 900, and one of 20 gives 1 rather than a negative width. An unknown region counts as
    // 900 by 700.
    size.width = std::clamp(editor.region_size ? editor.region_size->first - 32 : 868.0f, 1.0f, 900.0f);
    size.height = std::clamp(editor.region_size ? editor.region_size->second - 32 : 668.0f, 1.0f, 680.0f);
    // The rail grows with the font but takes at most 32 percent of the width: at scale 1 it is 160
    // in a dialog 868 wide, and 128 in one of 400.
    size.rail = std::min(160 * s, 0.32f * size.width);
    return size;
}

Element dialog_frame(const app::EditorApp& editor, Element rail, Element content, Element footer,
                     const std::string& scroll_id) {
    const auto size = dialog_size(editor);
    const gui::Color fg = ui::to_gui(editor.theme.fg);
    const gui::Color accent = ui::to_gui(editor.theme.accent);
    // The colours are captured by value because the scrollables keep this style function and call
    // it after dialog_frame has returned.
    auto bar = [fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); };
    Element rail_area = gui::scrollable<app::Message>(std::move(rail))
                            .width(gui::Length::fixed(size.rail))
                            .height(gui::Length::fill())
                            .scrollbar_width(6)
                            .style(bar);
    // Only the content carries the caller's id, so scrolling by that id moves the content and
    // leaves the rail where it is.
    Element content_area = gui::scrollable<app::Message>(std::move(content))
                               .id(gui::Id(scroll_id))
                               .width(gui::Length::fill())
                               .height(gui::Length::fill())
                               .scrollbar_width(6)
                               .style(bar);
    Element card =
        gui::container<app::Message>(
            gui::column<app::Message>({gui::row<app::Message>({std::move(rail_area), std::move(content_area)})
                                           .spacing(12)
                                           .width(gui::Length::fill())
                                           .height(gui::Length::fill()),
                                       std::move(footer)})
                .spacing(12)
                .width(gui::Length::fill())
                .height(gui::Length::fill()))
            .padding(12)
            .width(gui::Length::fixed(size.width))
            .height(gui::Length::fixed(size.height))
            .style(ui::modal_card(ui::to_gui(editor.theme.surface), accent));
    return ui::modal<app::Message>(std::move(card), ui::to_gui(editor.theme.scrim));
}

Element close_button(const app::EditorApp& editor, app::Message message) {
    const float s = interface_scale(editor.font_size);
    // The padding is rounded to whole units after scaling: at 1.1, 4.4 becomes 4 and 11 stays 11.
    return ui::accent_button<app::Message>("Close (Esc)", ui::to_gui(editor.theme.accent), s)
        .padding(gui::Padding::symmetric(std::round(4 * s), std::round(10 * s)))
        .on_press(std::move(message));
}

} // namespace editor::render
