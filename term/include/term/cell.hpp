#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace term {

// A colour as the shell chose it; the view maps it through the theme's palette.
struct CellColor {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint16_t index = 0; // Indexed: 0 to 255 are meaningful
    std::uint8_t r = 0, g = 0, b = 0;

    static constexpr CellColor indexed(std::uint16_t i) { return {Kind::Indexed, i, 0, 0, 0}; }
    static constexpr CellColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, 0, r, g, b}; }
    friend bool operator==(const CellColor&, const CellColor&) = default;
};

// Combining characters that follow a cell's character. Most cells have none, so the text lives on the heap
// only when present and an ordinary cell carries no heap data.
class ExtraText {
  public:
    ExtraText() = default;
    ExtraText(const ExtraText& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    ExtraText(ExtraText&&) noexcept = default;
    ExtraText& operator=(const ExtraText& other) {
        if (this != &other)
            text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
        return *this;
    }
    ExtraText& operator=(ExtraText&&) noexcept = default;

    bool empty() const { return !text_ || text_->empty(); }
    const std::string& text() const;
    void append(char32_t c);
    void clear() { text_.reset(); }
    friend bool operator==(const ExtraText& a, const ExtraText& b) { return a.text() == b.text(); }

  private:
    std::unique_ptr<std::string> text_;
};

enum class CellKind : std::uint8_t {
    Empty,  // nothing was written: the blank cell
    Char,   // `ch` of `width` columns, with optional combining `extra`
    Spacer, // right half of a two-column character, which sits in the cell to the left
};

struct Cell {
    char32_t ch = U' ';
    CellKind kind = CellKind::Empty;
    std::uint8_t width = 1;
    bool bold = false;
    bool wrapped = false; // on the last cell of a row whose text went on in the next row
    bool inverse = false;
    bool underline = false;
    bool has_bg = false; // without it the view's background shows
    CellColor fg;
    CellColor bg;
    ExtraText extra;

    // Becomes a copy of a cell that has no combining text, the way erasing writes blanks: without copying or
    // allocating text.
    void assign_plain(const Cell& plain) {
        ch = plain.ch;
        kind = plain.kind;
        width = plain.width;
        bold = plain.bold;
        wrapped = plain.wrapped;
        inverse = plain.inverse;
        underline = plain.underline;
        has_bg = plain.has_bg;
        fg = plain.fg;
        bg = plain.bg;
        extra.clear();
    }

    bool is_blank() const {
        return kind == CellKind::Empty && !has_bg && fg == CellColor{} && !bold && !inverse && !underline;
    }
    // A space for an empty cell, the character and its combining marks, nothing for a spacer.
    void append_text(std::string& out) const;
    friend bool operator==(const Cell&, const Cell&) = default;
};

using Row = std::vector<Cell>;

inline void fill_plain(Row::iterator begin, Row::iterator end, const Cell& plain) {
    for (; begin != end; ++begin)
        begin->assign_plain(plain);
}

// Where a prompt began, and how the command before it ended.
struct BlockBoundary {
    std::optional<std::int32_t> status;
    std::uint64_t line = 0;
    friend bool operator==(const BlockBoundary&, const BlockBoundary&) = default;
};

} // namespace term
