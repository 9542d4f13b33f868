#pragma once

// The row keys of paths. A key is the path's text; a second path that gives the same text (their bytes
// differ only where they are not UTF-8) gets that text, a NUL and a counter. A key stays with its path
// until a rename moves it, so a renamed file keeps its row.

#include <filesystem>
#include <functional>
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
    // Searched with a string_view as well as a string.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    std::unordered_map<std::string, std::string> by_path_; // normal form to key
    // Key to the path's bytes: a listing records a key for each of its entries, and a path object made
    // for each (its components parsed and stored apiece) would cost more than the rest of the listing.
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> by_key_;
};

} // namespace editor::workspace
