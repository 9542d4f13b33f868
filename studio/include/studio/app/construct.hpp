#pragma once

// Building the studio's state before the first frame. Nothing met here stops the start: a problem becomes a
// line on standard error, the first notice, or an absent part.

#include <studio/app/studio_app.hpp>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>

namespace studio::app {

// When the first terminal's shell starts: while the state is made, or once the window's first frame is out (a
// shell's start-up, a few milliseconds of a processor, otherwise competes with the window's on a small machine).
enum class FirstShell { WhileMade, AfterFirstFrame };

struct StartOptions {
    StudioPaths paths;
    // The first argument after the program path, when there is one.
    std::optional<std::string> project_argument;
    std::shared_ptr<::run::credentials::Keychain> keychain;
    // How long opening a project may take before the studio starts without it.
    std::chrono::milliseconds project_open_limit{std::chrono::seconds(5)};
    FirstShell first_shell = FirstShell::WhileMade;
    // Tests stand in for a folder that never answers.
    std::function<std::expected<project::Project, project::ManifestError>(const std::filesystem::path&)> opener =
        [](const std::filesystem::path& path) { return project::Project::open(path); };
};

// The standard places: settings under the home folder, the shared set-up, this executable as the helper.
StudioPaths standard_paths();

std::unique_ptr<StudioApp> construct(StartOptions options, std::ostream& errors);

} // namespace studio::app
