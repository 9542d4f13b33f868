#include <editor/fs_agent/server.hpp>
#include <studio/product.hpp>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    // The editor's read helper is this same executable; it must start nothing of the studio.
    if (editor::fs_agent::is_helper_invocation(argc, argv)) {
        const int status = editor::fs_agent::server::serve();
        std::fflush(stderr);
        // Its worker threads may still be running an operation: end without running destructors.
        std::_Exit(status);
    }
    std::printf("%.*s\n", static_cast<int>(studio::window_title.size()), studio::window_title.data());
    return 0;
}
