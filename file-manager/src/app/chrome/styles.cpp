/*
 * Turns text sizes, theme colours and raw strings into the measurements, styles and labels that
 * the window's parts draw with. Widths in characters rest on one cached measurement of the Hack
 * face, taken at size 1 and scaled by the text size. Both row styles take their tint from the same
 * rule, in which selection wins over hovering.
 */
#include <file_manager/app/chrome/styles.hpp>

#include <core/keys/symbols.hpp>
#include <core/theme/measure_cell.hpp>
#include <core/utf8.hpp>
#include <ui/keys/control_chords.hpp>

#include <gui/embedded_fonts.hpp>

#include <algorithm>
#include <cmath>

namespace file_manager::chrome {

float chrome_scale(float text_size) {
    // The scale is 1 at size 15. Above it the chrome grows half as fast as the text (30 gives
    // 1.5); below it both shrink together (12 gives 0.8).
    const float s = text_size / 15.0f;
    return s > 1.0f ? 1.0f + (s - 1.0f) * 0.5f : s;
}

float advance_per_size() {
    // A function-local static: concurrent first readers wait for the one measurement.
    static const float advance = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), 1.0f).first;
    return advance;
}

std::size_t characters_fitting(float room, float text_size) {
    const float cell = text_size * advance_per_size();
    // Negated tests, so that NaN gives 0 too; a negative or NaN quotient must not reach the
    // unsigned cast.
    if (!(room > 0.0f) || !(cell > 0.0f))
        return 0;
    return static_cast<std::size_t>(std::floor(room / cell));
}

float card_width(float requested, float window_width, float margin) {
    // The floor is applied last and wins: 640 requested with a margin of 40 gives 460 in a window
    // of 500, but 320 in one of 300.
    return std::max(std::min(requested, window_width - margin), 320.0f);
}

gui::ContainerStyle surface_style(gui::Color background) {
    return gui::ContainerStyle{.background = background};
}

gui::ContainerStyle framed_style(gui::Color background, gui::Color frame) {
    return gui::ContainerStyle{.background = background, .border = gui::Border{frame, 1.0f, gui::Radius::all(4.0f)}};
}

namespace {

float row_alpha(bool selected, bool hovered) {
    if (selected)
        return selected_alpha;
    return hovered ? hovered_alpha : 0.0f;
}

} // namespace

gui::ContainerStyle row_container_style(gui::Color tint, bool selected, bool hovered, bool outlined) {
    gui::ContainerStyle style{.background = tint.with_alpha(row_alpha(selected, hovered))};
    style.border = outlined ? gui::Border{tint.with_alpha(outline_alpha), 1.0f, gui::Radius::all(3.0f)}
                            : gui::Border{gui::Color::transparent(), 0.0f, gui::Radius::all(3.0f)};
    return style;
}

gui::ButtonStyle row_style(gui::Color tint, gui::Color text, bool selected, gui::ButtonStatus status) {
    const bool pointed = status == gui::ButtonStatus::Hovered || status == gui::ButtonStatus::Pressed;
    gui::ButtonStyle style;
    style.background = tint.with_alpha(row_alpha(selected, pointed));
    style.text_color = text;
    style.border = gui::Border{gui::Color::transparent(), 0.0f, gui::Radius::all(3.0f)};
    return style;
}

gui::ContainerStyle header_cell_style(gui::Color tint, gui::Color frame) {
    return gui::ContainerStyle{.background = tint.with_alpha(header_cell_alpha),
                               .border = gui::Border{frame, 1.0f, {}}};
}

gui::ContainerStyle resize_handle_style(gui::Color tint) {
    return gui::ContainerStyle{.background = tint.with_alpha(resize_handle_alpha)};
}

std::string key_label(std::string_view symbols) {
    const core::keys::Symbols parts = core::keys::split_symbols(symbols);
    // With a command key the whole string goes to shown_label; otherwise the modifiers are spelled
    // out in a fixed order, as in "Ctrl+Shift+T".
    if (parts.command)
        return ui::keys::shown_label(parts.control ? 2 : 1, symbols);
    std::string out;
    if (parts.control)
        out += "Ctrl+";
    if (parts.shift)
        out += "Shift+";
    if (parts.option)
        out += "Alt+";
    return out + parts.key;
}

namespace {

// The Unicode marks, embeddings, overrides and isolates that steer text direction; left in a name,
// they can make it read in another order than it is stored.
bool reorders_text(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string visible_text(std::string_view text) {
    const std::u32string chars = core::utf8::decode(text);
    std::string out;
    out.reserve(text.size());
    for (char32_t c : chars) {
        // One code point replaces one, so the character count is kept: a tab, 0x09, becomes
        // U+2409. Delete has its own case because its symbol, U+2421, does not follow that offset.
        if (c < 0x20)
            c = 0x2400 + c;
        else if (c == 0x7F)
            c = 0x2421;
        else if (c >= 0x80 && c <= 0x9F)
            c = 0xFFFD;
        else if (c == 0x2028 || c == 0x2029)
            c = 0x2424;
        else if (reorders_text(c))
            c = 0xFFFD;
        core::utf8::append(out, c);
    }
    return out;
}

} // namespace file_manager::chrome
