#include <studio/app/heap_policy.hpp>
#include <studio/app/startup.hpp>
#include <studio/manifest/hosted.hpp>

#include <editor/fs_agent/server.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    using namespace studio::app::startup;
    std::vector<std::string_view> arguments(argv, argv + argc);
    const Mode mode = choose_mode(arguments);
    // A verified cached manifest decides the pins of the whole run, before any mode looks at them.
    if (mode != Mode::Helper)
        studio::manifest::hosted::activate_cached();
    switch (mode) {
    case Mode::Helper: {
        // The editor's read helper is this same executable; it must start nothing of the studio.
        const int status = editor::fs_agent::server::serve();
        std::fflush(stderr);
        // Its worker threads may still be running an operation: end without running destructors.
        std::_Exit(status);
    }
    case Mode::Discover:
        return discover(std::cout, std::cerr);
    case Mode::EmbeddedManifest:
        return embedded_manifest(std::cout);
    case Mode::Studio:
        studio::app::retain_freed_heap();
        break;
    }
    std::optional<std::string> project;
    if (argc > 1)
        project = argv[1];
    return run_studio(std::move(project));
}
