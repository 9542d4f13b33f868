// The studio's modes but the read helper, loaded by the executable (main.cpp) when no helper is asked for.

#include <studio/app/heap_policy.hpp>
#include <studio/app/startup.hpp>
#include <studio/manifest/hosted.hpp>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(TAMLORE_PACKED_RELATIVE_RELOCATIONS)
// The module's relative relocations are packed (DT_RELR), a tenth of the pages the loader reads at start; glibc
// applies packed relocations only in an object that names its GLIBC_ABI_DT_RELR version, which lld 14 does not
// add itself, so the module names it here.
__asm__(".symver tamlore_dt_relr_version, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern "C" char tamlore_dt_relr_version;
#endif

extern "C" __attribute__((visibility("default"))) int tamlore_corvana_run(int argc, char** argv) {
    using namespace studio::app::startup;
#if defined(TAMLORE_PACKED_RELATIVE_RELOCATIONS)
    __asm__ volatile("" : : "r"(&tamlore_dt_relr_version));
#endif
    std::vector<std::string_view> arguments(argv, argv + argc);
    const Mode mode = choose_mode(arguments);
    // A verified cached manifest decides the pins of the whole run, before any mode looks at them.
    studio::manifest::hosted::activate_cached();
    switch (mode) {
    case Mode::Helper:
        // The executable serves the helper before it loads this module.
        return EXIT_FAILURE;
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
