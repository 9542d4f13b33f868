#pragma once

// A temporary home for a benchmark's studio: a settings file with the update check off (so no thread goes to
// the network) and the C64 ACME starter project in it. Removed with everything in it when dropped.

#include <core/temp_folder.hpp>
#include <studio/app/construct.hpp>
#include <studio/project/project.hpp>

#include <run/credentials/memory_keychain.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace studio::bench {

struct StarterHome {
    std::filesystem::path root;
    std::filesystem::path project;

    explicit StarterHome(std::string_view tag) {
        const auto made = core::temp::new_folder("tamlore-" + std::string(tag) + "-bench-");
        if (!made)
            std::abort();
        root = *made;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::ofstream(root / "settings.json") << "{\"check_for_updates\": false}\n";
        auto row = std::ranges::find(project::templates, "c64-acme", &project::ProjectTemplate::id);
        if (row == project::templates.end())
            std::abort();
        auto made = project::Project::create_in(root / "bench", "bench", *row, false);
        if (!made)
            std::abort();
        project = made->root;
    }
    ~StarterHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    StarterHome(const StarterHome&) = delete;
    StarterHome& operator=(const StarterHome&) = delete;

    // Start-up over this home's files and project, with the real program beside the benchmark as the read
    // helper and a keychain in memory.
    app::StartOptions start_options() const {
        app::StartOptions options;
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        options.paths = {root / "settings.json", root / "setup.json", (self.parent_path() / "tamlore-corvana").string(),
                         root / "editor.json"};
        options.project_argument = project.string();
        options.keychain = std::make_shared<::run::credentials::MemoryKeychain>();
        return options;
    }
};

} // namespace studio::bench
