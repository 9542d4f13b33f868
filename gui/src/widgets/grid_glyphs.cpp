#include "grid_glyphs.hpp"

#include "grid_cells.hpp"

#include "gui/font.hpp"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace gui::grid_detail {

// Bounds what a flood of distinct characters (binary output in a terminal) can hold on to.
constexpr std::size_t max_masks = 8192;
constexpr std::size_t max_caches = 8;
constexpr std::size_t max_tiles = 8192;

Font font_of(Face face) {
    switch (face) {
    case Face::Regular:
        return Font{};
    case Face::Bold:
        return Font{}.bold();
    case Face::Italic:
        return Font{}.italic();
    case Face::BoldItalic:
        return Font{}.bold().italic();
    }
    return Font{};
}

GlyphMask crop(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (line[x] == 0)
                continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    GlyphMask mask;
    if (right < 0)
        return mask;
    mask.left = left, mask.top = top;
    mask.width = right - left + 1, mask.height = bottom - top + 1;
    mask.alpha.resize(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
    for (int y = 0; y < mask.height; ++y)
        std::copy_n(image.constScanLine(top + y) + left, mask.width,
                    mask.alpha.begin() + static_cast<std::ptrdiff_t>(y) * mask.width);
    return mask;
}

GlyphRaster::GlyphRaster(const GlyphCacheKey& key) : key_(key) {
    register_hack_faces();
    const double pixels = std::max(1.0, key.font_size * key.device_pixel_ratio);
    const double whole = std::max(1.0, std::round(pixels));
    scale_ = pixels / whole;
    for (int i = 0; i < 4; ++i) {
        fonts_[i] = font_of(static_cast<Face>(i)).to_qfont(static_cast<float>(whole));
    }
    const QFontMetricsF metrics(fonts_[0]);
    const double ascent = metrics.ascent() * scale_;
    const double descent = metrics.descent() * scale_;
    const double cell_height = key.cell_height * key.device_pixel_ratio;
    // The same vertical placement as a paragraph line of the cell's height.
    baseline_ = std::round((cell_height - (ascent + descent)) / 2.0 + ascent);
    underline_thickness_ = std::max(1, static_cast<int>(std::lround(metrics.lineWidth() * scale_)));
    underline_top_ = static_cast<int>(std::lround(baseline_ + std::max(1.0, metrics.underlinePos() * scale_)));
    underline_top_ = std::min(underline_top_, static_cast<int>(std::floor(cell_height)) - underline_thickness_);
}

GlyphMask GlyphRaster::render(const QString& text, Face face, int columns, bool box) const {
    const double dpr = key_.device_pixel_ratio;
    const double room = key_.cell_width * dpr * columns;
    const int w = static_cast<int>(std::ceil(room)) + 1;
    const int h = static_cast<int>(std::ceil(key_.cell_height * dpr)) + 1;
    QImage image(w, h, QImage::Format_Alpha8);
    image.fill(0);
    {
        QPainter painter(&image);
        if (box) {
            // A hollow box a little inside the cell, one pixel thick.
            const double inset_x = std::max(1.0, room * 0.15);
            const double inset_y = std::max(1.0, key_.cell_height * dpr * 0.2);
            const QRectF outline(inset_x, inset_y, room - 2 * inset_x, key_.cell_height * dpr - 2 * inset_y);
            painter.setPen(QPen(QColor(255, 255, 255, 255), 1.0));
            painter.drawRect(outline.adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            const QFont& font = fonts_[static_cast<int>(face)];
            painter.setFont(font);
            painter.setPen(QColor(255, 255, 255, 255));
            painter.setRenderHint(QPainter::TextAntialiasing);
            double scale = scale_;
            const double natural = QFontMetricsF(font).horizontalAdvance(text) * scale_;
            // Wider than its cells (a fallback font, a wide glyph in one cell): drawn smaller, never wider.
            if (std::isfinite(natural) && std::isnormal(natural) && room > 0 && natural > room + 0.5)
                scale *= room / natural;
            painter.translate(0, baseline_);
            painter.scale(scale, scale);
            painter.drawText(QPointF(0, 0), text);
        }
    }
    // Nothing of the glyph may leave its cells: the box is exactly their width.
    const int exact = static_cast<int>(std::ceil(room));
    if (exact < w) {
        for (int y = 0; y < h; ++y)
            std::fill(image.scanLine(y) + exact, image.scanLine(y) + w, 0);
    }
    return crop(image);
}

GlyphMask GlyphRaster::render_single(char32_t code, Face face, int columns) const {
    if (code == hollow_box)
        return render(QString(), face, columns, true);
    if (code == U' ')
        return {};
    const char32_t units[1] = {code};
    return render(QString::fromUcs4(units, 1), face, columns, false);
}

namespace {

bool printable_ascii(char32_t code) {
    return code > U' ' && code < 0x7F;
}

} // namespace

void GlyphsAhead::ask(Face face, std::span<const char32_t> codes) {
    std::vector<char32_t> wanted;
    {
        std::lock_guard lock(mutex_);
        for (const char32_t code : codes) {
            if (!printable_ascii(code))
                continue;
            Stage& stage = stages_[static_cast<int>(face)][code];
            if (stage != Stage::Unasked)
                continue;
            stage = Stage::Asked;
            wanted.push_back(code);
        }
    }
    if (wanted.empty())
        return;
    // The pool outlives this object's other holders if it must: the job holds it.
    QThreadPool::globalInstance()->start(
        [ahead = shared_from_this(), face, wanted = std::move(wanted)] { ahead->render(face, wanted); });
}

void GlyphsAhead::render(Face face, const std::vector<char32_t>& codes) {
    const GlyphRaster raster(key_);
    for (const char32_t code : codes) {
        Stage& stage = stages_[static_cast<int>(face)][code];
        {
            std::lock_guard lock(mutex_);
            if (stage != Stage::Asked)
                continue;
            stage = Stage::Rendering;
        }
        GlyphMask mask = raster.render_single(code, face, 1);
        {
            std::lock_guard lock(mutex_);
            // Given up on meanwhile by a window that would not wait any longer.
            if (stage != Stage::Rendering)
                continue;
            masks_[static_cast<int>(face)][code] = std::move(mask);
            stage = Stage::Rendered;
        }
        rendered_.notify_all();
    }
}

std::optional<GlyphMask> GlyphsAhead::take(Face face, char32_t code) {
    if (!printable_ascii(code))
        return std::nullopt;
    std::unique_lock lock(mutex_);
    Stage& stage = stages_[static_cast<int>(face)][code];
    // One glyph takes some microseconds, the first of a face the font's loading as well; a pool thread the
    // system keeps from running is not waited for longer than this window would take itself.
    if (stage == Stage::Rendering)
        rendered_.wait_for(lock, std::chrono::milliseconds(2), [&] { return stage != Stage::Rendering; });
    const bool ready = stage == Stage::Rendered;
    if (stage != Stage::Unasked)
        stage = Stage::Taken;
    if (!ready)
        return std::nullopt;
    return std::move(masks_[static_cast<int>(face)][code]);
}

GlyphCache::GlyphCache(GlyphCacheKey key) : key_(key), raster_(key) {}

void GlyphCache::render_ahead(std::span<const SharedGridRow> rows) {
    if (drawn_from_)
        return;
    // A view's first rows tell the faces and characters its frame needs; a very long grid is not read whole.
    constexpr std::size_t most_rows = 256;
    bool seen[4][128] = {};
    for (std::size_t r = 0; r < std::min(rows.size(), most_rows); ++r) {
        if (!rows[r])
            continue;
        for (const GridRun& run : rows[r]->runs) {
            if (run.cluster || run.columns != 1)
                continue;
            const int face = static_cast<int>(face_of(run.style));
            for (const char byte : run.text)
                if (printable_ascii(static_cast<unsigned char>(byte)))
                    seen[face][static_cast<unsigned char>(byte)] = true;
        }
    }
    for (int face = 0; face < 4; ++face) {
        std::vector<char32_t> codes;
        for (char32_t code = 0; code < 128; ++code)
            if (seen[face][code])
                codes.push_back(code);
        if (codes.empty())
            continue;
        if (!ahead_)
            ahead_ = std::make_shared<GlyphsAhead>(key_);
        ahead_->ask(static_cast<Face>(face), codes);
    }
}

const GlyphMask& GlyphCache::single(char32_t code, Face face, int columns) {
    const bool ascii = code < 128 && columns >= 1 && columns <= 2;
    if (ascii) {
        if (const GlyphMask* known = ascii_[static_cast<int>(face)][columns - 1][code])
            return *known;
    }
    const std::uint64_t key = (static_cast<std::uint64_t>(code) << 8) | (static_cast<std::uint64_t>(face) << 4) |
                              static_cast<std::uint64_t>(columns);
    if (auto found = singles_.find(key); found != singles_.end())
        return found->second;
    if (singles_.size() >= max_masks) {
        forget_tiles();
        singles_.clear();
        std::fill_n(&ascii_[0][0][0], 4 * 2 * 128, nullptr);
    }
    drawn_from_ = true;
    std::optional<GlyphMask> ahead = ahead_ && columns == 1 ? ahead_->take(face, code) : std::nullopt;
    GlyphMask mask = ahead ? std::move(*ahead) : raster_.render_single(code, face, columns);
    const GlyphMask& stored = singles_.emplace(key, std::move(mask)).first->second;
    if (ascii)
        ascii_[static_cast<int>(face)][columns - 1][code] = &stored;
    return stored;
}

const GlyphMask& GlyphCache::cluster(const std::string& text, Face face, int columns) {
    std::string key = text;
    key.push_back('\0');
    key.push_back(static_cast<char>('0' + static_cast<int>(face)));
    key.push_back(static_cast<char>('0' + columns));
    if (auto found = clusters_.find(key); found != clusters_.end())
        return found->second;
    if (clusters_.size() >= max_masks) {
        forget_tiles();
        clusters_.clear();
    }
    drawn_from_ = true;
    GlyphMask mask =
        raster_.render(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), face, columns, false);
    return clusters_.emplace(std::move(key), std::move(mask)).first->second;
}

const std::vector<std::uint32_t>* GlyphCache::tile(const TileKey& key) const {
    const Tiles::value_type*& recent = recent_[TileKeyHash{}(key) & (recent_.size() - 1)];
    if (recent != nullptr && recent->first == key)
        return &recent->second;
    const auto found = tiles_.find(key);
    if (found == tiles_.end())
        return nullptr;
    recent = &*found;
    return &found->second;
}

const std::vector<std::uint32_t>& GlyphCache::store_tile(const TileKey& key, std::vector<std::uint32_t> pixels) {
    if (tiles_.size() >= max_tiles)
        forget_tiles();
    const auto& stored = *tiles_.insert_or_assign(key, std::move(pixels)).first;
    recent_[TileKeyHash{}(key) & (recent_.size() - 1)] = &stored;
    return stored.second;
}

void GlyphCache::forget_tiles() {
    ++generation_;
    tiles_.clear();
    std::fill(recent_.begin(), recent_.end(), nullptr);
}

std::shared_ptr<GlyphCache> glyph_cache_for(const GlyphCacheKey& key) {
    // Most recently used first; the interface thread is the only one that draws.
    // Never destroyed: fonts must not outlive the application object at exit.
    static auto& caches = *new std::vector<std::shared_ptr<GlyphCache>>();
    for (std::size_t i = 0; i < caches.size(); ++i) {
        if (caches[i]->key() == key) {
            std::rotate(caches.begin(), caches.begin() + static_cast<std::ptrdiff_t>(i),
                        caches.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return caches.front();
        }
    }
    caches.insert(caches.begin(), std::make_shared<GlyphCache>(key));
    if (caches.size() > max_caches)
        caches.pop_back();
    return caches.front();
}

} // namespace gui::grid_detail
