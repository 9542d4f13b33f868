#pragma once

// The shared set-up as the studio last read it. What answers on the window's thread (go to definition, the
// New Project dialog) reads this copy, never the file: the file lives in the user's configuration folder,
// which may be slow or hung. Build, Run, Put Assets and the machine actions read the file afresh on a job of
// their own and hand their read back here. It is read at start, and again by a job whenever the studio may
// have changed it (a Save in Settings, the Machine page, the wizard) or another program may have (opening a
// project); a read's answer replaces the copy unless a later read's answer came first.

#include <studio/app/message.hpp>

#include <run/setup/setup.hpp>

#include <gui/task.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace studio::app {

struct StudioApp;
using Task = gui::Task<Message>;

namespace setup_reads {

struct State {
    // The set-up, or the sentence that says why it could not be read.
    std::expected<::run::setup::Setup, std::string> last = ::run::setup::Setup();
    // The number of the last read asked for, and of the read whose answer `last` holds.
    std::uint64_t asked = 0;
    std::uint64_t answered = 0;
    // A change was made: the end of the update asks for a read.
    bool stale = false;
};

// The set-up read before the first frame.
void started(StudioApp& app, std::expected<::run::setup::Setup, std::string> read);
// The studio changed the file, or may have: the end of this update starts a read.
void changed(StudioApp& app);
// The read of a changed set-up, at the end of an update.
Task follow(StudioApp& app);
// The number a job that reads the set-up for its own work reports its read with.
std::uint64_t ask(StudioApp& app);
void answered(StudioApp& app, std::uint64_t number, std::expected<::run::setup::Setup, std::string> read);

} // namespace setup_reads
} // namespace studio::app
