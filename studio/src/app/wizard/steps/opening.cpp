// Opening the wizard on a machine, walking the chosen machines, and looking again at what is installed.

#include "steps.hpp"

#include <core/try.hpp>

namespace studio::app::wizard_flow {
namespace {

std::vector<Pair> installed_pairs(const std::vector<manifest::Pin>& pins) {
    std::vector<Pair> out;
    // A pair is added per pin, in pin order, so two installed pins sharing an adapter and field
    // would list the same pair twice.
    for (const auto& pin : pins)
        if (manifest::installed_among(pins, pin.adapter_id, pin.field_key))
            out.emplace_back(pin.adapter_id, pin.field_key);
    return out;
}

// The shared set-up's tools are read by the job itself: a file that cannot be read fails the discovery.
Task start_discovery(State& state, Wizard& w) {
    Ticket ticket = state.ticket();
    // A later discovery overwrites this ticket; each answer carries its own, so a stale one can be
    // told apart.
    w.discovery = ticket;
    using Found = wizard::WizardResult<std::vector<discovery::Discovered>>;
    // The job gets copies: opening() moves the wizard it was started from, so a reference to that
    // local would dangle.
    return job(
        [discover = state.services.discover, file = w.setup] {
            auto configured = configured_tools(file);
            if (!configured)
                return Found(std::unexpected(configured.error()));
            return Found(discover(*configured));
        },
        [ticket](std::optional<Found> found) {
            // Three ends: an error gives a sentence and no findings, a value gives findings and no
            // sentence, and a job that never answered gives neither.
            if (found && !*found)
                return message::Discovered{ticket, std::nullopt, sentence_of(std::move(found->error()))};
            std::optional<std::vector<discovery::Discovered>> findings;
            if (found)
                findings = std::move(**found);
            return message::Discovered{ticket, std::move(findings), std::nullopt};
        });
}

// Which pinned tools are installed and whether a compiler is there are looked up by a job: both stat files.
Task look_around(State& state, Wizard& w) {
    Ticket ticket = state.ticket();
    w.looking = ticket;
    return job(
        [pins = state.services.pins, no_compiler = state.services.no_compiler, machine = w.machine] {
            message::LookedAround found;
            found.pins = pins();
            // Works on the list just stored, so the pins and the installed pairs in one answer
            // agree.
            found.installed = installed_pairs(found.pins);
            found.no_compiler = no_compiler(machine);
            return found;
        },
        [ticket](std::optional<message::LookedAround> found) {
            return message::Looked{ticket, std::move(found)};
        });
}

} // namespace

// The wizard's tools come from the set-up as the studio last read it.
wizard::WizardResult<std::pair<Wizard, Task>> opening(State& state, const std::string& machine,
                                                      const ::run::setup::SetupFile& setup,
                                                      const std::expected<::run::setup::Setup, std::string>& read) {
    // A set-up that could not be read refuses the wizard before any ticket is taken or job
    // started.
    if (!read)
        return std::unexpected(wizard::WizardError::setup(read.error()));
    Wizard w;
    // Identifies this wizard: applied() compares it to tell whether the wizard that asked for a
    // write is still the open one.
    w.opened = state.ticket();
    w.machine = machine;
    w.tools = machine_tools(*read);
    w.address = w.tool_setting("mega65-etherload", "address").value_or("");
    if (machine == "c64")
        w.host = w.tool_setting("c64-ultimate", "host").value_or("");
    else if (machine == "amiga")
        w.host = w.tool_setting("apollo", "host").value_or("");
    w.drawer = w.tool_setting("apollo", "drawer").value_or("");
    // Must be set before start_discovery(), which copies it into its job.
    w.setup = setup;
    Task discovery = start_discovery(state, w);
    Task looking = look_around(state, w);
    Ticket refresh = state.ticket();
    w.refresh = refresh;
    Task refreshing = job([fetch = state.services.refresh] { return fetch(); },
                          [refresh](std::optional<std::optional<std::string>> headline) {
                              // A job without an answer and a fetch without a headline both become
                              // an empty headline.
                              return message::Refreshed{refresh, headline ? *headline : std::nullopt};
                          });
    w.manual_address = !w.address.empty();
    return std::pair{std::move(w), Task::batch({std::move(discovery), std::move(looking), std::move(refreshing)})};
}

wizard::WizardResult<std::pair<std::optional<Wizard>, Task>> walking(State& state, std::vector<std::string> ids,
                                                                     const StudioApp& app) {
    if (ids.empty())
        return std::pair{std::optional<Wizard>(), Task::none()};
    auto opened = TAMLORE_TRY(opening(state, ids.front(), app.setup_file, app.setup.last));
    // The first machine is opened and the rest wait in order: {c64, amiga, mega65} opens c64 and
    // queues {amiga, mega65}.
    opened.first.queue.assign(ids.begin() + 1, ids.end());
    return std::pair{std::optional<Wizard>(std::move(opened.first)), std::move(opened.second)};
}

Task reprobe(State& state, Wizard& w) {
    Task discovery = start_discovery(state, w);
    Task looking = look_around(state, w);
    // What is cleared from here on belongs to the previous look. The tickets of the two jobs just
    // started stay, and so do the queue and the typed values.
    w.discovery_failed = false;
    w.plan.reset();
    w.applied.reset();
    w.proof.reset();
    w.proving.reset();
    return Task::batch({std::move(discovery), std::move(looking)});
}

// A running install survives the wizard being replaced: the new wizard takes it, or the studio keeps it.
void replace_wizard(StudioApp& app, std::optional<Wizard> next) {
    auto& state = app.setup_wizard;
    std::optional<InstallSlot> running;
    // The wizard's own slot goes first; the studio's is taken only when the wizard has none. That
    // one is emptied by the exchange, since a plain move would leave the optional engaged and
    // installed() would still test it.
    if (state.wizard && state.wizard->install)
        running = std::move(state.wizard->install);
    else if (state.outside_install)
        running = std::exchange(state.outside_install, std::nullopt);
    state.wizard = std::move(next);
    if (!running)
        return;
    // The slot keeps its ticket in either place, which is how installed() finds it when the job
    // ends.
    if (state.wizard && !state.wizard->install)
        state.wizard->install = std::move(running);
    else
        state.outside_install = std::move(running);
}

Task reprobe_wizard(StudioApp& app) {
    auto& state = app.setup_wizard;
    if (!state.wizard)
        return Task::none();
    return reprobe(state, *state.wizard);
}

} // namespace studio::app::wizard_flow
