#include <studio/app/key_map.hpp>
#include <studio/app/studio_app.hpp>
#include <studio/build/notice_chords.hpp>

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
    // Before the first frame, so on no update's time.
    if (auto read = setup_file.read())
        setup_reads::started(*this, std::move(*read));
    else
        setup_reads::started(*this, std::unexpected(read.error().message()));
}

const project::Target& StudioApp::active_target() const {
    if (!project || !session)
        core::fatal("active target validated against the manifest");
    return session->active_target(*project);
}

std::expected<build::BuildContext, Notice> StudioApp::build_context() const {
    if (!has_project())
        return std::unexpected(notice_attention(fmt::format("open a project first ({})", build::studio_chord("⇧⌘O"))));
    // The copy read last answers on the window's thread; the jobs that build, run or send read the file afresh.
    build::BuildContext context(project->root, active_target(), keychain,
                                setup.last ? *setup.last : ::run::setup::Setup());
    context.follow_setup_file(setup_file, setup.last ? std::nullopt : std::optional(setup.last.error()));
    return context;
}

} // namespace studio::app
