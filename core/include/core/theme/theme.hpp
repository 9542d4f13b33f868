#pragma once

#include <core/theme/color.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::theme {

// The terminal's eight colours of one kind, terminal colours 0 to 7 (or 8 to 15).
struct Ansi {
    Color black, red, green, yellow, blue, magenta, cyan, white;
    friend bool operator==(const Ansi&, const Ansi&) = default;
};

struct Syntax {
    Color comment, string, number, mnemonic, illegal_mnemonic, directive, label;
    friend bool operator==(const Syntax&, const Syntax&) = default;
};

// A fully resolved colour theme. Roles are named by their theme-file keys.
struct Theme {
    std::string name;
    Color bg;        // the wells the editor text and the terminal sit on
    Color surface;   // raised chrome: tab strip, status bar, panels, modal cards
    Color surface_2; // inset areas
    Color border;
    Color fg;
    Color muted;
    Color scrim; // behind modal dialogs
    Color accent;
    Color accent_2;
    Color accent_3;
    Color danger;
    Color attention;
    Color ok;
    Color cursor;
    Color selection;
    Color boundary_ok;  // rule after a terminal command that exited with 0
    Color boundary_err; // … with another status
    Color boundary_neutral;
    Ansi ansi;
    Ansi ansi_bright;
    Syntax syntax;
    std::vector<Color> tab_palette;  // never empty; indexed by slot modulo its length
    std::vector<Color> group_colors; // never empty; indexed by slot modulo its length

    // The nine built-ins, in lookup order.
    static std::vector<Theme> builtins();
    // The built-in with exactly this name.
    static std::optional<Theme> builtin(std::string_view name);

    static Theme neon_retro(); // the default
    static Theme cyberpunk();
    static Theme amber();
    static Theme green();
    static Theme typewriter();
    static Theme c64();
    static Theme workbench();
    static Theme workbench_33();
    static Theme workbench_12();

    friend bool operator==(const Theme&, const Theme&) = default;
};

} // namespace core::theme
