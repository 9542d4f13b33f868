#include <editor/workspace/path_keys.hpp>

#include <core/path_components.hpp>
#include <core/utf8.hpp>

namespace editor::workspace {

std::string normal_form(const std::filesystem::path& path) {
    std::string out;
    for (const std::string& part : core::path_components(path)) {
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += part;
    }
    return out;
}

const std::string& PathKeys::key(const std::filesystem::path& path) {
    std::string normal = normal_form(path);
    if (auto known = by_path_.find(normal); known != by_path_.end())
        return known->second;
    const std::string text = core::utf8::to_lossy(path.native());
    std::string key = text;
    for (std::uint64_t counter = 1; by_key_.contains(key); ++counter)
        key = text + '\0' + std::to_string(counter);
    by_key_.emplace(key, path);
    return by_path_.emplace(std::move(normal), std::move(key)).first->second;
}

std::optional<std::string> PathKeys::find(const std::filesystem::path& path) const {
    if (auto known = by_path_.find(normal_form(path)); known != by_path_.end())
        return known->second;
    return std::nullopt;
}

std::optional<std::filesystem::path> PathKeys::path_of(std::string_view key) const {
    if (auto known = by_key_.find(key); known != by_key_.end())
        return known->second;
    return std::nullopt;
}

void PathKeys::relocate(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto old = by_path_.find(normal_form(from));
    if (old == by_path_.end())
        return;
    std::string key = std::move(old->second);
    by_path_.erase(old);
    std::string target = normal_form(to);
    if (auto previous = by_path_.find(target); previous != by_path_.end()) {
        by_key_.erase(previous->second);
        by_path_.erase(previous);
    }
    by_key_.insert_or_assign(key, to);
    by_path_.emplace(std::move(target), std::move(key));
}

} // namespace editor::workspace
