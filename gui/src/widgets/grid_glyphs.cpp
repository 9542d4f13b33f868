#include "grid_glyphs.hpp"

#include "grid_cells.hpp"

#include "gui/font.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>
#include <utility>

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

double GlyphRaster::room(int columns) const {
    return key_.cell_width * key_.device_pixel_ratio * columns;
}

QImage GlyphRaster::blank_cells(int columns) const {
    const int w = static_cast<int>(std::ceil(room(columns))) + 1;
    const int h = static_cast<int>(std::ceil(key_.cell_height * key_.device_pixel_ratio)) + 1;
    QImage image(w, h, QImage::Format_Alpha8);
    image.fill(0);
    return image;
}

GlyphMask GlyphRaster::inside_cells(QImage& image, int columns) const {
    // Nothing of the glyph may leave its cells: the box is exactly their width.
    const int exact = static_cast<int>(std::ceil(room(columns)));
    if (exact < image.width()) {
        for (int y = 0; y < image.height(); ++y)
            std::fill(image.scanLine(y) + exact, image.scanLine(y) + image.width(), 0);
    }
    return crop(image);
}

GlyphMask GlyphRaster::render(const QString& text, Face face, int columns, bool box) const {
    const double dpr = key_.device_pixel_ratio;
    const double width = room(columns);
    QImage image = blank_cells(columns);
    {
        QPainter painter(&image);
        if (box) {
            // A hollow box a little inside the cell, one pixel thick.
            const double inset_x = std::max(1.0, width * 0.15);
            const double inset_y = std::max(1.0, key_.cell_height * dpr * 0.2);
            const QRectF outline(inset_x, inset_y, width - 2 * inset_x, key_.cell_height * dpr - 2 * inset_y);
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
            if (std::isfinite(natural) && std::isnormal(natural) && width > 0 && natural > width + 0.5)
                scale *= width / natural;
            painter.translate(0, baseline_);
            painter.scale(scale, scale);
            painter.drawText(QPointF(0, 0), text);
        }
    }
    return inside_cells(image, columns);
}

const GlyphRaster::OwnGlyphs& GlyphRaster::own_glyphs(Face face) const {
    auto& own = own_[static_cast<int>(face)];
    if (own)
        return *own;
    own.emplace();
    own->font = QRawFont::fromFont(fonts_[static_cast<int>(face)]);
    const QByteArray header = own->font.fontTable("hhea");
    own->advances = own->font.fontTable("hmtx");
    if (header.size() >= 36 && own->font.unitsPerEm() > 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(header.constData());
        const int count = bytes[34] << 8 | bytes[35];
        own->advance_count = std::min(count, static_cast<int>(own->advances.size() / 4));
        own->pixels_per_unit = own->font.pixelSize() / own->font.unitsPerEm();
    }
    return *own;
}

// A character of the scripts the Hack faces cover, drawn as the glyph the face's character map gives it: the
// pixels drawText gives, without laying the text out twice (its width, then its drawing) and loading the
// glyph's hinted metrics on the way. Anything else (a fallback font, a format character drawText leaves out,
// a glyph wider than its cells) is not its to draw.
std::optional<GlyphMask> GlyphRaster::render_own_glyph(char32_t code, Face face, int columns) const {
    switch (QChar::script(code)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        break;
    default:
        return std::nullopt;
    }
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return std::nullopt;
    default:
        break;
    }
    const OwnGlyphs& own = own_glyphs(face);
    if (own.advance_count <= 0)
        return std::nullopt;
    const char32_t units[1] = {code};
    const QList<quint32> glyphs = own.font.glyphIndexesForString(QString::fromUcs4(units, 1));
    if (glyphs.size() != 1 || glyphs.front() == 0)
        return std::nullopt;
    const int entry = static_cast<int>(std::min<quint32>(glyphs.front(), own.advance_count - 1));
    const auto* metrics = reinterpret_cast<const unsigned char*>(own.advances.constData());
    const int advance = metrics[4 * entry] << 8 | metrics[4 * entry + 1];
    // Clear of the bound past which the laid-out path shrinks the glyph, by more than its rounding.
    const double natural = advance * own.pixels_per_unit * scale_;
    if (natural > room(columns) + 0.25)
        return std::nullopt;
    QImage image = blank_cells(columns);
    {
        QPainter painter(&image);
        painter.setPen(QColor(255, 255, 255, 255));
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(0, baseline_);
        painter.scale(scale_, scale_);
        QGlyphRun run;
        run.setRawFont(own.font);
        run.setGlyphIndexes({glyphs.front()});
        run.setPositions({QPointF(0, 0)});
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    return inside_cells(image, columns);
}

GlyphMask GlyphRaster::render_single(char32_t code, Face face, int columns) const {
    if (code == hollow_box)
        return render(QString(), face, columns, true);
    if (code == U' ')
        return {};
    if (auto mask = render_own_glyph(code, face, columns))
        return std::move(*mask);
    const char32_t units[1] = {code};
    return render(QString::fromUcs4(units, 1), face, columns, false);
}

