/*
 * Checks the two halves of the icon set: how a path picks an icon, and whether each stored SVG
 * text is the drawing its enum position stands for. The second half walks the Icon values by
 * number beside a list of names, so that list must keep the enum's order. It looks for shared
 * attributes and permitted element names by searching the string, not by parsing the SVG.
 */
#include <ui/icons/icon.hpp>

#include <gtest/gtest.h>

#include <regex>
#include <string>

using ui::icons::for_path;
using ui::icons::Icon;
using ui::icons::svg_text;

TEST(Icons, ExtensionsPickTheIcon) {
    struct Case {
        const char* path;
        Icon icon;
    };
    // Letter case is ignored and only the part after the last dot counts: x.prg.txt gives
    // FileText, not Binary. No dot, nothing after it or an unknown ending gives File. A name that
    // starts with dots can still have an extension, as ..s shows, and the byte \xFF tries an
    // ending that is not valid UTF-8.
    const Case cases[] = {
        {"GAME.PRG", Icon::Binary},    {"dir/game.Prg", Icon::Binary},
        {"disk.D81", Icon::Save},      {"notes.readme", Icon::FileText},
        {"README", Icon::File},        {"archive.tar.gz", Icon::File},
        {"x.prg.txt", Icon::FileText}, {"Makefile", Icon::File},
        {".zshrc", Icon::File},        {"disk.", Icon::File},
        {"main.a65", Icon::FileCode},  {"intro.bas", Icon::ListOrdered},
        {"tune.sid", Icon::Music},     {"cart.CRT", Icon::Microchip},
        {"tape.t64", Icon::Cassette},  {"x.koa", Icon::Image},
        {"conf.yml", Icon::FileCog},   {"run.command", Icon::Terminal},
        {"a.hpp", Icon::Braces},       {"odd.\xFF", Icon::File},
        {"..s", Icon::FileCode},
    };
    for (const auto& c : cases)
        EXPECT_EQ(for_path(c.path), c.icon) << c.path;
}

// Every stored text is a Lucide drawing of the expected name in the shared form, using only the
// elements the renderer is asked to draw.
TEST(Icons, StoredDrawingsAreTheNamedLucideIcons) {
    const char* names[] = {"arrow-left",    "arrow-right",
                           "arrow-up",      "eye",
                           "eye-off",       "list",
                           "bookmark",      "bookmark-check",
                           "network",       "arrow-right-left",
                           "file-plus",     "folder-plus",
                           "file-input",    "file-output",
                           "move-right",    "move-left",
                           "file-pen",      "trash",
                           "refresh-cw",    "folder-input",
                           "folder-minus",  "square-plus",
                           "chevron-right", "chevron-down",
                           "folder",        "folder-open",
                           "file-code",     "list-ordered",
                           "braces",        "binary",
                           "save",          "microchip",
                           "cassette-tape", "music",
                           "image",         "file-text",
                           "file-cog",      "terminal",
                           "file",          "joystick",
                           "crosshair",     "move-up",
                           "move-down",     "plus",
                           "pencil",        "x",
                           "circle-stop",   "circle",
                           "circle-check",  "circle-alert"};
    // A new icon without a name here stops the build; names in the wrong order pass this and fail
    // the class check below.
    static_assert(std::size(names) == ui::icons::icon_count);
    // The comment opener and closing tags do not match, since a lowercase letter must follow the
    // bracket at once.
    const std::regex element("<([a-z]+)[\\s>]");
    for (std::size_t i = 0; i < ui::icons::icon_count; ++i) {
        std::string svg(svg_text(static_cast<Icon>(i)));
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(svg.starts_with("<!-- @license lucide-static v1.44.0 - ISC -->"));
        // The closing quote ends the name, so the text for file-plus cannot pass as file.
        EXPECT_NE(svg.find(std::string("class=\"lucide lucide-") + names[i] + "\""), std::string::npos);
        for (const char* attribute : {"width=\"24\"", "height=\"24\"", "viewBox=\"0 0 24 24\"", "fill=\"none\"",
                                      "stroke=\"currentColor\"", "stroke-width=\"2\"", "stroke-linecap=\"round\"",
                                      "stroke-linejoin=\"round\"", "xmlns=\"http://www.w3.org/2000/svg\""})
            EXPECT_NE(svg.find(attribute), std::string::npos) << attribute;
        for (std::sregex_iterator it(svg.begin(), svg.end(), element), end; it != end; ++it) {
            std::string tag = (*it)[1];
            EXPECT_TRUE(tag == "svg" || tag == "path" || tag == "line" || tag == "rect" || tag == "circle") << tag;
        }
    }
}
