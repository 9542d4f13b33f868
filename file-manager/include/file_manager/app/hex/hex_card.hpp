#pragma once

// The read-only hex viewer card: the bytes of one file as a classic dump, sixteen to a line. Only the
// lines near the part in view are formatted and laid out; spacers stand for the rest, so the scroll
// bar tells the file's true length and a 16 MiB file costs a frame no more than a small one.

#include <file_manager/app/chrome/styles.hpp>
#include <file_manager/app/hex/hex_viewer.hpp>

#include <gui/gui.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace file_manager::chrome::hex {

namespace hex_message {
struct Close {
    friend bool operator==(const Close&, const Close&) = default;
};
// The dump scrolled; the application stores the offset (`file_manager::hex::apply_viewport`).
struct Scrolled {
    gui::Viewport viewport;
    friend bool operator==(const Scrolled& a, const Scrolled& b) {
        return a.viewport.offset == b.viewport.offset && a.viewport.bounds == b.viewport.bounds &&
               a.viewport.content == b.viewport.content;
    }
};
} // namespace hex_message

using HexCardMessage = std::variant<hex_message::Close, hex_message::Scrolled>;

struct HexCardInput {
    const core::theme::Theme& theme;
    float text_size = 15.0f;
    float window_width = 1024.0f;
    float window_height = 768.0f;
    const std::optional<file_manager::hex::HexView>& view;
};

// The finished card, or an empty element when no viewer is open.
gui::Element<HexCardMessage> hex_card(const HexCardInput& input);

// Which lines a frame builds: 32 above and below the `visible` lines from `first`.
struct LineWindow {
    std::size_t first = 0;
    std::size_t visible = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};
LineWindow line_window(std::size_t line_count, float offset, float line_height, float viewport_height);

// "812 B", "1.5 KiB", "16.0 MiB".
std::string size_text(std::uint64_t bytes);
// The line above the dump: "Empty — 0 bytes.", "{} bytes." or "The first {} of {} — the viewer holds at most {}.".
std::string info_line(const file_manager::hex::Bytes& loaded, std::optional<std::uint64_t> total_size);
// The card's requested width: wide enough for a whole line of the dump at this text size.
float requested_width(float text_size, std::size_t address_digits);

} // namespace file_manager::chrome::hex
