/*
 * Works out the width and line height of one text cell for an embedded font at a given size.
 * FreeType opens the font from memory, the advance of 'M' gives the width, and the vertical
 * metrics give the height. Both are read in font units and scaled by size / units per em. A font
 * that cannot be opened ends in fatal.
 */
#include <core/fatal.hpp>
#include <core/theme/measure_cell.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <cstdint>
#include <string>

namespace core::theme {
namespace {

struct Library {
    FT_Library handle = nullptr;
    Library() {
        if (FT_Init_FreeType(&handle) != 0) {
            core::fatal("embedded font must parse: the font library did not start");
        }
    }
    ~Library() { FT_Done_FreeType(handle); }
};

struct Face {
    FT_Face handle = nullptr;
    ~Face() {
        if (handle != nullptr) {
            FT_Done_Face(handle);
        }
    }
};

struct VerticalMetrics {
    long ascender;
    long descender;
    long line_gap;
};

VerticalMetrics vertical_metrics(FT_Face face) {
    constexpr std::uint16_t use_typo_metrics = 1u << 7;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Version 0xFFFF is FreeType's mark for a missing OS/2 table. The typographic values count
    // only when the font sets bit 7 of fsSelection.
    if (os2 != nullptr && os2->version != 0xFFFF && (os2->fsSelection & use_typo_metrics) != 0) {
        return {os2->sTypoAscender, os2->sTypoDescender, os2->sTypoLineGap};
    }
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // A header with ascender and descender both zero is treated as absent.
    if (hhea != nullptr && (hhea->Ascender != 0 || hhea->Descender != 0)) {
        return {hhea->Ascender, hhea->Descender, hhea->Line_Gap};
    }
    // No usable horizontal header: FreeType's own choice for the face.
    return {face->ascender, face->descender, face->height - (face->ascender - face->descender)};
}

} // namespace

std::pair<float, float> measure_cell(std::span<const unsigned char> font, float size) {
    Library library;
    // Declared after the library so that it is destroyed first; a face must not be released after
    // its library.
    Face face;
    FT_Error error =
        FT_New_Memory_Face(library.handle, font.data(), static_cast<FT_Long>(font.size()), 0, &face.handle);
    if (error != 0) {
        // FT_Error_String gives null when FreeType is built without error texts, hence the number
        // instead.
        const char* why = FT_Error_String(error);
        core::fatal(std::string("embedded font must parse: ") + (why != nullptr ? why : std::to_string(error)));
    }
    const auto units = static_cast<std::uint16_t>(face.handle->units_per_EM);
    // Fallback width of three fifths of an em, used when 'M' has no glyph or no advance: 1000
    // units give 600.
    auto advance = static_cast<std::uint16_t>(static_cast<std::uint16_t>(units * 3) / 5);
    if (FT_UInt glyph = FT_Get_Char_Index(face.handle, 'M'); glyph != 0) {
        FT_Fixed value = 0;
        if (FT_Get_Advance(face.handle, glyph, FT_LOAD_NO_SCALE, &value) == 0) {
            advance = static_cast<std::uint16_t>(value);
        }
    }
    VerticalMetrics v = vertical_metrics(face.handle);
    // The descender is normally negative, so subtracting it adds to the height: 800, -200 and a
    // gap of 100 make 1100.
    const float line = static_cast<float>(v.ascender - v.descender + v.line_gap);
    const float em = static_cast<float>(units);
    return {static_cast<float>(advance) / em * size, line / em * size};
}

} // namespace core::theme
