// Paths typed after ":e" and ":tabe". The studio's own working folder means nothing to the user, so a relative
// name starts from the project folder, as a shell opened in the project reads it.

#include <editor/app/editor_app.hpp>

#include <filesystem>

namespace editor::app {

std::optional<std::string> EditorApp::typed_path(std::string_view typed) {
    namespace fs = std::filesystem;
    const fs::path given{std::string(typed)};
    if (given.is_absolute())
        return given.lexically_normal().string();
    fs::path base;
    if (typed_path_base && !typed_path_base->empty())
        base = *typed_path_base;
    else if (!tabs.empty() && !active_is_host_tab() && active_document().path)
        base = fs::path(*active_document().path).parent_path();
    if (base.empty() || !base.is_absolute()) {
        set_status(Status::attention("A relative path needs an open project or a saved file to start from."));
        return std::nullopt;
    }
    return (base / given).lexically_normal().string();
}

} // namespace editor::app
