#pragma once

// Glyphs of the grid as coverage masks, rendered once per character, face and cell span at one
// cell size, and drawn at cell positions afterwards. Characters the Hack faces lack come from
// Qt's fallback fonts, shrunk to fit their cells when wider.

#include "gui/widgets/grid.hpp"

#include <QFont>
#include <QRawFont>

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace gui::grid_detail {

// Coverage of one glyph inside its cell box (device pixels from the cell's top-left corner).
struct GlyphMask {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
    bool empty() const { return width <= 0 || height <= 0; }
};

// A glyph already composed over its cell's background in one foreground colour: drawing it is a
// copy. Keyed by the mask (owned by the same cache), both colours and the cell box in pixels.
struct TileKey {
    const GlyphMask* mask = nullptr;
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
};

struct TileKeyHash {
    std::size_t operator()(const TileKey& key) const {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(key.mask);
        h = h * 0x9E3779B97F4A7C15ull ^ key.foreground;
        h = h * 0x9E3779B97F4A7C15ull ^ key.background;
        h = h * 0x9E3779B97F4A7C15ull ^
            (static_cast<std::uint64_t>(key.width) << 16 | static_cast<std::uint64_t>(key.height));
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

enum class Face : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

inline Face face_of(const CellStyle& style) {
    if (style.bold && style.italic)
        return Face::BoldItalic;
    if (style.bold)
        return Face::Bold;
    if (style.italic)
        return Face::Italic;
    return Face::Regular;
}

struct GlyphCacheKey {
    float font_size = 0;
    float cell_width = 0;
    float cell_height = 0;
    double device_pixel_ratio = 1;
    friend bool operator==(const GlyphCacheKey&, const GlyphCacheKey&) = default;
};

// Renders glyphs into masks at one cell size with fonts of its own: each thread that renders needs one, as a
// font is not to be used by two threads at once.
class GlyphRaster {
  public:
    explicit GlyphRaster(const GlyphCacheKey& key);
    GlyphMask render(const QString& text, Face face, int columns, bool box) const;
    GlyphMask render_single(char32_t code, Face face, int columns) const;
    int underline_top() const { return underline_top_; }
    int underline_thickness() const { return underline_thickness_; }

  private:
    // A face's own glyphs, looked up without laying text out.
    struct OwnGlyphs {
        QRawFont font;
        QByteArray advances; // the font's hmtx table
        int advance_count = 0;
        double pixels_per_unit = 0;
    };
    const OwnGlyphs& own_glyphs(Face face) const;
    std::optional<GlyphMask> render_own_glyph(char32_t code, Face face, int columns) const;
    double room(int columns) const; // the cells' width in device pixels
    QImage blank_cells(int columns) const;
    GlyphMask inside_cells(QImage& image, int columns) const;

    GlyphCacheKey key_;
    QFont fonts_[4];
    mutable std::optional<OwnGlyphs> own_[4];
    double scale_ = 1;    // from the font's whole pixel size to the wanted size
    double baseline_ = 0; // from the cell's top
    int underline_top_ = 0;
    int underline_thickness_ = 1;
};

// One-column glyphs rendered on pool threads ahead of the frame that draws them, in the order asked, by one job per
// face at a time with fonts of its own. The window's thread takes each glyph once: finished, or waited for while
// its face's job runs (not for long); one the pool has not reached by then is the window's to render.
class GlyphsAhead : public std::enable_shared_from_this<GlyphsAhead> {
  public:
    explicit GlyphsAhead(GlyphCacheKey key) : key_(key) {}
    // Characters asked for before, and the space, are passed over.
    void ask(Face face, std::span<const char32_t> codes);
    std::optional<GlyphMask> take(Face face, char32_t code);

  private:
    enum class Stage : std::uint8_t { Asked, Rendering, Rendered, Taken };
    struct Glyph {
        Stage stage = Stage::Asked;
        GlyphMask mask;
    };
    void render(Face face);

    GlyphCacheKey key_;
    std::mutex mutex_;
    std::condition_variable rendered_;
    // By character and face: those asked for.
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    const Glyph* awaited_ = nullptr;
    // By face: the characters asked for in the order asked, whether a pool thread renders them, whether the window
    // waited for one in vain.
    std::deque<char32_t> waiting_[4];
    bool running_[4] = {};
    bool late_[4] = {};
};

class GlyphCache {
  public:
    explicit GlyphCache(GlyphCacheKey key);
    const GlyphCacheKey& key() const { return key_; }

    const GlyphMask& single(char32_t code, Face face, int columns);
    const GlyphMask& cluster(const std::string& text, Face face, int columns);
    // Has the characters of these rows in bold and italic faces rendered on pool threads for the frame that will
    // draw them. Only until the cache is first drawn from: later frames render what they lack themselves. Wide
    // characters, clusters and the regular face are left to the frame.
    void render_ahead(std::span<const SharedGridRow> rows);
    // The composed tile for a key, or null; `store_tile` keeps one (a bounded number of them).
    const std::vector<std::uint32_t>* tile(const TileKey& key) const;
    const std::vector<std::uint32_t>& store_tile(const TileKey& key, std::vector<std::uint32_t> pixels);
    // Where the underline goes, from the cell's top, and how thick it is (device pixels).
    int underline_top() const { return raster_.underline_top(); }
    int underline_thickness() const { return raster_.underline_thickness(); }
    // Counts the times glyphs or tiles were forgotten: what was drawn from them before is no longer held.
    std::uint64_t generation() const { return generation_; }

  private:
    GlyphCacheKey key_;
    GlyphRaster raster_;
    std::shared_ptr<GlyphsAhead> ahead_;
    bool drawn_from_ = false;
    int asks_ = 0;
    std::unordered_map<std::uint64_t, GlyphMask> singles_;
    // Printable ASCII by face and width, straight to the mask (most cells of a terminal or source).
    const GlyphMask* ascii_[4][2][128] = {};
    std::unordered_map<std::string, GlyphMask> clusters_;
    using Tiles = std::unordered_map<TileKey, std::vector<std::uint32_t>, TileKeyHash>;
    Tiles tiles_;
    // A direct-mapped front for the tile map: most lookups end here without probing the map. It points at
    // the map's entries (which never move) rather than holding their keys: 32 kB instead of 128 kB.
    mutable std::vector<const Tiles::value_type*> recent_ = std::vector<const Tiles::value_type*>(4096);
    std::uint64_t generation_ = 0;
    void forget_tiles();
};

// The cache for one cell size, shared by every grid drawn at that size.
std::shared_ptr<GlyphCache> glyph_cache_for(const GlyphCacheKey& key);

} // namespace gui::grid_detail
