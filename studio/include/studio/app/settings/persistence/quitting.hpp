#pragma once

// The last step of quitting, once nothing holds it back: the emulator and a running build end, and the program
// exits once a job has written the settings and preferences not yet written. A Save of the Settings dialog or a
// Machine page write still on the pool is waited for first, and so are an Explorer folder's attach or detach, a
// new, renamed, moved or deleted Explorer entry and a new entry file written into the project file, so the files
// hold what was asked; the window keeps drawing meanwhile.

#include <studio/app/message.hpp>

#include <gui/task.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace studio::app {

struct StudioApp;
using Task = gui::Task<Message>;

namespace quitting {

struct State {
    // Quitting was asked and waits for the set-up's or the project file's writes to answer.
    bool waiting = false;
    // Writes of the project file by Use Active File as Entry still on the pool.
    std::uint32_t project_file_writes = 0;
    // A change asked while a write was on the pool: written after it, so each write starts from what the last
    // one left on disk. The latest change wins; `previous` is the manifest before the first change it holds.
    struct QueuedProjectWrite {
        project::ProjectManifest previous;
        std::string saved;
    };
    std::optional<QueuedProjectWrite> queued_project_write;
};

Task finish(StudioApp& app);
// A write quitting may wait for answered: quitting goes on when it waited and nothing else is left.
Task write_answered(StudioApp& app);

} // namespace quitting
} // namespace studio::app
