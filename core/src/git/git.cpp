#include <core/git/git.hpp>

namespace core::git {
namespace {

// The parent as a walk up the path's components sees it: none for "" and for the root; "" for a
// single relative component (the working folder).
std::optional<std::filesystem::path> parent_of(std::filesystem::path p) {
    std::string text = p.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    p = text;
    if (text.empty() || p == p.root_path()) {
        return std::nullopt;
    }
    return p.parent_path();
}

} // namespace

std::optional<std::filesystem::path> find_repo_root(const std::filesystem::path& path) {
    std::error_code ec;
    std::optional<std::filesystem::path> current = path;
    if (!std::filesystem::is_directory(path, ec)) {
        current = parent_of(path);
    }
    while (current) {
        std::filesystem::path marker = current->empty() ? std::filesystem::path(".git") : *current / ".git";
        if (std::filesystem::exists(marker, ec)) {
            return current;
        }
        current = parent_of(*current);
    }
    return std::nullopt;
}

process::Command command(const std::filesystem::path& folder) {
    process::Command c;
    c.program = "git";
    c.args = {"-C", folder.native()};
    c.env["LC_ALL"] = std::string("C");
    c.env["LANGUAGE"] = std::nullopt;
    return c;
}

} // namespace core::git
