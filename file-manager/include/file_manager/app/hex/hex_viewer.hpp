#pragma once

// The hex viewer's state and operations: what is loaded, which read may still change it, and how the
// scroll keys move the rows. The rows themselves are drawn by the views.

#include <file_manager/sources/provider.hpp>
#include <file_manager/sources/router.hpp>

#include <gui/keyboard.hpp>
#include <gui/task.hpp>
#include <gui/widgets/scrollable.hpp>

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace file_manager::hex {

// At most this much of a file is read; one byte more tells that the file was larger.
inline constexpr std::size_t read_cap = 16u * 1024u * 1024u;
inline constexpr std::string_view scroll_id = "fm-hex-scroll";
inline constexpr std::size_t bytes_per_row = 16;

// The first bytes of a file, and whether they are all of it. A file with no byte stream of its own (a GEOS
// file in a disk image) has no bytes but the lines of its description, drawn in place of the rows.
struct Bytes {
    std::vector<std::uint8_t> bytes;
    bool complete = true;
    std::vector<std::string> described{};
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

// The lines the dump draws: one a row of 16 bytes, or one a line of the description.
std::size_t shown_lines(const Bytes& loaded);
struct LoadingBytes {
    friend bool operator==(const LoadingBytes&, const LoadingBytes&) = default;
};
struct ReadFailed {
    ProviderError error;
    friend bool operator==(const ReadFailed&, const ReadFailed&) = default;
};
using HexState = std::variant<LoadingBytes, Bytes, ReadFailed>;

struct HexView {
    std::optional<std::uint64_t> size; // as the listing gave it
    std::string name;
    HexState state;
    std::uint64_t serial = 0; // only a read carrying this serial may change the view
    float scroll_y = 0.0f;
};

// What a finished read reports.
struct BytesLoaded {
    std::uint64_t serial = 0;
    Result<Bytes> result;
};

// Reads the stream to its end or one byte past the cap, and closes it. `expected_size` (the listed
// size) only sizes the buffer; the stream's end decides what is read.
Result<Bytes> read_capped(std::unique_ptr<ByteReader> stream,
                          std::optional<std::uint64_t> expected_size = std::nullopt);

// The read a viewer starts, for a blocking job: where the entry lives, then its bytes.
Result<Bytes> read_entry(const ProviderRouter& router, const Entry& entry);

// A viewer for the entry, or none when it cannot be shown (not a file or disk image, or a location that
// cannot be read). `serial` must differ from every earlier viewer's.
std::optional<HexView> open_view(const Entry& entry, const Location& location, std::uint64_t serial);

// What the dump's scroll area reports when a scroll command moved it, as a message of the owner.
using ReportViewport = std::function<std::any(const gui::Viewport&)>;

// Moves the dump's scroll area to the vertical offset `y` (the area keeps it within its range) and, with
// `report`, sends where the area came to rest, as the area's own scrolling does: the offset the keys work from
// and the lines the view builds are then the ones the area shows. While the bytes are still loading there is no
// area yet; it starts at the top when it appears, so nothing is missed.
std::shared_ptr<gui::Operation> scroll_operation(float y, ReportViewport report);

// The read job of a new viewer and the scroll back to the top, batched.
template <class ToMessage>
auto open_tasks(std::shared_ptr<const ProviderRouter> router, Entry entry, std::uint64_t serial, ToMessage to_message) {
    using Message = std::invoke_result_t<ToMessage, BytesLoaded>;
    gui::Task<Message> read = gui::blocking(
        [router = std::move(router), entry = std::move(entry), serial] {
            return BytesLoaded{serial, read_entry(*router, entry)};
        },
        std::move(to_message));
    return gui::Task<Message>::batch({std::move(read), gui::operate(scroll_operation(0.0f, nullptr))});
}

// A read for the open viewer replaces its state; any other read is dropped.
void apply_loaded(std::optional<HexView>& view, BytesLoaded loaded);
// The scroll area reported where it is.
void apply_viewport(std::optional<HexView>& view, const gui::Viewport& viewport);

// Geometry the view lays its rows out with.
float row_height(float text_size);
float visible_height(float window_height);

// The offset a scroll key moves to, none when the key does not scroll the viewer (nothing loaded, a
// failed read, or another key).
std::optional<float> key_offset(const std::optional<HexView>& view, const gui::Key& key, float text_size,
                                float window_height);

// The scroll command for a scroll key, none otherwise; `report` turns the area's resting place into the
// owner's message.
std::optional<gui::Action> key_scroll(const std::optional<HexView>& view, const gui::Key& key, float text_size,
                                      float window_height, ReportViewport report);

} // namespace file_manager::hex
