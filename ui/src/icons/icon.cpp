/*
 * Finds the SVG text of an icon and the icon that suits a file path. Both are table lookups: the
 * first indexes an array by the numeric value of the icon, the second compares the lower-cased
 * text after the last dot with a fixed list. Paths without a listed extension get the plain file
 * icon.
 */
#include <ui/icons/icon.hpp>
#include <core/utf8.hpp>

#include <array>
#include <string>
#include <utility>

namespace ui::icons {

namespace detail {
// The array's order must follow the enumerators of Icon, because svg_text uses the enumerator's
// value as the index.
extern const std::string_view svg_texts[];
}

// There is no range check, so the icon must have an entry in the array.
std::string_view svg_text(Icon icon) {
    return detail::svg_texts[static_cast<std::size_t>(icon)];
}

namespace {

struct ExtensionIcon {
    std::string_view extension;
    Icon icon;
};

// Write extensions in lower case and without the dot, since for_path lower-cases the name's
// extension before comparing.
constexpr ExtensionIcon extension_icons[] = {
    {"s", Icon::FileCode},      {"i", Icon::FileCode},    {"asm", Icon::FileCode},    {"a65", Icon::FileCode},
    {"src", Icon::FileCode},    {"inc", Icon::FileCode},  {"bas", Icon::ListOrdered}, {"petscii", Icon::ListOrdered},
    {"c", Icon::Braces},        {"h", Icon::Braces},      {"cpp", Icon::Braces},      {"hpp", Icon::Braces},
    {"o", Icon::Binary},        {"prg", Icon::Binary},    {"bin", Icon::Binary},      {"exe", Icon::Binary},
    {"rom", Icon::Binary},      {"obj", Icon::Binary},    {"elf", Icon::Binary},      {"hunk", Icon::Binary},
    {"d64", Icon::Save},        {"d71", Icon::Save},      {"d81", Icon::Save},        {"d82", Icon::Save},
    {"g64", Icon::Save},        {"adf", Icon::Save},      {"hdf", Icon::Save},        {"dsk", Icon::Save},
    {"hfe", Icon::Save},        {"crt", Icon::Microchip}, {"cart", Icon::Microchip},  {"tap", Icon::Cassette},
    {"t64", Icon::Cassette},    {"sid", Icon::Music},     {"mod", Icon::Music},       {"wav", Icon::Music},
    {"mp3", Icon::Music},       {"aiff", Icon::Music},    {"png", Icon::Image},       {"jpg", Icon::Image},
    {"jpeg", Icon::Image},      {"gif", Icon::Image},     {"koa", Icon::Image},       {"kla", Icon::Image},
    {"art", Icon::Image},       {"spr", Icon::Image},     {"chr", Icon::Image},       {"iff", Icon::Image},
    {"ilbm", Icon::Image},      {"md", Icon::FileText},   {"txt", Icon::FileText},    {"nfo", Icon::FileText},
    {"readme", Icon::FileText}, {"cfg", Icon::FileCog},   {"ini", Icon::FileCog},     {"yml", Icon::FileCog},
    {"json", Icon::FileCog},    {"toml", Icon::FileCog},  {"yaml", Icon::FileCog},    {"plist", Icon::FileCog},
    {"sh", Icon::Terminal},     {"zsh", Icon::Terminal},  {"bash", Icon::Terminal},   {"command", Icon::Terminal},
};

} // namespace

// "GAME.D64" gives "D64", then "d64" and the Save icon; "a.tar.gz" is judged by "gz" alone and
// gets File.
Icon for_path(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    const auto dot = name.rfind('.');
    // No dot, or only a leading one (".bashrc"), means no extension.
    if (dot == std::string::npos || dot == 0)
        return Icon::File;
    std::string extension = name.substr(dot + 1);
    // A name that ends in a dot, such as "notes.", has an empty extension.
    if (extension.empty() || !core::utf8::is_valid(extension))
        return Icon::File;
    // Only ASCII letters change, so the bytes of multi-byte characters stay intact.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [known, icon] : extension_icons)
        if (known == extension)
            return icon;
    return Icon::File;
}

} // namespace ui::icons
