/*
 * Finds the config files that belong to an emulator. floppy_configs gathers up to two folders, one
 * below the user's documents folder and one holding the config named in the setup, then lists
 * their regular files with the emulator's extension, sorted by name. The documents folder comes
 * from the desktop's user-dirs.dirs file, with "Documents" under home as the fallback. A folder
 * that can't be opened adds no configs but stays in the returned folder list.
 */
#include <file_manager/emulators/configs.hpp>

#include <core/read_file.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace file_manager::emulators {

namespace {

// Components with "." and empty ones (a trailing slash) left out, so "a/./b/" and "a/b" are one folder.
std::vector<std::string> folder_components(const std::filesystem::path& folder) {
    std::vector<std::string> parts;
    for (const auto& part : folder)
        if (!part.empty() && part != ".")
            parts.push_back(part.string());
    return parts;
}

// Compares the spelling only: ".." and symlinks aren't resolved, so two routes to one folder can
// count as different.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return folder_components(a) == folder_components(b);
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The first line with the key decides. If its value is unusable the search ends empty, even if a
// later line would do.
std::optional<std::filesystem::path> xdg_documents(const std::filesystem::path& home) {
    std::filesystem::path config_home = home / ".config";
    // A relative or empty XDG_CONFIG_HOME is ignored and ~/.config is used.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/')
        config_home = value;
    auto text = core::read_regular_file(config_home / "user-dirs.dirs", 64 * 1024);
    if (!text)
        return std::nullopt;
    // The key includes the opening quote, so the next quote found after it closes the value.
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a newline; rest then becomes empty and the loop ends after this
        // line.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.starts_with(key))
            continue;
        line.remove_prefix(key.size());
        const auto quote = line.find('"');
        if (quote == std::string_view::npos)
            return std::nullopt;
        std::string_view value = line.substr(0, quote);
        // "$HOME/Papers" loses its first six characters and becomes home / "Papers". No other
        // variable is expanded.
        if (value.starts_with("$HOME/"))
            return home / std::string(value.substr(6));
        if (value.starts_with("/"))
            return std::filesystem::path(std::string(value));
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// A documents entry of "$HOME/" means home itself. It is passed over in favour of "Documents", so
// configs aren't looked for directly under home.
std::filesystem::path own_config_folder(const std::filesystem::path& home) {
    if (auto documents = xdg_documents(home); documents && !same_folder(*documents, home))
        return *documents;
    return home / "Documents";
}

std::optional<std::filesystem::path> home_folder() {
    const char* value = std::getenv("HOME");
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::filesystem::path(value);
}

FloppyConfigs floppy_configs(const run::setup::Setup& setup, const std::optional<std::filesystem::path>& home,
                             Emulator emulator) {
    FloppyConfigs found;
    if (home && !config_subfolder(emulator).empty())
        found.folders.push_back(own_config_folder(*home) / std::string(config_subfolder(emulator)));
    if (auto config = setup.tool(id(emulator), "config")) {
        const std::filesystem::path parent = std::filesystem::path(*config).parent_path();
        // Without this test, a config that already lies in the documents subfolder would make that
        // folder, and each file in it, appear twice.
        const bool listed = std::ranges::any_of(found.folders, [&](const auto& f) { return same_folder(f, parent); });
        if (!parent.empty() && !listed)
            found.folders.push_back(parent);
    }
    const std::string wanted = std::string(config_extension(emulator));
    for (const auto& folder : found.folders) {
        std::error_code error;
        // The error_code form keeps a missing or unreadable folder from throwing.
        std::filesystem::directory_iterator it(folder, error);
        if (error)
            continue;
        for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
            if (error)
                break;
            const auto& path = it->path();
            std::error_code status_error;
            if (!std::filesystem::is_regular_file(path, status_error))
                continue;
            const std::string extension = path.extension().string();
            if (extension.size() > 1 && ascii_lower(extension.substr(1)) == wanted)
                found.configs.push_back(path);
        }
    }
    // The sort ignores ASCII case. Being stable, it keeps files with equal names in folder order,
    // so the documents folder's copy comes before the one beside the configured file.
    std::ranges::stable_sort(found.configs, [](const auto& a, const auto& b) {
        return ascii_lower(a.filename().string()) < ascii_lower(b.filename().string());
    });
    return found;
}

std::filesystem::path picked_path(std::string_view, const std::filesystem::path& picked) {
    return picked;
}

} // namespace file_manager::emulators
