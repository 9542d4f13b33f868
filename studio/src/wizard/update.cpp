/*
 * Runs the machine set-up wizard and its chooser: `update` takes one message, changes the state
 * and returns the tasks to start. File reads, network checks, downloads and builds run as jobs off
 * the interface thread, and their answers come back as further messages. Most jobs carry a ticket
 * that the state also holds; a handler compares the two, so an answer whose ticket was reset or
 * replaced no longer changes the wizard. Jobs work on captured copies and shared pointers, not on
 * the app itself. Field and path saves read the set-up file back, so the studio's copy follows the
 * file.
 */
#include <studio/app/projects/project_ops.hpp>
#include <studio/wizard/flow.hpp>

#include <studio/project/project.hpp>
#include <studio/shared_setup/shared_setup.hpp>

#include <run/credentials/credentials.hpp>

#include <transfer/apollo/apollo.hpp>
#include <transfer/machine_address.hpp>

#include <core/overloaded.hpp>
#include <core/debug_text.hpp>
#include <core/utf8.hpp>

#include <core/try.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_flow {
namespace fs = std::filesystem;
using ::run::setup::Kind;
namespace {

using message::After;
using message::FieldSave;
using message::SetupWrite;

// Serves both as the example in the drawer messages and as the drawer to check when the set-up
// names none.
const std::string_view personal_sources = wizard::default_drawer;

std::string trimmed(std::string_view text) {
    return std::string(core::utf8::trim(text));
}

// A job off the interface thread whose one answer (or its failure to answer) comes back as a message.
template <class Job, class Answer> Task job(Job work, Answer answer) {
    // A finished job hands `answer` a filled optional, a failed one hands it nullopt and its error
    // text is dropped. Each handler therefore supplies its own sentence for a job that stopped.
    // When the job itself returns an optional, the two layers nest.
    return gui::blocking(
        std::move(work), [answer](auto result) { return wrap(answer(std::optional(std::move(result)))); },
        [answer](std::string) { return wrap(answer(std::nullopt)); });
}

// Keeps the order of the pins, as pairs of adapter and field.
std::vector<Pair> installed_pairs(const std::vector<manifest::Pin>& pins) {
    std::vector<Pair> out;
    for (const auto& pin : pins)
        if (manifest::installed_among(pins, pin.adapter_id, pin.field_key))
            out.emplace_back(pin.adapter_id, pin.field_key);
    return out;
}

// The shared set-up's tools are read by the job itself: a file that cannot be read fails the discovery.
Task start_discovery(State& state, Wizard& w) {
    Ticket ticket = state.ticket();
    // Storing the new ticket makes any earlier discovery stale: its answer no longer matches and
    // `Discovered` ignores it.
    w.discovery = ticket;
    using Found = std::expected<std::vector<discovery::Discovered>, std::string>;
    return job(
        [discover = state.services.discover, file = w.setup] {
            auto configured = configured_tools(file);
            if (!configured)
                return Found(std::unexpected(configured.error()));
            return Found(discover(*configured));
        },
        [ticket](std::optional<Found> found) {
            // Three endings are kept apart here. Unreadable tools give no findings but a text, a
            // job that died gives neither, and a discovery that ran gives findings, possibly an
            // empty list.
            if (found && !*found)
                return message::Discovered{ticket, std::nullopt, std::move(found->error())};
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
    // The service functions and the machine name are copied into the job, because the wizard may
    // be replaced while it runs.
    return job(
        [pins = state.services.pins, no_compiler = state.services.no_compiler, machine = w.machine] {
            message::LookedAround found;
            found.pins = pins();
            found.installed = installed_pairs(found.pins);
            found.no_compiler = no_compiler(machine);
            return found;
        },
        [ticket](std::optional<message::LookedAround> found) {
            return message::Looked{ticket, std::move(found)};
        });
}

// The wizard's tools come from the set-up as the studio last read it.
std::expected<std::pair<Wizard, Task>, std::string>
opening(State& state, const std::string& machine, const ::run::setup::SetupFile& setup,
        const std::expected<::run::setup::Setup, std::string>& read) {
    // Builds a wizard without putting it into the state. Callers do that through `replace_wizard`
    // once this has succeeded, so a set-up that could not be read leaves the open wizard in place.
    if (!read)
        return std::unexpected(read.error());
    Wizard w;
    w.opened = state.ticket();
    w.machine = machine;
    w.tools = machine_tools(*read);
    w.address = w.tool_setting("mega65-etherload", "address").value_or("");
    // Only these two machines have a host to fill in, matching `host_kind`; for others the field
    // is not filled here.
    if (machine == "c64")
        w.host = w.tool_setting("c64-ultimate", "host").value_or("");
    else if (machine == "amiga")
        w.host = w.tool_setting("apollo", "host").value_or("");
    w.drawer = w.tool_setting("apollo", "drawer").value_or("");
    w.setup = setup;
    // These starters write their tickets into `w`, so they have to run before it is moved into the
    // result. Otherwise the returned wizard would not recognise the answers.
    Task discovery = start_discovery(state, w);
    Task looking = look_around(state, w);
    Ticket refresh = state.ticket();
    w.refresh = refresh;
    Task refreshing = job([fetch = state.services.refresh] { return fetch(); },
                          [refresh](std::optional<std::optional<std::string>> headline) {
                              // The outer optional says whether the job answered, the inner one
                              // whether there is a headline. Either one being empty ends as no
                              // note.
                              return message::Refreshed{refresh, headline ? *headline : std::nullopt};
                          });
    // Manual entry starts switched on when the set-up already holds an address, so the stored
    // value shows.
    w.manual_address = !w.address.empty();
    return std::pair{std::move(w), Task::batch({std::move(discovery), std::move(looking), std::move(refreshing)})};
}

std::expected<std::pair<std::optional<Wizard>, Task>, std::string> walking(State& state, std::vector<std::string> ids,
                                                                           const StudioApp& app) {
    // An empty list is a success without a wizard. Passed to `replace_wizard`, it closes the
    // wizard, which is how finishing the last machine ends the walk.
    if (ids.empty())
        return std::pair{std::optional<Wizard>(), Task::none()};
    auto opened = TAMLORE_TRY(opening(state, ids.front(), app.setup_file, app.setup.last));
    // The first id is open now and the rest wait: {"c64", "amiga", "mega65"} opens "c64" with the
    // queue {"amiga", "mega65"}.
    opened.first.queue.assign(ids.begin() + 1, ids.end());
    return std::pair{std::optional<Wizard>(std::move(opened.first)), std::move(opened.second)};
}

Task reprobe(State& state, Wizard& w) {
    Task discovery = start_discovery(state, w);
    Task looking = look_around(state, w);
    w.discovery_failed = false;
    // The plan, the count of written paths and the proof all rest on the old findings. Clearing
    // `proving` as well makes `Proved` ignore a proof build that is still running.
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
    // The install is moved out before the wizard is overwritten; otherwise its slot would go with
    // the old wizard, and the answer would find no matching ticket.
    if (state.wizard && state.wizard->install)
        running = std::move(state.wizard->install);
    else if (state.outside_install)
        running = std::exchange(state.outside_install, std::nullopt);
    state.wizard = std::move(next);
    if (!running)
        return;
    // With no next wizard the slot goes to `outside_install`, where `poll` still follows its
    // progress and `installed` reports its end as a notice.
    if (state.wizard && !state.wizard->install)
        state.wizard->install = std::move(running);
    else
        state.outside_install = std::move(running);
}

// The suggested tool paths are written by a job; `Applied` tells how it went.
Task apply_wizard(StudioApp& app, bool announce = true) {
    auto& state = app.setup_wizard;
    auto& w = state.wizard;
    // Without a plan there is nothing to write yet, so callers may ask for an apply at any time.
    if (!w || !w->plan)
        return Task::none();
    // The suggestions are copied out of the plan, so the write goes on when the caller replaces
    // the wizard right after this call.
    auto suggestions = w->plan->suggestions();
    Ticket ticket = state.ticket();
    w->applying = ticket;
    return job(
        [file = w->setup, suggestions = std::move(suggestions)] {
            auto written =
                file.update([&](::run::setup::Setup& setup) -> std::expected<std::size_t, ::run::setup::SetupError> {
                    std::size_t count = 0;
                    // Only suggestions the set-up actually adopted are counted: with three
                    // suggestions and two adopted, the count is 2.
                    for (const auto& s : suggestions)
                        if (setup.adopt_tool(s.adapter, s.field, s.path).outcome ==
                            ::run::setup::ToolAdoption::Outcome::Adopted)
                            ++count;
                    return count;
                });
            // The tools are read back whether or not the write succeeded, and the two outcomes
            // travel separately: `count` for the write, `tools` for the read.
            message::AppliedWrite done{0, machine_tools(file)};
            if (written)
                done.count = *written;
            else
                done.count = std::unexpected(written.error().message());
            return done;
        },
        [ticket, opened = w->opened, machine = w->machine, announce](std::optional<message::AppliedWrite> done) {
            // The wizard's opening ticket and its machine go along, because another wizard may be
            // open when the answer comes.
            return message::Applied{ticket, opened, machine, std::move(done), announce};
        });
}

Task applied(StudioApp& app, message::Applied& m) {
    auto& state = app.setup_wizard;
    auto& w = state.wizard;
    // Two tests of age: `same` says the wizard that asked is still open, `latest` also says it has
    // not asked for another apply since.
    const bool same = w && w->opened == m.wizard;
    // Of several applies of one wizard, the last one asked says how many it wrote.
    const bool latest = same && w->applying == m.ticket;
    if (latest)
        w->applying.reset();
    // Called whatever the outcome, since a job that stopped without answering may already have
    // written to the file.
    setup_reads::changed(app);
    if (!m.done) {
        app.set_notice(notice_failure(fmt::format("{}: writing the tool paths stopped without answering", m.machine)));
        if (latest)
            w->applied = 0;
        return Task::none();
    }
    auto& done = *m.done;
    // A failure is shown even when `announce` is false; only the success message is held back, so
    // it does not compete with the notice about an opened sample.
    if (!done.count) {
        app.set_notice(notice_failure(done.count.error()));
    } else if (*done.count > 0 && m.announce) {
        app.set_notice(
            notice_good(fmt::format("{}: wrote {} tool path(s) to this machine's settings", m.machine, *done.count)));
    }
    // A failed write is recorded as 0, so `applied` is filled either way once the latest apply has
    // ended.
    if (latest)
        w->applied = done.count.value_or(0);
    if (!done.tools) {
        app.set_notice(notice_failure(done.tools.error()));
        return Task::none();
    }
    // The wizard that asked only takes the new tools. It does not look again, as the paths written
    // came from its own plan.
    if (same) {
        w->tools = std::move(*done.tools);
        return Task::none();
    }
    // The next machine's wizard opened before the paths were written: it looks again with them.
    if (w && done.count.value_or(0) > 0) {
        w->tools = std::move(*done.tools);
        return reprobe(state, *w);
    }
    return Task::none();
}

// A job writes into the shared set-up with `write`, then reads back the machine's tools and the set-up.
template <class Write> SetupWrite write_setup(const ::run::setup::SetupFile& file, std::uint64_t number, Write write) {
    // The write runs while this object is being built, so the read below sees its result. The two
    // empty errors are placeholders, and each branch below replaces both.
    SetupWrite done{write(file), std::unexpected(std::string()), number, std::unexpected(std::string())};
    if (auto read = file.read()) {
        // The tools are derived before the set-up is moved out of `read`; the other order would
        // read a moved-from value.
        done.tools = machine_tools(*read);
        done.setup = std::move(*read);
    } else {
        done.tools = std::unexpected(read.error().message());
        done.setup = std::unexpected(read.error().message());
    }
    return done;
}

// Takes a write's answer: the set-up read after it becomes the studio's; false (with the notice) when the
// write or that read failed.
bool take_write(StudioApp& app, Wizard* w, std::optional<SetupWrite>& done, std::string_view what) {
    setup_reads::changed(app);
    if (!done) {
        app.set_notice(notice_failure(fmt::format("saving the {} stopped without answering", what)));
        return false;
    }
    // The set-up is handed over before the failures are looked at, because a failed write may
    // still be followed by a good read. The number was drawn when the job was created and tells
    // `setup_reads` which read this answers.
    setup_reads::answered(app, done->read_number, std::move(done->setup));
    if (done->failure) {
        app.set_notice(notice_failure(std::move(*done->failure)));
        return false;
    }
    if (!done->tools) {
        app.set_notice(notice_failure(done->tools.error()));
        return false;
    }
    // The caller passes null when the answer does not belong to the open wizard. The studio's
    // set-up is still updated and only the wizard's tools are left alone.
    if (w != nullptr)
        w->tools = std::move(*done->tools);
    return true;
}

// One connection value is written by a job; `FieldSaved` goes on.
Task save_field(StudioApp& app, FieldSave save) {
    // A wizard must be open: it is dereferenced without a test here, and the same holds for the
    // callers `host_save`, `drawer_save` and `save_wizard_address`.
    auto& state = app.setup_wizard;
    auto& w = *state.wizard;
    Ticket ticket = state.ticket();
    w.saving = ticket;
    // The read number is drawn here, on the calling thread, and copied into the job. `save` is
    // copied into both the job and the answer, so `FieldSaved` knows which field was written and
    // what comes next.
    return job(
        [file = w.setup, number = setup_reads::ask(app), save] {
            return write_setup(file, number, [&](const ::run::setup::SetupFile& f) -> std::optional<std::string> {
                if (auto saved = save_machine_field(f, save.kind, save.key, save.typed); !saved)
                    return saved.error();
                return std::nullopt;
            });
        },
        [ticket, save](std::optional<SetupWrite> done) {
            return message::FieldSaved{ticket, save, std::move(done)};
        });
}

// An empty string means the machine has no host to save or test, and callers check for it first.
std::string host_kind(const Wizard& w) {
    return w.machine == "c64" ? "c64-ultimate" : w.machine == "amiga" ? "apollo" : "";
}

// The typed host, when it differs from the set-up's: the save that writes it, going on with `after`.
std::optional<Task> host_save(StudioApp& app, After after) {
    // The result has three meanings. Nullopt: nothing to save, go on now. An empty task: refused,
    // with a notice already shown. A real task: wait, as `field_saved` goes on with `after`.
    auto& w = *app.setup_wizard.wizard;
    const std::string kind = host_kind(w);
    if (kind.empty())
        return std::nullopt;
    std::string typed = trimmed(w.host);
    // Compared after trimming: with "ultimate" stored, a typed "ultimate " only tidies the field
    // and needs no write. An emptied field differs from a stored host and is saved, which clears
    // it.
    if (setting_in(w.tools, kind, "host").value_or("") == typed) {
        w.host = typed;
        return std::nullopt;
    }
    // An address the clients could not use is never saved: Run, Connections and the checks all read it.
    if (auto address = transfer::parse_machine_address(typed); !typed.empty() && !address) {
        app.set_notice(notice_failure(address.error()));
        // An empty task rather than nullopt, so that a caller about to test stops here instead of
        // testing the host stored earlier.
        return Task::none();
    }
    return save_field(app, {kind, "host", typed, after});
}

// The typed drawer, when it differs from the set-up's: its save; a drawer without its volume is refused (the
// notice says so, and the task is none).
std::optional<Task> drawer_save(StudioApp& app, After after) {
    auto& w = *app.setup_wizard.wizard;
    std::string typed = trimmed(w.drawer);
    // This comes before the comparison, so a drawer without a volume is refused even when the
    // set-up already holds it. An empty drawer passes and stands for Studio's default.
    if (!typed.empty() && !transfer::apollo::volume_of(typed)) {
        app.set_notice(notice_failure(fmt::format("A deploy drawer starts with its volume, like {} — got {}",
                                                  personal_sources, core::debug_quoted(typed))));
        return Task::none();
    }
    if (setting_in(w.tools, "apollo", "drawer").value_or("") == typed) {
        w.drawer = typed;
        return std::nullopt;
    }
    return save_field(app, {"apollo", "drawer", typed, after});
}

Task save_wizard_address(StudioApp& app) {
    auto& w = *app.setup_wizard.wizard;
    // Written without comparing it with the set-up, and an empty address is written too; nothing
    // follows the save.
    return save_field(app, {"mega65-etherload", "address", trimmed(w.address), After::Nothing});
}

// Declared early because the calls form a loop: a check may first save a field, and `field_saved`
// then starts the check again.
Task start_reach(StudioApp& app);
Task start_drawer_check(StudioApp& app);

Task field_saved(StudioApp& app, message::FieldSaved& m) {
    auto& w = app.setup_wizard.wizard;
    // When a later save or a picked path has taken over `saving`, this answer is stale and must
    // not touch the fields.
    const bool same = w && w->saving == m.ticket;
    if (same)
        w->saving.reset();
    // `take_write` stands first in the condition so that it also runs for a stale answer: the file
    // did change, and the studio's set-up has to follow. Only then is a stale answer dropped.
    if (!take_write(app, same ? &*w : nullptr, m.done, m.save.key) || !same)
        return Task::none();
    const auto& typed = m.save.typed;
    if (m.save.key == "host") {
        w->host = typed;
        // The results shown were for the previous host. Clearing the tickets too makes the answers
        // of checks still under way be ignored, so an old host's result cannot appear beside the
        // new one.
        w->reach.reset();
        w->reaching.reset();
        w->drawer_check.reset();
        w->drawer_checking.reset();
        const std::string label = m.save.kind == "apollo" ? "Apollo" : "C64 Ultimate";
        app.set_notice(notice_good(typed.empty() ? fmt::format("{}: host cleared", label)
                                                 : fmt::format("{}: Studio will deploy to {}", label, typed)));
    } else if (m.save.key == "drawer") {
        w->drawer = typed;
        // Only the drawer check depends on the drawer; the connection result stays.
        w->drawer_check.reset();
        w->drawer_checking.reset();
        app.set_notice(notice_good(typed.empty()
                                       ? fmt::format("Apollo: deploys go to {} (Studio's default)", personal_sources)
                                       : fmt::format("Apollo: deploys go to {}", typed)));
    } else {
        w->address = typed;
        app.set_notice(notice_good(typed.empty()
                                       ? std::string("MEGA65: back to finding the machine on the network automatically")
                                       : fmt::format("MEGA65: Studio will deploy to {}", typed)));
    }
    // By now `saving` is clear and the wizard's tools hold the new value, so the restarted check
    // passes its guard and finds that field unchanged. With both host and drawer edited, a drawer
    // check goes round twice: it saves the host, starts again, saves the drawer, starts again and
    // then checks.
    switch (m.save.after) {
    case After::Reach:
        return start_reach(app);
    case After::DrawerCheck:
        return start_drawer_check(app);
    case After::Nothing:
        break;
    }
    return Task::none();
}

// The default machine of a kind, in the set-up as last read; its password is read by the check itself, off
// this thread.
std::expected<std::optional<::run::setup::Machine>, std::string> default_machine(const StudioApp& app, Kind kind) {
    // An error means the set-up could not be read. An empty optional inside a success means it was
    // read and has no default machine of this kind.
    if (!app.setup.last)
        return std::unexpected(app.setup.last.error());
    return app.setup.last->default_machine(kind);
}

std::optional<std::string> password_of(const std::shared_ptr<::run::credentials::Keychain>& keychain,
                                       const std::optional<::run::setup::Machine>& machine, std::string& failure) {
    // Nullopt alone does not tell why there is no password. Callers have to look at `failure`:
    // empty means none was found or there was nothing to ask, filled means the lookup went wrong.
    if (!machine || !keychain)
        return std::nullopt;
    auto password = ::run::credentials::password(*keychain, *machine);
    if (!password) {
        failure = fmt::format("{} password: {}", machine->name, password.error().message());
        return std::nullopt;
    }
    return *password;
}

// The host is saved first when it was changed; the check starts once it is.
Task start_reach(StudioApp& app) {
    auto& state = app.setup_wizard;
    // One connection test at a time, and none while a save runs, because the test reads its
    // machine from the set-up that the save is about to change.
    if (!state.wizard || state.wizard->reaching || state.wizard->saving || host_kind(*state.wizard).empty())
        return Task::none();
    if (auto saving = host_save(app, After::Reach))
        return std::move(*saving);
    auto& w = *state.wizard;
    std::string kind = w.machine == "c64" ? "c64-ultimate" : "apollo";
    auto found = default_machine(app, kind == "apollo" ? Kind::Apollo : Kind::C64u);
    if (!found) {
        app.set_notice(notice_failure(found.error()));
        return Task::none();
    }
    Ticket ticket = state.ticket();
    // The old result is cleared as the ticket is stored, so it does not stand as the answer while
    // the new test runs.
    w.reaching = ticket;
    w.reach.reset();
    std::optional<std::string> host = *found ? (*found)->address : std::nullopt;
    return job(
        [kind, host, machine = *found, keychain = app.keychain] {
            std::string failure;
            auto password = password_of(keychain, machine, failure);
            // A password that could not be read ends the check as Untested with the reason,
            // instead of trying the machine without it.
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
    // The host was dealt with above, so at most one save is started per pass. Each save comes back
    // through `field_saved`, which calls this function again until nothing is left to write.
    if (auto saving = drawer_save(app, After::DrawerCheck))
        return std::move(*saving);
    auto& w = *state.wizard;
    auto machine = default_machine(app, Kind::Apollo);
    if (!machine) {
        app.set_notice(notice_failure(machine.error()));
        return Task::none();
    }
    Ticket ticket = state.ticket();
    w.drawer_checking = ticket;
    w.drawer_check.reset();
    std::optional<std::string> host = *machine ? (*machine)->address : std::nullopt;
    // Without a default machine, or with one that names no drawer, the default drawer is checked.
    std::string drawer = *machine && (*machine)->drawer ? *(*machine)->drawer : std::string(personal_sources);
    return job([host, drawer] { return wizard::device_reach::check_drawer(host, drawer); },
               [ticket](std::optional<wizard::DrawerCheck> check) {
                   return message::DrawerChecked{ticket, std::move(check)};
               });
}

Task start_listen(StudioApp& app) {
    auto& state = app.setup_wizard;
    // A second request while one is listening is ignored, so the running job's ticket stays valid.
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
    // The candidate is what the proof will build; without a configured build tool there is none,
    // and the request ends in a notice.
    auto candidate = w.candidate();
    if (!candidate) {
        app.set_notice(notice_attention("no build tool is configured for this machine yet — nothing to prove"));
        return Task::none();
    }
    Ticket ticket = state.ticket();
    w.proof.reset();
    // The candidate is kept beside the ticket so that `Proved` can still name the target and
    // sample when the job dies without an answer.
    w.proving = Proving{*candidate, ticket};
    std::shared_ptr<const ::run::credentials::Keychain> keychain = app.keychain;
    // The proof builds with the set-up as the file holds it now, read by the job.
    return job(
        [candidate = *candidate, file = w.setup, keychain, limits = state.services.proof_limits] {
            auto setup = file.read();
            // An unreadable set-up counts as a failed proof and not as a job failure, so its
            // message reaches the wizard.
            if (!setup)
                return wizard::Proof{candidate.target.name, std::string(candidate.sample->id),
                                     wizard::proof::Failed{setup.error().message()}};
            return wizard::prove(candidate, *setup, keychain, limits);
        },
        [ticket](std::optional<wizard::Proof> proof) {
            return message::Proved{ticket, std::move(proof)};
        });
}

Task start_install(StudioApp& app, const std::string& adapter, const std::string& field) {
    auto& state = app.setup_wizard;
    // One install at a time. An install begun under an earlier wizard counts too, since
    // `replace_wizard` hands it on to the next one.
    if (!state.wizard || state.wizard->install)
        return Task::none();
    // The pins as the wizard's last look found them.
    const manifest::Pin* pin = manifest::find_pin(state.wizard->pins, adapter, field);
    // The pins are filled by the answer to `look_around`, so a request made before the first look
    // has answered ends here as well.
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
    slot.pin = *pin;
    // The ticket and the shared part are copied before the slot is moved into the wizard. Through
    // the shared part the job can report progress wherever `replace_wizard` later puts the slot.
    Ticket ticket = slot.ticket;
    auto shared = slot.shared;
    state.wizard->install = std::move(slot);
    state.wizard->install_note.reset();
    app.idle = 0;
    // What was installed is recorded in the shared set-up by the same job.
    return job(
        [install = state.services.install, pin = *pin, shared, file = app.setup_file] {
            message::InstallDone done{install(pin,
                                              [shared](manifest::Progress p) {
                                                  // The callback belongs to the job's thread while
                                                  // `poll` reads the same value on the interface's
                                                  // side, so both take this mutex.
                                                  std::lock_guard lock(shared->mutex);
                                                  shared->last = p;
                                              }),
                                      std::nullopt};
            // Only a finished install is recorded. A failure to record does not turn the result
            // into an error; it travels in `unrecorded`, because the tool is on disk all the same.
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

// The outcome of an ended install, which its job recorded in the shared set-up when it installed.
Note install_outcome(const InstallSlot& slot, const std::optional<manifest::Installed<fs::path>>& result,
                     const std::optional<std::string>& unrecorded) {
    // The cases run from worst to best: no answer, a failed install, an install that could not be
    // recorded, success. The third keeps the Failure tone although the tool is there, and
    // `installed` looks at that tone to decide whether to search again.
    const auto& pin = slot.pin;
    if (!result)
        return {fmt::format("the download of {} {} stopped without answering", pin.label, pin.version),
                build::Tone::Failure};
    if (!*result)
        return {result->error().sentence(pin), build::Tone::Failure};
    std::string message = fmt::format("{} {} installed", pin.name, pin.version);
    if (unrecorded)
        return {fmt::format("{}, but {}", message, *unrecorded), build::Tone::Failure};
    return {message + ".", build::Tone::Good};
}

Task installed(StudioApp& app, message::Installed& m) {
    auto& state = app.setup_wizard;
    // No wizard holds this install any more, so its outcome becomes a notice instead of a note in
    // the wizard.
    if (state.outside_install && state.outside_install->ticket == m.ticket) {
        setup_reads::changed(app);
        auto note = install_outcome(*state.outside_install, m.result, m.unrecorded);
        state.outside_install.reset();
        app.set_notice({note.text, note.tone});
        return Task::none();
    }
    if (!state.wizard || !state.wizard->install || state.wizard->install->ticket != m.ticket)
        return Task::none();
    auto& w = *state.wizard;
    // The note is worded before the slot is cleared, because it takes the tool's name and version
    // from the slot's pin.
    w.install_note = install_outcome(*w.install, m.result, m.unrecorded);
    w.install.reset();
    // Searching again makes sense only when the tool was both installed and recorded; otherwise
    // the present findings stay and the note explains.
    if (w.install_note->tone != build::Tone::Good)
        return Task::none();
    setup_reads::changed(app);
    return reprobe(state, w);
}

Task reprobe_wizard(StudioApp& app) {
    auto& state = app.setup_wizard;
    if (!state.wizard)
        return Task::none();
    return reprobe(state, *state.wizard);
}

// Answers with a note alone and changes nothing on disk. Rows that match but are not blocked are
// passed over; without a blocked match no note is written.
void allow_blocked(StudioApp& app, const std::string& adapter, const std::string& field) {
    auto& w = app.setup_wizard.wizard;
    if (!w || !w->plan)
        return;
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

std::optional<std::string> projects_setting(const StudioApp& app) {
    if (!app.projects_dir)
        return std::nullopt;
    return app.projects_dir->string();
}

// Gives the path noted for this sample by the wizard, or nullopt when it has copied none.
std::optional<fs::path> remembered(const Wizard& w, std::string_view sample) {
    for (const auto& [id, path] : w.copies)
        if (id == sample)
            return path;
    return std::nullopt;
}

// Copies the sample into the projects folder in a job; `SampleCopied` says how it went.
Task copy_sample(StudioApp& app, const std::string& id) {
    auto& w = app.setup_wizard.wizard;
    if (!w)
        return Task::none();
    const auto* sample = samples::sample(id);
    if (sample == nullptr) {
        w->copy_note = Note{fmt::format("Could not copy {}: no sample called {} ships with this build", id, id),
                            build::Tone::Failure};
        return Task::none();
    }
    // The earlier copy's path goes along, so `copy_once` can take it into account. The answer has
    // no ticket, so `sample_copied` shows it in whichever wizard is open when it arrives.
    return gui::blocking(
        [sample, id, projects = samples::projects_dir(projects_setting(app)), previous = remembered(*w, id)] {
            return message::SampleCopied{id, samples::copy_once(*sample, projects, previous)};
        },
        [](message::SampleCopied copied) { return wrap(std::move(copied)); });
}

void sample_copied(StudioApp& app, message::SampleCopied& m) {
    auto& w = app.setup_wizard.wizard;
    if (!w)
        return;
    const std::string& id = m.sample;
    // Only a fresh copy is remembered by the wizard. Finding an existing copy also counts as good,
    // but leaves the remembered paths as they are.
    std::visit(core::Overloaded{
                   [&](samples::copy::Copied& c) {
                       w->copy_note = Note{fmt::format("Copied to {}", c.path.string()), build::Tone::Good};
                       w->remember_copy(id, c.path);
                   },
                   [&](samples::copy::Already& a) {
                       w->copy_note =
                           Note{fmt::format("Already in your projects folder: {}", a.path.string()), build::Tone::Good};
                   },
                   [&](samples::copy::Failed& f) {
                       w->copy_note = Note{fmt::format("Could not copy {}: {}", id, f.sentence), build::Tone::Failure};
                   }},
               m.outcome);
}

// The sample's folder once it is copied when needed; with an emulator chosen, the project's target that runs
// on it becomes the default, and its project file is saved.
std::expected<fs::path, std::string> ready_sample(const samples::Sample& sample, const fs::path& projects,
                                                  const std::optional<fs::path>& previous,
                                                  const std::optional<std::string>& emulator) {
    // Runs inside a job, as it copies files, opens the project and may save it.
    auto outcome = samples::copy_once(sample, projects, previous);
    fs::path folder;
    if (auto* c = std::get_if<samples::copy::Copied>(&outcome))
        folder = c->path;
    else if (auto* a = std::get_if<samples::copy::Already>(&outcome))
        folder = a->path;
    else
        return std::unexpected(std::get<samples::copy::Failed>(outcome).sentence);
    if (!emulator)
        return folder;
    auto project = project::Project::open(folder);
    // A project that does not open here still yields its folder: choosing the emulator's target is
    // an extra and does not fail the copy.
    if (!project)
        return folder;
    for (const auto& target : project->manifest.targets)
        if (target.run_target == *emulator && project->manifest.default_target != target.name) {
            // The manifest is copied before it is changed, so the save can be given the former one
            // to go back to. An error from the save becomes this function's error, and the sample
            // is then not opened.
            auto previous_manifest = project->manifest;
            if (project->manifest.set_default_target(target.name))
                TAMLORE_TRY_VOID(project->save_or_restore(std::move(previous_manifest)));
            break;
        }
    return folder;
}

// Copies the sample when needed and opens it (a job readies it, `SampleReady` opens it); from the wizard it
// also picks the chosen emulator's target and closes the wizard with what is still to set up.
Task open_sample(StudioApp& app, const std::string& id) {
    // Asked before anything is copied, so a refusal to switch projects leaves no new sample folder
    // behind.
    if (auto refusal = project_ops::switch_refusal(app)) {
        app.set_notice(notice_attention(std::move(*refusal)));
        return Task::none();
    }
    const auto* sample = samples::sample(id);
    if (sample == nullptr) {
        app.set_notice(notice_failure(fmt::format("no sample called {} ships with this build", id)));
        return Task::none();
    }
    auto& w = app.setup_wizard.wizard;
    std::optional<fs::path> previous = w ? remembered(*w, id) : std::nullopt;
    std::optional<std::string> emulator;
    // Only a usable emulator is passed on; otherwise the sample keeps the default target its
    // project file names.
    if (w)
        if (const auto* chosen = w->chosen_emulator(); chosen && discovery::usable(chosen->finding))
            emulator = chosen->need.adapter;
    return gui::blocking(
        [sample, id, projects = samples::projects_dir(projects_setting(app)), previous, emulator] {
            return message::SampleReady{id, ready_sample(*sample, projects, previous, emulator)};
        },
        [](message::SampleReady ready) { return wrap(std::move(ready)); });
}

Task sample_ready(StudioApp& app, message::SampleReady& m) {
    if (!m.folder) {
        app.set_notice(notice_failure(std::move(m.folder.error())));
        return Task::none();
    }
    const fs::path folder = *m.folder;
    // This must come before the wizard is dropped below, because the suggestions are read from its
    // plan. It is asked not to announce success, as the notice further down is the one to show.
    Task applying = apply_wizard(app, false);
    Task switched = Task::batch({std::move(applying), project_ops::switch_project(app, folder)});
    if (app.setup_wizard.wizard) {
        // Copied out, because `replace_wizard` discards the wizard that holds the queue. An
        // install still running is not lost there; it moves outside the wizard.
        auto queue = app.setup_wizard.wizard->queue;
        replace_wizard(app, std::nullopt);
        std::vector<std::string> labels;
        for (const auto& machine : queue)
            labels.push_back(wizard::machine_name(machine));
        // With "amiga" still queued, the notice adds that machine's display name as still to set
        // up; with an empty queue it only names the folder.
        app.set_notice(notice_good(queue.empty()
                                       ? fmt::format("copied to {}", folder.string())
                                       : fmt::format("copied to {} — still to set up: {} (File ▸ Set Up Machines…)",
                                                     folder.string(), fmt::join(labels, ", "))));
    }
    return switched;
}

Task browse(const message::Browse& m, bool folder) {
    gui::FileDialog dialog;
    dialog.kind = folder ? gui::FileDialog::Kind::PickFolder : gui::FileDialog::Kind::OpenFile;
    dialog.title = folder ? "Choose folder" : "Choose file";
    // The request is captured by copy, so the answer names the machine, adapter and key it was
    // opened for even if another wizard is open by the time a file is chosen.
    return gui::file_dialog(std::move(dialog), [m](std::vector<std::string> paths) {
        // A dialog that returns no paths leaves this empty, and `setting_picked` then does
        // nothing. Of several paths the first is used.
        std::optional<std::string> picked;
        if (!paths.empty())
            picked = std::move(paths.front());
        return wrap(message::SettingPicked{m.machine, m.adapter, m.key, std::move(picked)});
    });
}

// A picked path is written by a job; `PathSaved` looks again when it was the open machine's.
Task setting_picked(StudioApp& app, const message::SettingPicked& m) {
    if (!m.path)
        return Task::none();
    auto& state = app.setup_wizard;
    Ticket ticket = state.ticket();
    // The file can be written without a wizard. With one open, its `saving` ticket holds back
    // other field saves and the connection checks until `PathSaved` arrives.
    if (state.wizard)
        state.wizard->saving = ticket;
    return job(
        [file = app.setup_file, number = setup_reads::ask(app), adapter = m.adapter, key = m.key, path = *m.path] {
            return write_setup(file, number, [&](const ::run::setup::SetupFile& f) -> std::optional<std::string> {
                auto written =
                    f.update([&](::run::setup::Setup& setup) -> std::expected<bool, ::run::setup::SetupError> {
                        setup.set_tool(adapter, key, path);
                        return true;
                    });
                if (!written)
                    return written.error().message();
                return std::nullopt;
            });
        },
        [ticket, machine = m.machine](std::optional<SetupWrite> done) {
            return message::PathSaved{ticket, machine, std::move(done)};
        });
}

Task path_saved(StudioApp& app, message::PathSaved& m) {
    auto& w = app.setup_wizard.wizard;
    if (w && w->saving == m.ticket)
        w->saving.reset();
    // The studio's set-up and the open wizard's tools are updated whichever machine the path was
    // for. Searching again is only worthwhile when that machine's wizard is the one open.
    if (!take_write(app, w ? &*w : nullptr, m.done, "path") || !w || m.machine != w->machine)
        return Task::none();
    return reprobe_wizard(app);
}

} // namespace

app::Message wrap(Message message) {
    return app::Message(msg::Wizard{std::move(message)});
}

void open_first_start_chooser(StudioApp& app) {
    // The chooser is offered only on what looks like a first start: no recent projects, a set-up
    // that could be read, no machines in it and no tool drafts. One of these failing is enough to
    // leave it closed.
    if (!app.recent_projects.empty())
        return;
    const auto& setup = app.setup.last;
    // A set-up that could not be read is not treated as an empty one, so the chooser stays shut.
    if (!setup || !setup->machines().empty())
        return;
    auto drafts = shared_setup::tool_drafts(*setup);
    if (const auto* tools = drafts.as_object(); tools && !tools->empty())
        return;
    app.setup_wizard.chooser = wizard::Chooser::first_start();
}

bool any_open(const StudioApp& app) {
    return app.setup_wizard.wizard || app.setup_wizard.chooser;
}

std::optional<app::Message> close_message(const StudioApp& app) {
    // The wizard goes before the chooser. Closing it sends `Finish`, which writes the suggested
    // paths and moves on to the next queued machine, so with a queue one close does not end the
    // walk.
    if (app.setup_wizard.wizard)
        return wrap(message::Finish{});
    if (app.setup_wizard.chooser)
        return wrap(message::ChooserClose{});
    return std::nullopt;
}

void poll(StudioApp& app) {
    // Forgets launched emulators that have ended, so the list holds those still running.
    std::erase_if(app.setup_wizard.emulators, [](LaunchedTool& tool) { return tool.ended(); });
    auto take = [&app](std::optional<InstallSlot>& slot) {
        if (!slot)
            return;
        app.idle = 0;
        // The job may be writing its progress at this moment, so the value is copied under the
        // lock. Until the first report comes, the slot keeps what it had.
        std::lock_guard lock(slot->shared->mutex);
        if (slot->shared->last)
            slot->progress = slot->shared->last;
    };
    take(app.setup_wizard.outside_install);
    if (app.setup_wizard.wizard)
        take(app.setup_wizard.wizard->install);
}

Task update(StudioApp& app, Message message) {
    auto& state = app.setup_wizard;
    // Points at the wizard open on entry. `replace_wizard` overwrites or empties that object, so a
    // handler has to read what it needs from `w` before calling it.
    auto* w = state.wizard ? &*state.wizard : nullptr;
    auto fail = [&app](const std::string& text) {
        app.set_notice(notice_failure(text));
        return Task::none();
    };
    return core::visit(
        core::Overloaded{
            [&](message::OpenWizard& m) {
                // Built first and put in place only on success: when the set-up is unreadable, the
                // chooser and the present wizard both stay as they are.
                auto opened = opening(state, m.machine, app.setup_file, app.setup.last);
                if (!opened)
                    return fail(opened.error());
                state.chooser.reset();
                replace_wizard(app, std::move(opened->first));
                return std::move(opened->second);
            },
            [&](message::OpenChooser&) {
                // Started before the wizard is dropped, because it reads the plan from it; the job
                // then runs on its own copies.
                Task applying = apply_wizard(app);
                replace_wizard(app, std::nullopt);
                // The chooser cannot tell which machines are set up without the set-up, so it is
                // not opened. The write already begun is returned all the same, or it would not
                // run.
                if (!app.setup.last) {
                    app.set_notice(notice_failure(app.setup.last.error()));
                    return applying;
                }
                // Opened at once; which machines are set up is looked at by a job, as it reads the tools' files.
                state.chooser = wizard::Chooser::first_start();
                state.chooser->reopened = true;
                // The ticket ties the answer to this opening of the chooser. Opening it again
                // stores a new one, and the earlier answer is then ignored.
                const Ticket ticket = state.chooser_check = state.ticket();
                Task checking = gui::blocking(
                    [ticket, tools = machine_tools(*app.setup.last)] {
                        return message::ChooserChecked{ticket, wizard::set_up_machines(tools)};
                    },
                    [](message::ChooserChecked checked) { return wrap(std::move(checked)); });
                return Task::batch({std::move(applying), std::move(checking)});
            },
            [&](message::ChooserChecked& m) {
                // A chooser that was not reopened never asked for this list, so it is left alone.
                if (state.chooser && state.chooser->reopened && m.ticket == state.chooser_check)
                    state.chooser->set_up = std::move(m.set_up);
                return Task::none();
            },
            [&](message::ChooserToggle& m) {
                if (state.chooser)
                    state.chooser->toggle(m.machine);
                return Task::none();
            },
            [&](message::ChooserStart&) {
                if (!state.chooser)
                    return Task::none();
                // Taken out of the state while the first wizard is built, and put back below when
                // that fails, so the ticked machines are kept. With nothing ticked, the chooser
                // closes and no wizard opens.
                auto chooser = std::exchange(state.chooser, std::nullopt);
                auto walked = walking(state, chooser->chosen(), app);
                if (!walked) {
                    state.chooser = std::move(chooser);
                    return fail(walked.error());
                }
                replace_wizard(app, std::move(walked->first));
                return std::move(walked->second);
            },
            [&](message::ChooserClose&) {
                state.chooser.reset();
                return Task::none();
            },
            [&](message::Stage& m) {
                if (!w)
                    return Task::none();
                w->stage = m.stage;
                // Each change of stage also writes the plan's suggested paths, so they are kept
                // without a separate save.
                return apply_wizard(app);
            },
            [&](message::Reprobe&) { return reprobe_wizard(app); },
            [&](message::Finish&) {
                if (!w)
                    return Task::none();
                // The write is started while the finished wizard is still in place, and its answer
                // may reach the next machine's wizard. `applied` then makes that wizard search
                // again when paths were written.
                Task applying = apply_wizard(app);
                auto walked = walking(state, w->queue, app);
                // The notice says why the next machine cannot open. The present wizard stays, and
                // the write that was started is still returned.
                if (!walked) {
                    (void)fail(walked.error());
                    return applying;
                }
                // With an empty queue there is no next wizard, and this closes the set-up.
                replace_wizard(app, std::move(walked->first));
                return Task::batch({std::move(applying), std::move(walked->second)});
            },
            [&](message::ChooseLanguage& m) {
                if (w) {
                    w->language = m.adapter;
                    // The proof was for the language chosen before. Clearing `proving` makes the
                    // answer of a build still running be dropped.
                    w->proof.reset();
                    w->proving.reset();
                }
                return Task::none();
            },
            [&](message::ChooseEmulator& m) {
                if (w)
                    w->emulator = m.adapter;
                return Task::none();
            },
            [&](message::HostChanged& m) {
                // Typing changes only the field. The set-up is written when the host is saved or
                // when a check needs it.
                if (w)
                    w->host = std::move(m.text);
                return Task::none();
            },
            [&](message::DrawerChanged& m) {
                if (w)
                    w->drawer = std::move(m.text);
                return Task::none();
            },
            [&](message::AddressChanged& m) {
                if (w)
                    w->address = std::move(m.text);
                return Task::none();
            },
            [&](message::SaveHost&) {
                if (!w || w->saving)
                    return Task::none();
                // No task from `host_save` means the host is unchanged, so there is nothing to
                // run.
                return host_save(app, After::Nothing).value_or(Task::none());
            },
            [&](message::SaveDrawer&) {
                if (!w || w->saving)
                    return Task::none();
                return drawer_save(app, After::Nothing).value_or(Task::none());
            },
            [&](message::SaveAddress&) {
                if (!w || w->saving)
                    return Task::none();
                return save_wizard_address(app);
            },
            [&](message::UseAddress& m) {
                if (!w)
                    return Task::none();
                w->address = m.address;
                w->manual_address = true;
                // Only one save runs at a time; while one is under way the address is only put
                // into the field.
                if (w->saving)
                    return Task::none();
                return save_wizard_address(app);
            },
            [&](message::ToggleManualAddress&) {
                if (w)
                    w->manual_address = !w->manual_address;
                return Task::none();
            },
            [&](message::TestConnection&) { return start_reach(app); },
            [&](message::CheckDrawer&) { return start_drawer_check(app); },
            [&](message::ListenMega65&) { return start_listen(app); },
            [&](message::Install& m) { return start_install(app, m.adapter, m.field); },
            [&](message::Allow& m) {
                allow_blocked(app, m.adapter, m.field);
                return Task::none();
            },
            [&](message::CheckTools&) { return start_proof(app); },
            [&](message::CopySample& m) { return copy_sample(app, m.sample); },
            [&](message::SampleCopied& m) {
                sample_copied(app, m);
                return Task::none();
            },
            [&](message::OpenSample& m) { return open_sample(app, m.sample); },
            [&](message::SampleReady& m) { return sample_ready(app, m); },
            [&](message::Browse& m) {
                // Settings under these keys name a folder; with other keys the dialog picks a
                // file.
                bool folder = m.key == "deploy_dir" || m.key == "ndk" || m.key == "root";
                return browse(m, folder);
            },
            [&](message::SettingPicked& m) { return setting_picked(app, m); },
            [&](message::OpenEmulator& m) {
                if (!w || !w->plan)
                    return Task::none();
                for (const auto& row : w->plan->rows)
                    if (row.need.kind == wizard::NeedKind::Emulator && row.need.adapter == m.adapter)
                        if (auto path = discovery::path_of(row.finding); path && discovery::usable(row.finding)) {
                            core::process::Command open{.program = path->string()};
                            // In a process group of its own, the emulator does not receive signals
                            // sent to the studio's group, such as an interrupt from the terminal.
                            open.own_process_group = true;
                            auto child = core::process::Child::start(open, {});
                            if (!child)
                                return fail(child.error().message);
                            // The child is kept in the state, so `poll` can tell when it has ended
                            // and remove it.
                            state.emulators.emplace_back(std::move(*child));
                        }
                return Task::none();
            },
            [&](message::BrowseProjectsDir&) {
                gui::FileDialog dialog;
                dialog.kind = gui::FileDialog::Kind::PickFolder;
                dialog.title = "Choose the projects folder";
                return Task(gui::file_dialog(std::move(dialog), [](std::vector<std::string> paths) {
                    std::optional<std::string> picked;
                    if (!paths.empty())
                        picked = std::move(paths.front());
                    return wrap(message::ProjectsDirPicked{std::move(picked)});
                }));
            },
            [&](message::ProjectsDirPicked& m) {
                // A cancelled dialog keeps the present folder and saves nothing.
                if (m.path) {
                    app.projects_dir = fs::path(*m.path);
                    save_studio_config(app);
                }
                return Task::none();
            },
            [&](message::Discovered& m) {
                // After a second search has begun, the first one's answer fails this test and
                // cannot overwrite the newer plan.
                if (!w || w->discovery != m.ticket)
                    return Task::none();
                w->discovery.reset();
                if (m.unreadable)
                    app.set_notice(notice_failure(*m.unreadable));
                // Missing findings cover both unreadable tools, reported just above, and a job
                // that died, which sets the flag without a notice. An empty list of findings is
                // not a failure and still produces a plan.
                if (!m.findings)
                    w->discovery_failed = true;
                else
                    w->plan = wizard::MachineSetup::plan(w->machine, *m.findings);
                return Task::none();
            },
            [&](message::Installed& m) { return installed(app, m); },
            [&](message::Reached& m) {
                if (w && w->reaching == m.ticket) {
                    w->reaching.reset();
                    // A test that died becomes an Untested result with a sentence, so the wizard
                    // shows an ending instead of going back to nothing.
                    w->reach =
                        m.reach
                            ? std::move(*m.reach)
                            : wizard::Reach(wizard::reach::Untested{"the connection test stopped without answering"});
                }
                return Task::none();
            },
            [&](message::DrawerChecked& m) {
                if (w && w->drawer_checking == m.ticket) {
                    w->drawer_checking.reset();
                    w->drawer_check = m.check ? std::move(*m.check)
                                              : wizard::DrawerCheck(wizard::drawer::CheckFailed{
                                                    "the drawer check stopped without answering"});
                }
                return Task::none();
            },
            [&](message::Heard& m) {
                if (w && w->listening == m.ticket) {
                    w->listening.reset();
                    w->listen = m.heard ? std::move(*m.heard)
                                        : wizard::mega65_connection::Heard(
                                              std::string("the network check stopped without answering"));
                }
                return Task::none();
            },
            [&](message::Proved& m) {
                // `proving` may have been cleared by a new search or another language, and the
                // proof is then no longer wanted.
                if (!w || !w->proving || w->proving->ticket != m.ticket)
                    return Task::none();
                if (m.proof)
                    w->proof = std::move(*m.proof);
                else
                    w->proof =
                        wizard::Proof{w->proving->candidate.target.name, std::string(w->proving->candidate.sample->id),
                                      wizard::proof::Failed{"the proof build stopped without answering"}};
                // Cleared last, because the failure branch above still reads the target and sample
                // names from it.
                w->proving.reset();
                return Task::none();
            },
            [&](message::Looked& m) {
                if (w && w->looking == m.ticket) {
                    w->looking.reset();
                    // When the look ended without an answer, the pins and installed tools found
                    // earlier stay in use.
                    if (m.found) {
                        w->pins = std::move(m.found->pins);
                        w->installed = std::move(m.found->installed);
                        w->no_compiler = std::move(m.found->no_compiler);
                    }
                }
                return Task::none();
            },
            [&](message::Applied& m) { return applied(app, m); },
            [&](message::FieldSaved& m) { return field_saved(app, m); },
            [&](message::PathSaved& m) { return path_saved(app, m); },
            [&](message::Refreshed& m) {
                if (w && w->refresh == m.ticket) {
                    // A missing headline clears the note, whether the refresh had nothing to say
                    // or stopped without answering.
                    w->refresh.reset();
                    w->refresh_note = std::move(m.headline);
                }
                return Task::none();
            },
        },
        message);
}

} // namespace studio::app::wizard_flow
