#pragma once

// Glyphs of the grid as coverage masks, rendered once per character, face and cell span at one
// cell size, and drawn at cell positions afterwards. Characters the Hack faces lack come from
// Qt's fallback fonts, shrunk to fit their cells when wider.

#include <QFont>

#include <cstdint>
#include <memory>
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

enum class Face : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

struct GlyphCacheKey {
  float font_size = 0;
  float cell_width = 0;
  float cell_height = 0;
  double device_pixel_ratio = 1;
  friend bool operator==(const GlyphCacheKey&, const GlyphCacheKey&) = default;
};

class GlyphCache {
 public:
  explicit GlyphCache(GlyphCacheKey key);
  const GlyphCacheKey& key() const { return key_; }

  const GlyphMask& single(char32_t code, Face face, int columns);
  const GlyphMask& cluster(const std::string& text, Face face, int columns);
  // Where the underline goes, from the cell's top, and how thick it is (device pixels).
  int underline_top() const { return underline_top_; }
  int underline_thickness() const { return underline_thickness_; }

 private:
  GlyphMask render(const QString& text, Face face, int columns, bool box) const;

  GlyphCacheKey key_;
  QFont fonts_[4];
  double scale_ = 1;        // from the font's whole pixel size to the wanted size
  double baseline_ = 0;     // from the cell's top
  int underline_top_ = 0;
  int underline_thickness_ = 1;
  std::unordered_map<std::uint64_t, GlyphMask> singles_;
  std::unordered_map<std::string, GlyphMask> clusters_;
};

// The cache for one cell size, shared by every grid drawn at that size.
std::shared_ptr<GlyphCache> glyph_cache_for(const GlyphCacheKey& key);

}  // namespace gui::grid_detail
