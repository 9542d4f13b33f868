/*
 * Keeps the last known setup in step with its file. changed marks it stale, follow turns that mark
 * into one background read, and answered stores the result unless a later read has answered
 * already.
 */
#include <studio/app/settings/persistence/setup_reads.hpp>

#include <studio/app/studio_app.hpp>

namespace studio::app::setup_reads {

void started(StudioApp& app, std::expected<::run::setup::Setup, std::string> read) {
    app.setup.last = std::move(read);
}

void changed(StudioApp& app) {
    app.setup.stale = true;
}

std::uint64_t ask(StudioApp& app) {
    return ++app.setup.asked;
}

Task follow(StudioApp& app) {
    if (!app.setup.stale)
        return Task::none();
    // Cleared before the read starts, so a change made during it sets the mark again and the next
    // follow reads once more.
    app.setup.stale = false;
    return gui::blocking(
        [number = ask(app), file = app.setup_file] {
            msg::SetupRead read{number, std::unexpected(std::string())};
            if (auto setup = file.read())
                read.setup = std::move(*setup);
            else
                read.setup = std::unexpected(setup.error().message());
            return read;
        },
        [](msg::SetupRead read) { return Message(std::move(read)); });
}

void answered(StudioApp& app, std::uint64_t number, std::expected<::run::setup::Setup, std::string> read) {
    // A read asked earlier that answers after a later one saw an older file.
    if (number <= app.setup.answered)
        return;
    app.setup.answered = number;
    app.setup.last = std::move(read);
}

} // namespace studio::app::setup_reads
