/*
 * Draws the hex viewer's card and builds only the dump lines near the part in view. hex_card
 * settles the width and margin, body picks what to show for the loading, failed and loaded states,
 * and dump asks line_window which lines to build. Empty space stands in for the other lines, so
 * the scrollbar covers the full length. Each scroll sends the viewport out as a message, and the
 * offset that apply_viewport stores in the view decides the lines of the next build.
 */
#include <file_manager/app/hex/hex_card.hpp>

#include <ui/hex/rows.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace file_manager::chrome::hex {

namespace {

namespace state = file_manager::hex;
using Element = gui::Element<HexCardMessage>;

// Lines built beyond each edge of the part in view, so that a scroll step lands on built lines.
constexpr std::size_t overscan_lines = 32;

Element gap(float height) {
    return Element(gui::Space{gui::Length::shrink(), gui::Length::fixed(height)});
}

Element dump(const HexCardInput& input, const state::Bytes& loaded, float scroll_offset) {
    const float t = input.text_size;
    const float h = state::row_height(t);
    const float v = state::visible_height(input.window_height);
    const std::size_t lines = state::shown_lines(loaded);
    const LineWindow window = line_window(lines, scroll_offset, h, v);
    const gui::Color fg = ui::to_gui(input.theme.fg);
    const gui::Color accent = ui::to_gui(input.theme.accent);

    auto column = gui::column<HexCardMessage>();
    column.push(gap(h * static_cast<float>(window.start)));
    for (std::size_t line = window.start; line < window.end; ++line) {
        // Described lines are indexed directly. That stays in range because shown_lines counts
        // them when there are any, and window.end is never above that count.
        auto text = loaded.described.empty() ? ui::hex::format_row(loaded.bytes, line, state::bytes_per_row)
                                             : std::optional(loaded.described[line]);
        if (!text)
            break;
        // The gaps and line_window count in units of h, so each line must be exactly that high or
        // the text would shift as the window moves.
        column.push(gui::container(text_line<HexCardMessage>(std::move(*text), t, fg))
                        .height(gui::Length::fixed(h))
                        .align_y(gui::Align::Center));
    }
    // window.end is at most lines, so this unsigned subtraction cannot wrap.
    column.push(gap(h * static_cast<float>(lines - window.end)));
    // A card narrower than a whole line (the File Manager's area beside the sidebar and terminal) lets the
    // lines scroll sideways, so that the ASCII column can still be read.
    Element scroller =
        gui::scrollable(Element(column))
            .id(gui::Id(std::string(state::scroll_id)))
            .direction(gui::ScrollDirection::Both)
            .style([fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); })
            .on_scroll([](const gui::Viewport& viewport) { return hex_message::Scrolled{viewport}; });
    return gui::container(std::move(scroller)).width(gui::Length::fill()).height(gui::Length::fixed(v));
}

Element body(const HexCardInput& input, const state::HexView& view) {
    const float t = input.text_size;
    const auto& theme = input.theme;
    if (std::holds_alternative<state::LoadingBytes>(view.state))
        return text_line<HexCardMessage>("Reading…", t, ui::to_gui(theme.muted));
    if (const auto* failed = std::get_if<state::ReadFailed>(&view.state))
        return Element(ui::label_text(visible_text(failed->error.message), t, ui::to_gui(theme.danger)));
    // Loading and failure have returned by now. A new state without its own branch above would
    // make std::get throw here.
    const auto& loaded = std::get<state::Bytes>(view.state);
    return gui::column<HexCardMessage>(
               {text_line<HexCardMessage>(info_line(loaded, view.size), t - 1, ui::to_gui(theme.muted)),
                dump(input, loaded, view.scroll_y)})
        .spacing(10);
}

// Gives the byte count that sets the number of address digits. While loading, the listed size
// stands in, so a file that fits the cap already has its final width. A failed read shows no
// addresses and gives 0.
std::uint64_t width_basis(const state::HexView& view) {
    if (const auto* loaded = std::get_if<state::Bytes>(&view.state))
        return loaded->bytes.size();
    if (std::holds_alternative<state::LoadingBytes>(view.state))
        return view.size.value_or(0);
    return 0;
}

} // namespace

