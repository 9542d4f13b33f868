#include "compose_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The file's bytes, read with the system's calls: the first use of a file stream sets up the stream library's
// locale, a sizeable share of this lookup's time.
std::optional<std::string> read_whole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[16384];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    return text;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The first two blank-separated fields of a line, as a stream would read them.
std::pair<std::string_view, std::string_view> first_two_fields(std::string_view line) {
    std::string_view fields[2];
    std::size_t at = 0;
    for (auto& field : fields) {
        while (at < line.size() && blank(line[at]))
            ++at;
        const std::size_t begin = at;
        while (at < line.size() && !blank(line[at]))
            ++at;
        field = line.substr(begin, at - begin);
    }
    return {fields[0], fields[1]};
}

// The second column of the first line of an X locale table ("left: right", or "left right") whose first
// column is `key`; with `reversed`, the first column of the first line whose second column is `key`.
// The table is read whole and split in place: read line by line through a string stream, the locale alias
// table alone took a millisecond on the window's thread before the window could start.
std::optional<std::string> look_up(const fs::path& table, const std::string& key, bool reversed) {
    const std::optional<std::string> whole = read_whole(table);
    if (!whole)
        return std::nullopt;
    const std::string& text = *whole;
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty() || line[0] == '#')
            continue;
        auto [left, right] = first_two_fields(line);
        if (!left.empty() && left.back() == ':')
            left.remove_suffix(1);
        if (left.empty() || right.empty())
            continue;
        if (!reversed && left == key)
            return std::string(right);
        if (reversed && right == key)
            return std::string(left);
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
