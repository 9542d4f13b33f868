#include "program_maker.hpp"

#include <QThread>

#include <clocale>
#include <cstdlib>
#include <string>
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

} // namespace

ProgramMaker::ProgramMaker(std::function<Runtime::Program()> make) {
    settle_process_state();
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
