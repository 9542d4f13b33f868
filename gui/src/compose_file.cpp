#include "compose_file.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace gui {

namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool readable(const fs::path& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

// The second column of the first line of an X locale table ("left: right", or "left right") whose first
// column is `key`; with `reversed`, the first column of the first line whose second column is `key`.
std::optional<std::string> look_up(const fs::path& table, const std::string& key, bool reversed) {
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string left, right;
        fields >> left >> right;
        if (!left.empty() && left.back() == ':')
            left.pop_back();
        if (left.empty() || right.empty())
            continue;
        if (!reversed && left == key)
            return right;
        if (reversed && right == key)
            return left;
    }
    return std::nullopt;
}

// The locale's own compose file, found as libxkbcommon finds it: through locale.alias, then compose.dir.
std::optional<fs::path> locale_compose_file(const std::string& locale) {
    std::string root = environment("XLOCALEDIR");
    if (root.empty())
        root = "/usr/share/X11/locale";
    const fs::path folder(root);
    for (const auto& name : {look_up(folder / "locale.alias", locale, false), std::optional<std::string>(locale)}) {
        if (!name)
            continue;
        if (auto file = look_up(folder / "compose.dir", *name, true)) {
            fs::path path = folder / *file;
            if (readable(path))
                return path;
        }
    }
    return std::nullopt;
}

// The locale Qt's compose context asks for.
std::string compose_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (auto value = environment(name); !value.empty())
            return value;
    return "C";
}

} // namespace

void pin_compose_file() {
    if (!environment("XCOMPOSEFILE").empty())
        return;
    std::vector<fs::path> own;
    const std::string config = environment("XDG_CONFIG_HOME");
    const std::string home = environment("HOME");
    if (!config.empty())
        own.push_back(fs::path(config) / "XCompose");
    else if (!home.empty())
        own.push_back(fs::path(home) / ".config" / "XCompose");
    if (!home.empty())
        own.push_back(fs::path(home) / ".XCompose");
    for (const auto& path : own) {
        if (readable(path)) {
            ::setenv("XCOMPOSEFILE", path.c_str(), 1);
            return;
        }
    }
    // Without one of the user's own the locale's is taken; when none is found libxkbcommon looks as it would.
    if (auto path = locale_compose_file(compose_locale()))
        ::setenv("XCOMPOSEFILE", path->c_str(), 1);
}

} // namespace gui
