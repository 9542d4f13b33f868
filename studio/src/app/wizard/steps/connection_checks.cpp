// The wizard's checks, each a job: reaching the machine, its deploy drawer, hearing a MEGA65 on the network, and
// the proof build of a sample.

#include "steps.hpp"

#include <run/credentials/credentials.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_flow {
using message::After;
using ::run::setup::Kind;
namespace {

// The default machine of a kind, in the set-up as last read; its password is read by the check itself, off
// this thread.
wizard::WizardResult<std::optional<::run::setup::Machine>> default_machine(const StudioApp& app, Kind kind) {
    if (!app.setup.last)
        return std::unexpected(wizard::WizardError::setup(app.setup.last.error()));
    return app.setup.last->default_machine(kind);
}

std::optional<std::string> password_of(const std::shared_ptr<::run::credentials::Keychain>& keychain,
                                       const std::optional<::run::setup::Machine>& machine, std::string& failure) {
    if (!machine || !keychain)
        return std::nullopt;
    auto password = ::run::credentials::password(*keychain, *machine);
    if (!password) {
        failure = fmt::format("{} password: {}", machine->name, password.error().message());
        return std::nullopt;
    }
    return *password;
}

} // namespace

// The host is saved first when it was changed; the check starts once it is.
Task start_reach(StudioApp& app) {
    auto& state = app.setup_wizard;
    if (!state.wizard || state.wizard->reaching || state.wizard->saving || host_kind(*state.wizard).empty())
        return Task::none();
    if (auto saving = host_save(app, After::Reach))
        return std::move(*saving);
    auto& w = *state.wizard;
    std::string kind = w.machine == "c64" ? "c64-ultimate" : "apollo";
    auto found = default_machine(app, kind == "apollo" ? Kind::Apollo : Kind::C64u);
    if (!found) {
        app.set_notice(notice_failure(found.error().message()));
        return Task::none();
    }
    Ticket ticket = state.ticket();
    w.reaching = ticket;
    w.reach.reset();
    std::optional<std::string> host = *found ? (*found)->address : std::nullopt;
    return job(
        [kind, host, machine = *found, keychain = app.keychain] {
            std::string failure;
            auto password = password_of(keychain, machine, failure);
            if (!failure.empty())
                return wizard::Reach(wizard::reach::Untested{failure});
            return wizard::device_reach::check(kind, host, password);
        },
        [ticket](std::optional<wizard::Reach> reach) {
            return message::Reached{ticket, std::move(reach)};
        });
}

// The host and the drawer are saved first when they were changed; the check starts once they are.
Task start_drawer_check(StudioApp& app) {
    auto& state = app.setup_wizard;
    if (!state.wizard || state.wizard->drawer_checking || state.wizard->saving || host_kind(*state.wizard).empty())
        return Task::none();
    if (auto saving = host_save(app, After::DrawerCheck))
        return std::move(*saving);
    if (auto saving = drawer_save(app, After::DrawerCheck))
        return std::move(*saving);
    auto& w = *state.wizard;
    auto machine = default_machine(app, Kind::Apollo);
    if (!machine) {
        app.set_notice(notice_failure(machine.error().message()));
        return Task::none();
    }
    Ticket ticket = state.ticket();
    w.drawer_checking = ticket;
    w.drawer_check.reset();
    std::optional<std::string> host = *machine ? (*machine)->address : std::nullopt;
    std::string drawer = *machine && (*machine)->drawer ? *(*machine)->drawer : std::string(personal_sources);
    return job([host, drawer] { return wizard::device_reach::check_drawer(host, drawer); },
               [ticket](std::optional<wizard::DrawerCheck> check) {
                   return message::DrawerChecked{ticket, std::move(check)};
               });
}

Task start_listen(StudioApp& app) {
    auto& state = app.setup_wizard;
    if (!state.wizard || state.wizard->listening)
        return Task::none();
    Ticket ticket = state.ticket();
    state.wizard->listening = ticket;
    state.wizard->listen.reset();
    return job([] { return wizard::mega65_connection::listen(); },
               [ticket](std::optional<wizard::mega65_connection::Heard> heard) {
                   return message::Heard{ticket, std::move(heard)};
               });
}

Task start_proof(StudioApp& app) {
    auto& state = app.setup_wizard;
    if (!state.wizard || state.wizard->proving)
        return Task::none();
    auto& w = *state.wizard;
    auto candidate = w.candidate();
    if (!candidate) {
        app.set_notice(notice_attention("no build tool is configured for this machine yet — nothing to prove"));
        return Task::none();
    }
    Ticket ticket = state.ticket();
    w.proof.reset();
    w.proving = Proving{*candidate, ticket};
    std::shared_ptr<const ::run::credentials::Keychain> keychain = app.keychain;
    // The proof builds with the set-up as the file holds it now, read by the job.
    return job(
        [candidate = *candidate, file = w.setup, keychain, limits = state.services.proof_limits] {
            auto setup = file.read();
            if (!setup)
                return wizard::Proof{candidate.target.name, std::string(candidate.sample->id),
                                     wizard::proof::Failed{setup.error().message()}};
            return wizard::prove(candidate, *setup, keychain, limits);
        },
        [ticket](std::optional<wizard::Proof> proof) {
            return message::Proved{ticket, std::move(proof)};
        });
}

} // namespace studio::app::wizard_flow
