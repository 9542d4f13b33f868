/*
 * Turns the updater's current answer into the text of an update notice and opens the offered
 * release's notes on request. The result of opening them comes back as a second message,
 * NotesOpened, which sets a notice only when there was a failure. Saving the settings stores both
 * update choices and asks the updater again.
 */
#include <studio/app/dialogs/report_updates.hpp>
#include <studio/product.hpp>

#include <core/overloaded.hpp>

#include <fmt/format.h>

namespace studio::app::updates {

Task update(StudioApp& app, UpdateMessage message) {
    return std::visit(
        core::Overloaded{
            [&](OpenNotes&) -> Task {
                auto offered = app.updates.check();
                auto* newer = std::get_if<update::check::Newer>(&offered);
                if (!newer)
                    return Task::none();
                // The address is copied into the closure because newer points into the local
                // offered, which is gone once this function returns.
                return gui::blocking([url = newer->release.notes] { return report::open_url(url); },
                                     [](std::optional<std::string> failure) {
                                         return app::Message(msg::Update{NotesOpened{std::move(failure)}});
                                     });
            },
            [&](NotesOpened& m) -> Task {
                if (m.failure)
                    app.set_notice(notice_failure(fmt::format("could not open the release notes: {}", *m.failure)));
                return Task::none();
            },
        },
        message);
}

std::optional<std::string> notice(const StudioApp& app) {
    auto offered = app.updates.check();
    const auto* newer = std::get_if<update::check::Newer>(&offered);
    if (!newer)
        return std::nullopt;
    return fmt::format("{} {} is available — release notes", product_name, newer->release.version);
}

void settings_saved(StudioApp& app, bool check_for_updates, bool offer_betas) {
    // Both choices are stored before ask() runs.
    app.updates.enabled = check_for_updates;
    app.updates.offer_betas = offer_betas;
    app.updates.ask();
}

} // namespace studio::app::updates
