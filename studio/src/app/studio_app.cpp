#include <studio/app/chords.hpp>
#include <studio/app/studio_app.hpp>
#include <studio/build/chords.hpp>

#include <run/network/deploy.hpp>

#include <core/fatal.hpp>

#include <fmt/format.h>

namespace studio::app {

StudioApp::StudioApp(editor::app::EditorApp editor_app, StudioPaths studio_paths,
                     std::shared_ptr<::run::credentials::Keychain> shared_keychain)
    : editor(std::move(editor_app)), paths(std::move(studio_paths)), setup_file(paths.setup),
      keychain(std::move(shared_keychain)), run(::run::deploy),
      io(std::make_unique<editor::io::EditorIo>(paths.helper_executable)) {
    chords::build_key_maps();
}

const project::Target& StudioApp::active_target() const {
    if (!project || !session)
        core::fatal("active target validated against the manifest");
    return session->active_target(*project);
}

std::expected<build::BuildContext, Notice> StudioApp::build_context() const {
    if (!has_project())
        return std::unexpected(notice_attention(fmt::format("open a project first ({})", build::studio_chord("⇧⌘O"))));
    auto setup = setup_file.read();
    if (!setup)
        return std::unexpected(notice_failure(setup.error().message()));
    return build::BuildContext(project->root, active_target(), keychain, std::move(*setup));
}

} // namespace studio::app
