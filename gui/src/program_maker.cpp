#include "program_maker.hpp"

#include <QLibraryInfo>
#include <QThread>

#include <dlfcn.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace gui {
namespace {

// What the application object changes in the process while it starts, done first on this thread so that the
// maker never reads it mid-change.
void settle_process_state() {
    // Qt counts the first thread that asks for its thread data as the main one: this one, not the maker.
    (void)QThread::currentThread();
    // The application object sets the user's locale; set here first, Qt's own call writes the same values.
    std::setlocale(LC_ALL, "");
    // The platform plugin takes the desktop's start-up token out of the environment, moving every later entry
    // down one place: a reader walking the environment then could miss a variable. Put last, nothing follows it.
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const char* value = std::getenv(name);
        if (value == nullptr)
            continue;
        const std::string kept(value);
        ::unsetenv(name);
        ::setenv(name, kept.c_str(), 1);
    }
}

bool unset(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
}

// Loads the X11 platform plugin, the cursor library it loads for the first cursor and the input method it starts
// with, as the application object would a moment later, when Qt will take them from the usual place. Loading
// a library maps and protects memory, and while another thread of the process runs, each such change stops that
// thread's processor as well, a costly exit on a virtual machine: loaded before the maker's thread starts, the
// application object was made 4 ms sooner here, for 3 ms spent loading them. Wherever Qt could choose another
// platform or look elsewhere for plugins, it loads what it chooses itself.
void load_platform_plugins_first() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool x11 = platform == nullptr || std::string_view(platform) == "xcb";
    if (!x11 || unset("DISPLAY") || !unset("WAYLAND_DISPLAY") || !unset("QT_PLUGIN_PATH") ||
        !unset("QT_QPA_PLATFORM_PLUGIN_PATH"))
        return;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session != nullptr && std::string_view(session) == "wayland")
        return;
    const std::string plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
    // Kept for the rest of the process, as Qt keeps them: it finds them loaded.
    ::dlopen((plugins + "/platforms/libqxcb.so").c_str(), RTLD_LAZY | RTLD_LOCAL);
    ::dlopen("libXcursor.so.1", RTLD_LAZY | RTLD_LOCAL);
    const char* input_method = std::getenv("QT_IM_MODULE");
    if (input_method == nullptr || *input_method == '\0' || std::string_view(input_method) == "compose")
        ::dlopen((plugins + "/platforminputcontexts/libcomposeplatforminputcontextplugin.so").c_str(),
                 RTLD_LAZY | RTLD_LOCAL);
}

} // namespace

ProgramMaker::ProgramMaker(std::function<Runtime::Program()> make) {
    settle_process_state();
    load_platform_plugins_first();
    thread_ = std::jthread([this, make = std::move(make)] {
        try {
            program_.emplace(make());
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
}

Runtime::Program ProgramMaker::take() {
    if (thread_.joinable())
        thread_.join();
    if (failure_)
        std::rethrow_exception(failure_);
    return std::move(*program_);
}

} // namespace gui
