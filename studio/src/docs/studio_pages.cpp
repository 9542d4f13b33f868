#include <studio/docs/pages.hpp>

namespace studio::docs::pages {

std::string_view users_manual() {
    return R"(# Tamlore Corvana — User's Manual

## 1. What Studio is

One window for writing, building and running programs for the C64, the MEGA65 and the Amiga: the
Explorer on the left, the editor in the middle, terminals and the bottom dock below.

## 4. Projects and targets

### The Explorer panel

The Explorer lists the project folder and the folders you attach beside it. A click shows a file in
a preview tab, a double click keeps it open, a middle click opens it in a new tab. Pin files and
folders you use often: they stay at the top of the panel.

## 8. Docs, themes and zoom

### The Docs panel

The Docs panel lists the reference pages for the active target. Type in its field to search every
page; a hit opens the page at the matching section.
)";
}

std::string_view theme_guide() {
    return R"(# Writing Your Own Theme

A theme is a TOML file in the `themes` folder beside the settings (`~/.config/tamlore-corvana/themes`);
the file name is the theme's name.

## Extending a theme

`extends = "dark"` starts from another theme; every key you leave out comes from it.

## Colours

Colours are written `"#rrggbb"` or `"#rrggbbaa"`. The roles: `bg`, `surface`, `surface_2`, `border`,
`fg`, `muted`, `accent`, `accent_2`, `accent_3`, `danger`, `attention`, `ok`, `selection`.

## Trying it

Save the file and pick the theme in Settings, or cycle themes with the menu's Cycle Theme.
)";
}

} // namespace studio::docs::pages
