#include <file_manager/app/hex/hex_viewer.hpp>
#include <core/try.hpp>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace file_manager::hex {

namespace {

// Large enough that a local read costs a few dozen system calls for the whole cap.
constexpr std::size_t read_chunk = 1u << 20;

class HexScroll final : public gui::Operation {
  public:
    HexScroll(float y, ReportViewport report) : y_(y), report_(std::move(report)) {}
    void scrollable(const std::optional<gui::Id>& id, const QRectF& bounds, const QRectF& content, QPointF,
                    gui::ScrollTarget& target) override {
        if (moved_ || !id || *id != id_)
            return;
        moved_ = true;
        target.scroll_to(gui::AbsoluteOffset{std::nullopt, y_});
        if (report_)
            rest_ = gui::Viewport{target.offset(), bounds.size(), content.size()};
    }
    gui::OperationOutcome finish() override {
        gui::OperationOutcome outcome;
        if (rest_)
            outcome.messages.push_back(report_(*rest_));
        return outcome;
    }

  private:
    gui::Id id_{std::string(scroll_id)};
    float y_;
    ReportViewport report_;
    bool moved_ = false;
    std::optional<gui::Viewport> rest_;
};

} // namespace

Result<Bytes> read_capped(std::unique_ptr<ByteReader> stream, std::optional<std::uint64_t> expected_size) {
    const std::size_t limit = read_cap + 1;
    // Sized once from the listed size, one byte over to see the end, so a file read whole is never
    // moved; a file that grew since it was listed still grows the buffer, doubling.
    std::vector<std::uint8_t> bytes(expected_size
                                        ? static_cast<std::size_t>(std::min<std::uint64_t>(*expected_size + 1, limit))
                                        : std::min(read_chunk, limit));
    std::size_t filled = 0;
    while (filled < limit) {
        if (filled == bytes.size())
            bytes.resize(std::min(limit, std::max(filled + read_chunk, bytes.size() * 2)));
        const std::size_t want = std::min(read_chunk, bytes.size() - filled);
        auto got = stream->read(std::span(bytes.data() + filled, want));
        if (!got) {
            stream.reset();
            return fail(ProviderErrorKind::Other, fmt::format("Could not read the file: {}", got.error().message));
        }
        if (*got == 0)
            break;
        filled += *got;
    }
    stream.reset();
    bytes.resize(std::min(filled, read_cap));
    // Trimming costs a copy of everything read: done only when much of the buffer went unused.
    if (bytes.capacity() - bytes.size() > read_chunk + bytes.size() / 4)
        bytes.shrink_to_fit();
    return Bytes{std::move(bytes), filled <= read_cap};
}

std::size_t shown_lines(const Bytes& loaded) {
    if (!loaded.described.empty())
        return loaded.described.size();
    return (loaded.bytes.size() + bytes_per_row - 1) / bytes_per_row;
}

Result<Bytes> read_entry(const ProviderRouter& router, const Entry& entry) {
    TAMLORE_TRY_VOID(router.location_context(entry.id.location));
    // A listing gives no size for a file it cannot stream; a GEOS file among them is described instead.
    if (!entry.size) {
        if (auto text = TAMLORE_TRY(router.geos_description(entry.id))) {
            Bytes described;
            std::size_t start = 0;
            while (start < text->size()) {
                const auto end = std::min(text->find('\n', start), text->size());
                described.described.push_back(text->substr(start, end - start));
                start = end + 1;
            }
            return described;
        }
    }
    auto stream = TAMLORE_TRY(router.open_read(entry.id));
    return read_capped(std::move(stream), entry.size);
}

std::optional<HexView> open_view(const Entry& entry, const Location& location, std::uint64_t serial) {
    if (entry.kind != EntryKind::File && entry.kind != EntryKind::DiskImage)
        return std::nullopt;
    if (!location.capabilities.supports(Capability::Read))
        return std::nullopt;
    return HexView{entry.size, entry.name, LoadingBytes{}, serial, 0.0f};
}

void apply_loaded(std::optional<HexView>& view, BytesLoaded loaded) {
    if (!view || view->serial != loaded.serial)
        return;
    if (loaded.result)
        view->state = std::move(*loaded.result);
    else
        view->state = ReadFailed{std::move(loaded.result.error())};
}

void apply_viewport(std::optional<HexView>& view, const gui::Viewport& viewport) {
    if (!view)
        return;
    const double room = std::max(0.0, viewport.content.height() - viewport.bounds.height());
    view->scroll_y = static_cast<float>(std::clamp(viewport.offset.y(), 0.0, room));
}

// 1.4 times the text size, cut to a whole pixel: the dump draws its lines this high and the keys step by the
// same amount. Worked out as t × 14 / 10 so that whole sizes give exact products (15 gives 21, not 20.99…).
float row_height(float text_size) {
    return static_cast<float>(std::trunc(static_cast<double>(text_size) * 14.0 / 10.0));
}

float visible_height(float window_height) {
    return std::clamp(window_height - 240.0f, 160.0f, 640.0f);
}

std::optional<float> key_offset(const std::optional<HexView>& view, const gui::Key& key, float text_size,
                                float window_height) {
    if (!view)
        return std::nullopt;
    const auto* bytes = std::get_if<Bytes>(&view->state);
    const auto* named = std::get_if<gui::NamedKey>(&key.value);
    if (bytes == nullptr || named == nullptr)
        return std::nullopt;
    const double h = row_height(text_size);
    if (h <= 0.0)
        return std::nullopt;
    const double page = h * std::max(1.0, std::trunc(visible_height(window_height) / h));
    const auto rows = static_cast<double>(shown_lines(*bytes));
    const double limit = std::max(0.0, h * rows - page);
    double offset = view->scroll_y;
    switch (*named) {
    case gui::NamedKey::ArrowDown:
        offset += h;
        break;
    case gui::NamedKey::ArrowUp:
        offset -= h;
        break;
    case gui::NamedKey::PageDown:
        offset += page;
        break;
    case gui::NamedKey::PageUp:
        offset -= page;
        break;
    case gui::NamedKey::Home:
        offset = 0.0;
        break;
    case gui::NamedKey::End:
        offset = limit;
        break;
    default:
        return std::nullopt;
    }
    return static_cast<float>(std::clamp(offset, 0.0, limit));
}

std::shared_ptr<gui::Operation> scroll_operation(float y, ReportViewport report) {
    return std::make_shared<HexScroll>(y, std::move(report));
}

std::optional<gui::Action> key_scroll(const std::optional<HexView>& view, const gui::Key& key, float text_size,
                                      float window_height, ReportViewport report) {
    auto offset = key_offset(view, key, text_size, window_height);
    if (!offset)
        return std::nullopt;
    return gui::operate(scroll_operation(*offset, std::move(report)));
}

} // namespace file_manager::hex
