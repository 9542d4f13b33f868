#include <ui/icons/tinted.hpp>

namespace ui::icons {

const std::array<gui::SvgHandle, icon_count>& handles() {
    // A function-local static is initialised exactly once, even when several threads ask at once.
    static const std::array<gui::SvgHandle, icon_count> all = [] {
        std::array<gui::SvgHandle, icon_count> made;
        for (std::size_t i = 0; i < icon_count; ++i)
            made[i] = gui::SvgHandle::from_memory(svg_text(static_cast<Icon>(i)));
        return made;
    }();
    return all;
}

gui::Svg tinted(Icon icon, gui::Color color, float size) {
    return gui::svg(handles()[static_cast<std::size_t>(icon)])
        .width(gui::Length::fixed(size))
        .height(gui::Length::fixed(size))
        .tint(color.with_alpha(1.0f))
        .opacity(color.a);
}

} // namespace ui::icons
