/*
 * Turns colours and a widget's status into style values for buttons, cards, text fields,
 * scrollbars, bands and tab chips. The functions keep nothing between calls, so a new look comes
 * from calling again with the new status. Many states differ only in the alpha applied to the
 * colours passed in.
 */
#include <ui/controls.hpp>

#include <algorithm>

namespace ui {

namespace {

// Zero width, so no outline is drawn; the radius is still there to round the hover background.
const gui::Border no_border_radius_3{gui::Color::transparent(), 0.0f, gui::Radius::all(3.0f)};

bool hovered_or_pressed(gui::ButtonStatus status) {
    return status == gui::ButtonStatus::Hovered || status == gui::ButtonStatus::Pressed;
}

} // namespace

gui::ButtonStyle icon_button_style(gui::Color c, gui::ButtonStatus status) {
    gui::ButtonStyle style;
    style.border = no_border_radius_3;
    style.background = gui::Color::transparent();
    style.text_color = c;
    // Hover and press change only the background, while disabling changes only the text colour.
    if (hovered_or_pressed(status))
        style.background = c.with_alpha(0.2f);
    else if (status == gui::ButtonStatus::Disabled)
        style.text_color = c.with_alpha(0.35f);
    return style;
}

// Decides by has_message and not by Disabled: an icon without a message stays dim and gets no
// hover background, whatever the status.
gui::ButtonStyle icon_button_style_for_icon(gui::Color c, bool has_message, gui::ButtonStatus status) {
    gui::ButtonStyle style;
    style.border = no_border_radius_3;
    style.background = has_message && hovered_or_pressed(status) ? c.with_alpha(0.2f) : gui::Color::transparent();
    style.text_color = c.with_alpha(has_message ? 1.0f : 0.35f);
    return style;
}

gui::ButtonStyle accent_button_style(gui::Color c, gui::ButtonStatus status) {
    gui::ButtonStyle style;
    // Text and border share this colour, so they dim together.
    const gui::Color line = status == gui::ButtonStatus::Disabled ? c.with_alpha(0.35f) : c;
    style.background = status == gui::ButtonStatus::Disabled ? gui::Color::transparent()
                       : hovered_or_pressed(status)          ? c.with_alpha(0.25f)
                                                             : c.with_alpha(0.12f);
    style.text_color = line;
    style.border = gui::Border{line, 1.0f, gui::Radius::all(4.0f)};
    return style;
}

gui::ContainerStyle modal_card(gui::Color background, gui::Color border) {
    return gui::ContainerStyle{.background = background, .border = gui::Border{border, 1.0f, gui::Radius::all(6.0f)}};
}

gui::TextInputStyle text_field(gui::Color background, gui::Color border, gui::Color text, gui::TextInputStatus status) {
    // Hovering alone is not focus: the two focused states draw the border at full strength, and
    // the rest scale it by 0.35 at the same width.
    const bool focused = status == gui::TextInputStatus::Focused || status == gui::TextInputStatus::FocusedHovered;
    gui::TextInputStyle style;
    style.background = background;
    style.border = gui::Border{focused ? border : border.scale_alpha(0.35f), 1.0f, gui::Radius::all(4.0f)};
    style.icon = text;
    style.placeholder = text.scale_alpha(0.45f);
    style.value = text;
    style.selection = border.scale_alpha(0.35f);
    return style;
}

gui::ScrollableStyle scrollbar_at(gui::Color base, gui::Color drag, float opacity, gui::ScrollableStatus status) {
    const float p = std::clamp(opacity, 0.0f, 1.0f);
    // Opacity fades only the resting thumb. With base.a at 1, opacity 0.5 gives alpha 0.05, while
    // opacity 3 is clamped to 1 and gives 0.1.
    const gui::Color resting = base.with_alpha(p * 0.1f * base.a);
    // The status names one axis, so a hovered or dragged thumb lights up while the other stays
    // resting. Neither lit colour uses opacity, so a faded-out thumb shows again once hovered.
    auto thumb = [&](gui::ScrollbarAxis axis) {
        if (status.axis == axis && status.kind == gui::ScrollableStatus::Kind::Hovered)
            return base.scale_alpha(0.32f);
        if (status.axis == axis && status.kind == gui::ScrollableStatus::Kind::Dragged)
            return drag.scale_alpha(0.55f);
        return resting;
    };
    const gui::Border flat{gui::Color::transparent(), 0.0f, gui::Radius::all(2.0f)};
    gui::ScrollableStyle style;
    style.vertical_rail = gui::Rail{std::nullopt, flat, thumb(gui::ScrollbarAxis::Vertical), flat};
    style.horizontal_rail = gui::Rail{std::nullopt, flat, thumb(gui::ScrollbarAxis::Horizontal), flat};
    return style;
}

gui::ContainerStyle band_style(gui::Color color, std::uint8_t kind) {
    gui::ContainerStyle style;
    style.border.color = gui::Color::transparent();
    style.border.width = 0;
    switch (kind) {
    // Returns before the background is assigned, so kind 0 gets no tint from color.
    case 0:
        style.border.radius = gui::Radius::all(4);
        return style;
    case 1:
        style.border.radius = gui::Radius::all(4);
        break;
    case 2:
        style.border.radius = gui::Radius{4, 0, 0, 4};
        break;
    case 3:
        style.border.radius = gui::Radius::all(0);
        break;
    // Takes 4 and every value above it; the radii mirror those of kind 2.
    default:
        style.border.radius = gui::Radius{0, 4, 4, 0};
        break;
    }
    style.background = color.with_alpha(0.1f);
    return style;
}

gui::ContainerStyle tab_chip_style(gui::Color chip, gui::Color text, std::uint32_t flags) {
    gui::ContainerStyle style;
    style.border.radius = gui::Radius::all(4);
    const bool drop_target = flags & chip_drop_target;
    // Active outranks hover. A drop target enters one of the first two branches, so the early
    // return never loses its outline: active plus drop target gives a 0.18 fill with outline, drop
    // target alone a 0.08 fill with outline.
    if (flags & chip_active) {
        style.background = chip.with_alpha(0.18f);
        style.text_color = chip;
    } else if (flags & (chip_hovered | chip_drop_target)) {
        style.background = chip.with_alpha(0.08f);
        style.text_color = text;
    } else {
        style.background = gui::Color::transparent();
        style.text_color = text;
        return style;
    }
    if (drop_target) {
        style.border.color = chip;
        style.border.width = 1;
    }
    return style;
}

} // namespace ui
