#pragma once

// The row keys of paths. A key is the path's text; a second path that gives the same text (their bytes
// differ only where they are not UTF-8) gets that text, a NUL and a counter. A key stays with its path
// until a rename moves it, so a renamed file keeps its row.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace editor::workspace {

// One text per path as paths compare, component by component: "/w/a", "/w//a/" and "/w/./a" give the same.
std::string normal_form(const std::filesystem::path& path);

class PathKeys {
  public:
    // The path's key, made and recorded on first use.
    const std::string& key(const std::filesystem::path& path);
    std::optional<std::string> find(const std::filesystem::path& path) const;
    std::optional<std::filesystem::path> path_of(std::string_view key) const;
    // The key of `from` names `to` from now on; a key `to` had before is forgotten.
    void relocate(const std::filesystem::path& from, const std::filesystem::path& to);

  private:
    std::unordered_map<std::string, std::string> by_path_; // normal form to key
    std::map<std::string, std::filesystem::path, std::less<>> by_key_;
};

} // namespace editor::workspace
