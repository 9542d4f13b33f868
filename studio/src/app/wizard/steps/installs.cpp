// Installing a pinned tool in a job, with its progress shared with the interface thread, and what its end says.

#include "steps.hpp"

#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_flow {
namespace fs = std::filesystem;
namespace {

// The outcome of an ended install, which its job recorded in the shared set-up when it installed.
Note install_outcome(const InstallSlot& slot, const std::optional<manifest::Installed<fs::path>>& result,
                     const std::optional<std::string>& unrecorded) {
    const auto& pin = slot.pin;
    // Two layers: an empty optional means the job ended without an answer, while an expected
    // holding an error means the install itself reported why it failed.
    if (!result)
        return {fmt::format("the download of {} {} stopped without answering", pin.label, pin.version),
                build::Tone::Failure};
    if (!*result)
        return {result->error().sentence(pin), build::Tone::Failure};
    // Kept without its full stop so that the clause about the set-up can follow: "X 1.2 installed,
    // but …" or "X 1.2 installed."
    std::string message = fmt::format("{} {} installed", pin.name, pin.version);
    // A tool that was installed but not recorded in the set-up counts as a failure, which makes
    // installed() stop before it looks again.
    if (unrecorded)
        return {fmt::format("{}, but {}", message, *unrecorded), build::Tone::Failure};
    return {message + ".", build::Tone::Good};
}

} // namespace

Task start_install(StudioApp& app, const std::string& adapter, const std::string& field) {
    auto& state = app.setup_wizard;
    // One install per wizard: while a slot is held, further requests are dropped without a notice.
    if (!state.wizard || state.wizard->install)
        return Task::none();
    // The pins as the wizard's last look found them.
    const manifest::Pin* pin = manifest::find_pin(state.wizard->pins, adapter, field);
    if (pin == nullptr) {
        app.set_notice(notice_failure(fmt::format("{}.{} is not a tool this build pins", adapter, field)));
        return Task::none();
    }
    if (!pin->downloadable()) {
        app.set_notice(notice_attention(
            fmt::format("{} {} has no download address in this build — install it by hand", pin->name, pin->version)));
        return Task::none();
    }
    InstallSlot slot;
    slot.ticket = state.ticket();
    // The pin found above points into the wizard's own list, so the slot and the job each take a
    // copy; the wizard can be replaced while the job runs.
    slot.pin = *pin;
    Ticket ticket = slot.ticket;
    // Taken before the slot is moved into the wizard; the job and the slot then refer to the same
    // progress.
    auto shared = slot.shared;
    state.wizard->install = std::move(slot);
    state.wizard->install_note.reset();
    app.idle = 0;
    // What was installed is recorded in the shared set-up by the same job.
    return job(
        [install = state.services.install, pin = *pin, shared, file = app.setup_file] {
            message::InstallDone done{install(pin,
                                              [shared](manifest::Progress p) {
                                                  // Progress reports write under the mutex because the
                                                  // interface thread shares this value.
                                                  std::lock_guard lock(shared->mutex);
                                                  shared->last = p;
                                              }),
                                      std::nullopt};
            // Only a successful install is recorded. A failure to record leaves the result intact
            // and travels separately in `unrecorded`.
            if (done.result)
                if (auto recorded = shared_setup::record_managed(file, {{pin.adapter_id, pin.field_key, *done.result}});
                    !recorded)
                    done.unrecorded = recorded.error();
            return done;
        },
        [ticket](std::optional<message::InstallDone> done) {
            if (!done)
                return message::Installed{ticket, std::nullopt, std::nullopt};
            return message::Installed{ticket, std::move(done->result), std::move(done->unrecorded)};
        });
}

// The slot for this answer may have left the wizard in replace_wizard(), so the ticket is tried
// against the studio's own slot first and the wizard's second; an answer matching neither is
// dropped.
Task installed(StudioApp& app, message::Installed& m) {
    auto& state = app.setup_wizard;
    if (state.outside_install && state.outside_install->ticket == m.ticket) {
        setup_reads::changed(app);
        // The note is built before the reset because it reads the slot's pin.
        auto note = install_outcome(*state.outside_install, m.result, m.unrecorded);
        state.outside_install.reset();
        app.set_notice({note.text, note.tone});
        return Task::none();
    }
    if (!state.wizard || !state.wizard->install || state.wizard->install->ticket != m.ticket)
        return Task::none();
    auto& w = *state.wizard;
    w.install_note = install_outcome(*w.install, m.result, m.unrecorded);
    w.install.reset();
    // After a failure the plan stays as it was; reprobe() would clear it.
    if (w.install_note->tone != build::Tone::Good)
        return Task::none();
    setup_reads::changed(app);
    return reprobe(state, w);
}

void allow_blocked(StudioApp& app, const std::string& adapter, const std::string& field) {
    auto& w = app.setup_wizard.wizard;
    if (!w || !w->plan)
        return;
    // Nothing happens unless the row for this adapter and field was found blocked; the first such
    // row ends the search.
    for (const auto& row : w->plan->rows)
        if (row.need.adapter == adapter && row.need.field == field)
            if (const auto* blocked = std::get_if<discovery::finding::Blocked>(&row.finding)) {
                // Nothing on this system marks downloads so that they cannot run; there is nothing to lift.
                w->allow_note = AllowNote{fmt::format("Could not allow {}'s tools: nothing blocks them on this system",
                                                      discovery::quarantine::name(blocked->item)),
                                          adapter, field, false};
                return;
            }
}

} // namespace studio::app::wizard_flow