// Works out which lines to build. With 1000 lines of height 21, an offset of 2100 and a viewport
// of 420, first is 100 and visible is 20, so the window runs from 68 up to but not including 152.
LineWindow line_window(std::size_t line_count, float offset, float line_height, float viewport_height) {
    LineWindow window;
    // Written as a negation so that NaN is turned away along with zero and negative heights,
    // before anything is divided by it.
    if (!(line_height > 0.0f))
        return window;
    window.first = static_cast<std::size_t>(std::floor(std::max(offset, 0.0f) / line_height));
    window.visible = static_cast<std::size_t>(std::ceil(std::max(viewport_height, 0.0f) / line_height));
    // The comparison comes before the subtraction because the values are unsigned: first = 10
    // gives 0 and not a huge number.
    window.start = std::min(line_count, window.first > overscan_lines ? window.first - overscan_lines : 0);
    // An offset past the end gives an empty window: with first at 2000 and 1000 lines, start and
    // end are both 1000.
    window.end = std::min(line_count, window.first + window.visible + overscan_lines);
    window.start = std::min(window.start, window.end);
    return window;
}

// The unit changes exactly at its limit: 1023 gives "1023 B", 1536 gives "1.5 KiB" and 1048576
// gives "1.0 MiB", the largest unit used.
std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024)
        return fmt::format("{} B", bytes);
    if (bytes < 1024 * 1024)
        return fmt::format("{:.1f} KiB", static_cast<double>(bytes) / 1024.0);
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

std::string info_line(const state::Bytes& loaded, std::optional<std::uint64_t> total_size) {
    // Has to come before the test for empty bytes, because read_entry fills in only the described
    // lines of such a file.
    if (!loaded.described.empty())
        return "A GEOS file: its info block, then each record's bytes.";
    if (loaded.bytes.empty())
        return "Empty — 0 bytes.";
    if (loaded.complete)
        return fmt::format("{} bytes.", loaded.bytes.size());
    return fmt::format("The first {} of {} — the viewer holds at most {}.", size_text(loaded.bytes.size()),
                       total_size ? size_text(*total_size) : std::string("a larger file"), size_text(state::read_cap));
}

float requested_width(float text_size, std::size_t address_digits) {
    // With 8 address digits, a text size of 15 and an advance of 0.6, this is 78 characters of 9
    // each plus 80, which makes 782.
    return text_size * static_cast<float>(address_digits + 70) * advance_per_size() + 80;
}

gui::Element<HexCardMessage> hex_card(const HexCardInput& input) {
    // Without a view there is no card, and the empty space keeps the caller's layout valid.
    if (!input.view)
        return Element(gui::space());
    const state::HexView& view = *input.view;
    const auto& theme = input.theme;
    const float s = chrome_scale(input.text_size);
    Element close =
        ui::accent_button<HexCardMessage>("Close (Esc)", ui::to_gui(theme.accent), s).on_press(hex_message::Close{});
    auto buttons = gui::row<HexCardMessage>(
                       {std::move(close), text_line<HexCardMessage>("↑ ↓  Page Up / Down  Home / End",
                                                                    input.text_size - 2, ui::to_gui(theme.muted))})
                       .align_items(gui::Align::Center);
    const float width = requested_width(input.text_size, ui::hex::address_width(width_basis(view)));
    // The card holds whole lines of a fixed-width dump: where the usual margin round a card would leave a line
    // short, the card gives up as much of the margin as the line needs, up to the area's whole width.
    const float margin = std::clamp(input.window_width - width, 0.0f, 48.0f);
    return card_sized<HexCardMessage>(CardFrame{theme, input.text_size, input.window_width}, visible_text(view.name),
                                      body(input, view), std::move(buttons), width, margin);
}

} // namespace file_manager::chrome::hex
