/*
 * Supplies the theme guide as a view of a string literal, so the text lives as long as the program
 * and a call allocates nothing.
 */
#include <studio/docs/pages.hpp>

namespace studio::docs::pages {

std::string_view theme_guide() {
    // Inside the raw literal, a closing parenthesis followed directly by a double quote would end
    // the text.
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