namespace {

std::uint64_t ahead_key(Face face, char32_t code) {
    return static_cast<std::uint64_t>(code) << 2 | static_cast<std::uint64_t>(face);
}

} // namespace

void GlyphsAhead::ask(Face face, std::span<const char32_t> codes) {
    const int f = static_cast<int>(face);
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        for (const char32_t code : codes) {
            if (code == U' ' || !glyphs_.try_emplace(ahead_key(face, code)).second)
                continue;
            waiting_[f].push_back(code);
        }
        start = !waiting_[f].empty() && !running_[f];
        running_[f] = running_[f] || start;
    }
    // The job holds this object: the pool may outlive its other holders.
    if (start)
        QThreadPool::globalInstance()->start([ahead = shared_from_this(), face] { ahead->render(face); });
}

void GlyphsAhead::render(Face face) {
    const int f = static_cast<int>(face);
    const GlyphRaster raster(key_);
    std::unique_lock lock(mutex_);
    while (!waiting_[f].empty()) {
        const char32_t code = waiting_[f].front();
        waiting_[f].pop_front();
        // Entries are never removed, and stay where they are.
        Glyph& glyph = glyphs_.find(ahead_key(face, code))->second;
        if (glyph.stage != Stage::Asked)
            continue;
        glyph.stage = Stage::Rendering;
        lock.unlock();
        GlyphMask mask = raster.render_single(code, face, 1);
        lock.lock();
        // Given up on meanwhile by a window that would not wait any longer.
        if (glyph.stage == Stage::Rendering) {
            glyph.mask = std::move(mask);
            glyph.stage = Stage::Rendered;
        }
        // Only the glyph the window waits for wakes it.
        if (awaited_ == &glyph)
            rendered_.notify_all();
    }
    running_[f] = false;
    rendered_.notify_all();
}

std::optional<GlyphMask> GlyphsAhead::take(Face face, char32_t code) {
    const int f = static_cast<int>(face);
    std::unique_lock lock(mutex_);
    const auto found = glyphs_.find(ahead_key(face, code));
    if (found == glyphs_.end())
        return std::nullopt;
    Glyph& glyph = found->second;
    const auto pending = [&] { return glyph.stage == Stage::Asked || glyph.stage == Stage::Rendering; };
    // The glyphs of a face are rendered in the order the frame draws them, some microseconds each, the first after
    // the face's font is loaded: rendering them here would take no less. A pool thread the system keeps from
    // running is not waited for again.
    if (pending() && running_[f] && !late_[f]) {
        awaited_ = &glyph;
        late_[f] = !rendered_.wait_for(lock, std::chrono::milliseconds(3), [&] { return !pending() || !running_[f]; });
        awaited_ = nullptr;
    }
    const bool ready = glyph.stage == Stage::Rendered;
    glyph.stage = Stage::Taken;
    if (!ready)
        return std::nullopt;
    return std::move(glyph.mask);
}

GlyphCache::GlyphCache(GlyphCacheKey key) : key_(key), raster_(key) {}

void GlyphCache::render_ahead(std::span<const SharedGridRow> rows) {
    // A grid laid out but never drawn (out of view) stops asking after some frames.
    constexpr int most_asks = 16;
    if (drawn_from_ || asks_ >= most_asks)
        return;
    ++asks_;
    // A view's first rows tell the faces and characters its frame needs; a very long grid is not read whole.
    constexpr std::size_t most_rows = 256;
    constexpr std::size_t most_others = 256;
    bool seen[4][128] = {};
    std::unordered_set<std::uint64_t> others; // beyond ASCII
    std::vector<char32_t> codes[4];
    bool any = false;
    for (std::size_t r = 0; r < std::min(rows.size(), most_rows); ++r) {
        if (!rows[r])
            continue;
        for (const GridRun& run : rows[r]->runs) {
            if (run.cluster || run.columns != 1)
                continue;
            const Face face = face_of(run.style);
            // The regular face is the one the window's own text is drawn in: its font is loaded on the window's
            // thread already, and its glyphs take little more there than the pool would. Another thread loading a
            // font holds Qt's font database, which the window's text needs meanwhile.
            if (face == Face::Regular)
                continue;
            const int f = static_cast<int>(face);
            for (std::size_t at = 0; at < run.text.size();) {
                const char32_t code = next_code_point(run.text, at);
                const char32_t shown = visible_form(code);
                // A lone combining mark is drawn as a cluster.
                if (shown == U' ' || (shown == code && is_combining_mark(code)))
                    continue;
                if (shown < 128 ? std::exchange(seen[f][shown], true)
                                : others.size() >= most_others || !others.insert(ahead_key(face, shown)).second)
                    continue;
                codes[f].push_back(shown);
                any = true;
            }
        }
    }
    if (!any)
        return;
    if (!ahead_)
        ahead_ = std::make_shared<GlyphsAhead>(key_);
    for (int face = 0; face < 4; ++face)
        ahead_->ask(static_cast<Face>(face), codes[face]);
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
