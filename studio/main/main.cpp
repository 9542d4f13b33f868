// The one executable: the editor's read helper, or else the studio. The helper starts for every file and folder
// the editor reads, so this file holds only what it needs; the studio's window, its print modes and everything
// they use are in the module beside it (studio_module.cpp), loaded only when no helper is asked for.

#include <editor/fs_agent/server.hpp>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The module's file name, beside this executable.
constexpr const char* studio_module_name = "tamlore-corvana-studio.so";
// The entry function the module exports (studio_module.cpp).
constexpr const char* studio_module_entry = "tamlore_corvana_run";

// The module beside the running executable, found from the executable's own path alone, never from the current
// folder or the environment.
std::string studio_module_path() {
    const std::string executable = editor::fs_agent::own_executable();
    const auto slash = executable.rfind('/');
    if (slash == std::string::npos)
        return {};
    return executable.substr(0, slash + 1) + studio_module_name;
}

int run_studio_module(int argc, char** argv) {
    const std::string path = studio_module_path();
    if (path.empty()) {
        std::fprintf(stderr, "The studio could not find its own executable, so it cannot load the rest of itself.\n");
        return EXIT_FAILURE;
    }
    // Bound lazily, as the loader binds a program's libraries at exec: RTLD_NOW would bind every call of every
    // library the module brings that does not ask for it itself (X11, xcb, fontconfig and the module's own
    // calls), a millisecond before the window can start. The module is linked with every symbol defined.
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "The studio could not load %s (%s).\n", path.c_str(),
                     why != nullptr ? why : "no reason given");
        return EXIT_FAILURE;
    }
    using Entry = int (*)(int, char**);
    auto* entry = reinterpret_cast<Entry>(::dlsym(module, studio_module_entry));
    if (entry == nullptr) {
        std::fprintf(stderr, "The studio could not load %s (it has no %s).\n", path.c_str(), studio_module_entry);
        return EXIT_FAILURE;
    }
    return entry(argc, argv);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitised build: the address checker does not follow the thread-local blocks the loader allocates for the
// module and the libraries it brings (this compiler's leak check misreads their bounds in its list of them and
// crashes scanning them at exit). The threads' own thread-local storage is still scanned.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv) {
    if (editor::fs_agent::is_helper_invocation(argc, argv)) {
        // The editor's read helper: nothing of the studio is loaded or started.
        const int status = editor::fs_agent::server::serve();
        std::fflush(stderr);
        // Its worker threads may still be running an operation: end without running destructors.
        std::_Exit(status);
    }
    return run_studio_module(argc, argv);
}
