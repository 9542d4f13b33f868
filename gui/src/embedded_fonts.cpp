/*
 * Embeds three font files in the program's read-only data and hands each out as a span of bytes.
 * Each use of the macro defines a start symbol and a 64-bit size symbol, which the assembler
 * computes as end minus start. The extern "C" declarations give C++ the same names, and hack_face
 * picks the pair that belongs to a face. The bytes stay in place as long as the program runs, so a
 * caller may keep a span without copying it.
 */
#include "gui/embedded_fonts.hpp"

#include <cstdint>

// The font files are pulled into .rodata by the assembler, which keeps the build free of a
// generated multi-megabyte source file. TAMLORE_HACK_FONT_DIR comes from gui/CMakeLists.txt.
#define TAMLORE_EMBED_FILE(symbol, file)                                                                               \
    asm(".section .rodata\n"                                                                                           \
        ".global " #symbol "\n"                                                                                        \
        ".type " #symbol ", @object\n"                                                                                 \
        ".balign 16\n" #symbol ":\n"                                                                                   \
        ".incbin \"" TAMLORE_HACK_FONT_DIR "/" file "\"\n" #symbol "_end:\n"                                           \
        ".balign 8\n"                                                                                                  \
        ".global " #symbol "_size\n"                                                                                   \
        ".type " #symbol "_size, @object\n" #symbol "_size:\n"                                                         \
        ".quad " #symbol "_end - " #symbol "\n"                                                                        \
        ".previous\n")

TAMLORE_EMBED_FILE(tamlore_hack_regular, "Hack-Regular.ttf");
TAMLORE_EMBED_FILE(tamlore_hack_bold, "Hack-Bold.ttf");
TAMLORE_EMBED_FILE(tamlore_hack_italic, "Hack-Italic.ttf");

extern "C" {
// C linkage keeps these names unmangled, so that they match the symbols the assembler defines; a
// name changed in one place only fails at link time.
extern const unsigned char tamlore_hack_regular[];
// Eight bytes wide to match the .quad the macro emits.
extern const std::uint64_t tamlore_hack_regular_size;
extern const unsigned char tamlore_hack_bold[];
extern const std::uint64_t tamlore_hack_bold_size;
extern const unsigned char tamlore_hack_italic[];
extern const std::uint64_t tamlore_hack_italic_size;
}

namespace gui {

std::span<const unsigned char> hack_face(HackFace face) {
    switch (face) {
    case HackFace::Regular:
        return {tamlore_hack_regular, static_cast<std::size_t>(tamlore_hack_regular_size)};
    case HackFace::Bold:
        return {tamlore_hack_bold, static_cast<std::size_t>(tamlore_hack_bold_size)};
    case HackFace::Italic:
        return {tamlore_hack_italic, static_cast<std::size_t>(tamlore_hack_italic_size)};
    }
    // Reached only by a value that no case names; the caller then gets an empty span.
    return {};
}

} // namespace gui
