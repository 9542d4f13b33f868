/*
 * Runs the machine setup wizard as a message loop: update takes one message, changes
 * app.setup_wizard and returns a Task whose answer arrives later as another message. Discovery,
 * connection checks, installs and proof builds run off the interface thread under a ticket that
 * the wizard stores, and an answer is used only while its ticket still matches, so results for a
 * replaced or reset step are dropped. Settings are written through the setup file, after which the
 * wizard's cached tools are read again. Found tool paths live only in the wizard's plan until
 * apply_wizard writes them, so paths that should be kept must be applied before the wizard is
 * replaced. A running install is the exception to the wizard's lifetime, since its slot moves
 * between wizards or waits in the shared state.
 */
#include <studio/app/project_ops.hpp>
#include <studio/app/wizard_flow.hpp>

#include <studio/project/project.hpp>
#include <studio/shared_setup/shared_setup.hpp>

#include <run/credentials/credentials.hpp>

#include <transfer/apollo/apollo.hpp>

#include <core/debug_text.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_flow {
namespace fs = std::filesystem;
using ::run::setup::Kind;
namespace {

// Merges several lambdas into one visitor for std::visit. The using declaration brings every call
// operator into a single overload set; without it, calls through several bases would be ambiguous.
// A variant alternative that no lambda accepts fails to compile.
template <class... F> struct Cases : F... { using F::operator()...; };

// The drawer deploys go to when none is configured. It is quoted in notices as the example and as
// the default, and start_drawer_check falls back to it, so the text and the check agree.
const std::string_view personal_sources = wizard::default_drawer;

std::string trimmed(std::string_view text) {
    return std::string(core::utf8::trim(text));
}

// A job off the interface thread whose one answer (or its failure to answer) comes back as a message.
template <class Job, class Answer> Task job(Job work, Answer answer) {
    // The answer is copied into both callbacks, so it must be copyable. It receives a filled
    // optional on success and an empty one on failure, where the error text is dropped. A job may
    // return an optional or expected of its own, which then sits inside the outer one: outer empty
    // means the job never answered, inner empty or error is its real result.
    return gui::blocking(
        std::move(work), [answer](auto result) { return wrap(answer(std::optional(std::move(result)))); },
        [answer](std::string) { return wrap(answer(std::nullopt)); });
}

// Lists the adapter and field of each pin that counts as installed. The pins are fetched once, so
// the loop and the installed test look at the same list.
std::vector<Pair> installed_pairs(const State& state) {
    std::vector<Pair> out;
    auto pins = state.services.pins();
    for (const auto& pin : pins)
        if (manifest::installed_among(pins, pin.adapter_id, pin.field_key))
            out.emplace_back(pin.adapter_id, pin.field_key);
    return out;
}

// Storing the new ticket overwrites the earlier one, so the answer of a discovery still under way
// no longer matches and is ignored. If the configured tools cannot be read, the function returns
// before touching the wizard.
std::expected<Task, std::string> start_discovery(State& state, Wizard& w) {
    auto configured = configured_tools(w.setup);
    if (!configured)
        return std::unexpected(configured.error());
    Ticket ticket = state.ticket();
    w.discovery = ticket;
    return job([discover = state.services.discover, configured = *configured] { return discover(configured); },
               [ticket](std::optional<std::vector<discovery::Discovered>> found) {
                   return message::Discovered{ticket, std::move(found)};
               });
}

// Builds a complete wizard without putting it in place, so a caller can report an error while the
// present wizard stays. On success the caller must install the wizard and run the returned task,
// which batches tool discovery with the refresh; both answers are matched against tickets held in
// this new wizard.
std::expected<std::pair<Wizard, Task>, std::string> opening(State& state, const std::string& machine,
                                                            const ::run::setup::SetupFile& setup) {
    auto tools = machine_tools(setup);
    if (!tools)
        return std::unexpected(tools.error());
    Wizard w;
    w.machine = machine;
    w.tools = std::move(*tools);
    w.address = w.tool_setting("mega65-etherload", "address").value_or("");
    // Only these two machines have a host setting to load, each under its own adapter. A missing
    // setting shows as an empty field.
    if (machine == "c64")
        w.host = w.tool_setting("c64-ultimate", "host").value_or("");
    else if (machine == "amiga")
        w.host = w.tool_setting("apollo", "host").value_or("");
    w.drawer = w.tool_setting("apollo", "drawer").value_or("");
    w.setup = setup;
    w.no_compiler = state.services.no_compiler(machine);
    auto discovery = start_discovery(state, w);
    if (!discovery)
        return std::unexpected(discovery.error());
    w.installed = installed_pairs(state);
    Ticket refresh = state.ticket();
    w.refresh = refresh;
    // The headline is doubly optional: the outer level is empty when the fetch gave no answer, the
    // inner when it answered without a headline. Both become the same empty value in the message.
    Task refreshing = job([fetch = state.services.refresh] { return fetch(); },
                          [refresh](std::optional<std::optional<std::string>> headline) {
                              return message::Refreshed{refresh, headline ? *headline : std::nullopt};
                          });
    // A stored address opens the wizard in manual mode, so it is visible at once. This has to come
    // before the wizard is moved into the returned pair.
    w.manual_address = !w.address.empty();
    return std::pair{std::move(w), Task::batch({std::move(*discovery), std::move(refreshing)})};
}

// Opens the first machine and queues the rest. With ids {"c64", "amiga"} the c64 wizard opens
// holding the queue {"amiga"}; Finish then walks that queue and opens amiga with an empty one; the
// next Finish walks an empty list and gets no wizard, which closes the walk without an error.
std::expected<std::pair<std::optional<Wizard>, Task>, std::string> walking(State& state, std::vector<std::string> ids,
                                                                           const ::run::setup::SetupFile& setup) {
    if (ids.empty())
        return std::pair{std::optional<Wizard>(), Task::none()};
    auto opened = opening(state, ids.front(), setup);
    if (!opened)
        return std::unexpected(opened.error());
    opened->first.queue.assign(ids.begin() + 1, ids.end());
    return std::pair{std::optional<Wizard>(std::move(opened->first)), std::move(opened->second)};
}

// Starts the search again and clears what rested on the old findings. Discovery goes first because
// it can fail, and then the plan and proof remain as they were. Clearing the proving entry also
// makes the answer of a running proof build count as stale. Connection and drawer results stay, as
// they do not depend on discovered tools.
std::expected<Task, std::string> reprobe(State& state, Wizard& w) {
    auto discovery = start_discovery(state, w);
    if (!discovery)
        return std::unexpected(discovery.error());
    w.installed = installed_pairs(state);
    w.discovery_failed = false;
    w.plan.reset();
    w.applied.reset();
    w.proof.reset();
    w.proving.reset();
    w.no_compiler = state.services.no_compiler(w.machine);
    return std::move(*discovery);
}

// A running install survives the wizard being replaced: the new wizard takes it, or the studio keeps it.
void replace_wizard(StudioApp& app, std::optional<Wizard> next) {
    auto& state = app.setup_wizard;
    // The slot must be lifted out before the wizard is assigned, because the assignment destroys
    // the old wizard and whatever it still holds. The ticket travels with the slot, so the
    // Installed message finds it wherever it ends up.
    std::optional<InstallSlot> running;
    if (state.wizard && state.wizard->install)
        running = std::move(state.wizard->install);
    else if (state.outside_install)
        running = std::exchange(state.outside_install, std::nullopt);
    state.wizard = std::move(next);
    if (!running)
        return;
    // A wizard fresh from opening has no install, so it takes over the running one and shows its
    // progress. With no next wizard the slot waits outside, and the following call to this
    // function picks it up again.
    if (state.wizard && !state.wizard->install)
        state.wizard->install = std::move(running);
    else
        state.outside_install = std::move(running);
}

// Writes the plan's suggested tool paths to the setup file. Without a wizard or a plan it does
// nothing, so callers may run it at any point, but it has to run before replace_wizard, which
// discards the plan.
void apply_wizard(StudioApp& app) {
    auto& w = app.setup_wizard.wizard;
    if (!w || !w->plan)
        return;
    auto suggestions = w->plan->suggestions();
    auto written =
        w->setup.update([&](::run::setup::Setup& setup) -> std::expected<std::size_t, ::run::setup::SetupError> {
            // Counts only suggestions whose outcome is Adopted. If three are offered and two are
            // adopted, the count is 2 and the notice reports two paths; a count of zero gives no
            // notice, though applied is still set to 0.
            std::size_t count = 0;
            for (const auto& s : suggestions)
                if (setup.adopt_tool(s.adapter, s.field, s.path).outcome ==
                    ::run::setup::ToolAdoption::Outcome::Adopted)
                    ++count;
            return count;
        });
    if (!written) {
        app.set_notice(notice_failure(written.error().message()));
        w->applied = 0;
    } else {
        if (*written > 0)
            app.set_notice(
                notice_good(fmt::format("{}: wrote {} tool path(s) to this machine's settings", w->machine, *written)));
        w->applied = *written;
    }
    // Read again whether or not the write worked, because the wizard compares and displays its
    // cached copy rather than the file.
    if (auto tools = machine_tools(w->setup))
        w->tools = std::move(*tools);
    else
        app.set_notice(notice_failure(tools.error()));
}

// Replaces the cached tools only when the read succeeds. On failure the old copy stays, the reason
// is shown as a notice, and the result tells the caller whether the cache is current.
bool refresh_tools(StudioApp& app, Wizard& w) {
    auto tools = machine_tools(w.setup);
    if (!tools) {
        app.set_notice(notice_failure(tools.error()));
        return false;
    }
    w.tools = std::move(*tools);
    return true;
}

// Needs an open wizard, which it dereferences without a check. True means the stored host equals
// the field, whether just written or already so, and that is what start_reach and
// start_drawer_check rely on before testing. A machine without a host setting gives false and no
// notice.
bool save_wizard_host(StudioApp& app) {
    auto& w = *app.setup_wizard.wizard;
    std::string kind = w.machine == "c64" ? "c64-ultimate" : w.machine == "amiga" ? "apollo" : "";
    if (kind.empty())
        return false;
    std::string label = kind == "apollo" ? "Apollo" : "C64 Ultimate";
    std::string typed = trimmed(w.host);
    // The cache is renewed before the comparison, so the typed host is judged against the current
    // settings and not against what was stored when the wizard opened.
    if (!refresh_tools(app, w))
        return false;
    // A missing setting compares as empty, so a blank field with nothing stored counts as
    // unchanged. Returning here writes nothing and keeps an earlier test result, which still
    // applies to the same host.
    if (setting_in(w.tools, kind, "host").value_or("") == typed) {
        w.host = typed;
        return true;
    }
    if (auto saved = save_machine_field(w.setup, kind, "host", typed); !saved) {
        app.set_notice(notice_failure(saved.error()));
        return false;
    }
    w.host = typed;
    // These results were for the old host. Dropping the tickets makes answers still on their way
    // stale, and it also lets a new test start, since start_reach and start_drawer_check refuse
    // while a ticket is held.
    w.reach.reset();
    w.reaching.reset();
    w.drawer_check.reset();
    w.drawer_checking.reset();
    if (!refresh_tools(app, w))
        return false;
    app.set_notice(notice_good(typed.empty() ? fmt::format("{}: host cleared", label)
                                             : fmt::format("{}: Studio will deploy to {}", label, typed)));
    return true;
}

bool save_wizard_drawer(StudioApp& app) {
    auto& w = *app.setup_wizard.wizard;
    std::string typed = trimmed(w.drawer);
    // An empty drawer is allowed and means the default. Any other text must have a volume that
    // volume_of can find, and it is tested before anything is written, so a refused entry leaves
    // the stored drawer alone and stays in the field for editing.
    if (!typed.empty() && !transfer::apollo::volume_of(typed)) {
        app.set_notice(notice_failure(fmt::format("A deploy drawer starts with its volume, like {} — got {}",
                                                  personal_sources, core::debug_quoted(typed))));
        return false;
    }
    if (!refresh_tools(app, w))
        return false;
    if (setting_in(w.tools, "apollo", "drawer").value_or("") == typed) {
        w.drawer = typed;
        return true;
    }
    if (auto saved = save_machine_field(w.setup, "apollo", "drawer", typed); !saved) {
        app.set_notice(notice_failure(saved.error()));
        return false;
    }
    w.drawer = typed;
    // Only the drawer check is outdated by a new drawer. The connection result depends on the host
    // and is kept.
    w.drawer_check.reset();
    w.drawer_checking.reset();
    refresh_tools(app, w);
    app.set_notice(notice_good(typed.empty()
                                   ? fmt::format("Apollo: deploys go to {} (Studio's default)", personal_sources)
                                   : fmt::format("Apollo: deploys go to {}", typed)));
    return true;
}

// Saves on every call, without comparing against the stored value first. An empty address is a
// valid choice that returns to automatic finding. If the save fails, the field keeps the text as
// typed, because the trimmed form is put back only afterwards.
void save_wizard_address(StudioApp& app) {
    auto& w = *app.setup_wizard.wizard;
    std::string typed = trimmed(w.address);
    if (auto saved = save_machine_field(w.setup, "mega65-etherload", "address", typed); !saved) {
        app.set_notice(notice_failure(saved.error()));
        return;
    }
    w.address = typed;
    refresh_tools(app, w);
    app.set_notice(notice_good(typed.empty()
                                   ? std::string("MEGA65: back to finding the machine on the network automatically")
                                   : fmt::format("MEGA65: Studio will deploy to {}", typed)));
}

// The default machine of a kind, read now; its password is read by the check itself, off this thread.
std::expected<std::optional<::run::setup::Machine>, std::string> default_machine(const Wizard& w, Kind kind) {
    // Two kinds of absence are kept apart: an unreadable setup is an error to report, while a
    // setup with no default machine of this kind gives an empty optional, which callers pass on as
    // no address.
    auto setup = w.setup.read();
    if (!setup)
        return std::unexpected(setup.error().message());
    return setup->default_machine(kind);
}

// An empty return has two meanings, told apart by failure: left untouched, there is simply no
// password to use; filled in, reading it went wrong. The caller must pass an empty string and look
// at it before using the result.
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

Task start_reach(StudioApp& app) {
    auto& state = app.setup_wizard;
    // The order of these tests matters: save_wizard_host dereferences the wizard and may write
    // settings, so it runs only once a wizard is known to exist and no test is under way.
    if (!state.wizard || state.wizard->reaching || !save_wizard_host(app))
        return Task::none();
    auto& w = *state.wizard;
    std::string kind = w.machine == "c64" ? "c64-ultimate" : "apollo";
    // Read after the save, so the test uses the machine exactly as stored, with the host just
    // typed.
    auto found = default_machine(w, kind == "apollo" ? Kind::Apollo : Kind::C64u);
    if (!found) {
        app.set_notice(notice_failure(found.error()));
        return Task::none();
    }
    Ticket ticket = state.ticket();
    w.reaching = ticket;
    w.reach.reset();
    std::optional<std::string> host = *found ? (*found)->address : std::nullopt;
    // The job captures copies and a shared keychain pointer, never the app, because the interface
    // thread may change or replace the wizard meanwhile.
    return job(
        [kind, host, machine = *found, keychain = app.keychain] {
            std::string failure;
            auto password = password_of(keychain, machine, failure);
            // A password that could not be read ends the test as Untested with the reason, since a
            // check made without it would say little about the device.
            if (!failure.empty())
                return wizard::Reach(wizard::reach::Untested{failure});
            return wizard::device_reach::check(kind, host, password);
        },
        [ticket](std::optional<wizard::Reach> reach) {
            return message::Reached{ticket, std::move(reach)};
        });
}

Task start_drawer_check(StudioApp& app) {
    auto& state = app.setup_wizard;
    // Both fields are saved first, host before drawer, and either one failing stops the check. The
    // check therefore runs against stored values and not against unsaved text.
    if (!state.wizard || state.wizard->drawer_checking || !save_wizard_host(app) || !save_wizard_drawer(app))
        return Task::none();
    auto& w = *state.wizard;
    auto machine = default_machine(w, Kind::Apollo);
    if (!machine) {
        app.set_notice(notice_failure(machine.error()));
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

// Listening needs no stored setting, so nothing is saved or read beforehand. The held ticket keeps
// a second listen from starting until the first has answered.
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
    auto setup = w.setup.read();
    if (!setup) {
        app.set_notice(notice_failure(setup.error().message()));
        return Task::none();
    }
    Ticket ticket = state.ticket();
    w.proof.reset();
    // The candidate is stored beside its ticket because the Proved handler needs the target and
    // sample names to build a failed proof when the job never answers.
    w.proving = Proving{*candidate, ticket};
    std::shared_ptr<const ::run::credentials::Keychain> keychain = app.keychain;
    // The setup was read into a value and is copied into the job, so settings changed during the
    // build do not affect the proof.
    return job([candidate = *candidate, setup = *setup, keychain,
                limits = state.services.proof_limits] { return wizard::prove(candidate, setup, keychain, limits); },
               [ticket](std::optional<wizard::Proof> proof) {
                   return message::Proved{ticket, std::move(proof)};
               });
}

Task start_install(StudioApp& app, const std::string& adapter, const std::string& field) {
    auto& state = app.setup_wizard;
    if (!state.wizard || state.wizard->install)
        return Task::none();
    auto pins = state.services.pins();
    // The pin points into the local list and is valid only inside this function, which is why both
    // the slot and the job take their own copy.
    const manifest::Pin* pin = manifest::find_pin(pins, adapter, field);
    if (pin == nullptr) {
        app.set_notice(notice_failure(fmt::format("{}.{} is not a tool this build pins", adapter, field)));
        return Task::none();
    }
    if (!pin->downloadable()) {
        app.set_notice(notice_attention(
            fmt::format("{} {} has no download address in this build — install it by hand", pin->name, pin->version)));
        return Task::none();
    }
    // The slot and the job share one progress block: the install callback writes it under the
    // mutex and poll copies it out. The ticket and the shared pointer are taken from the slot
    // before it is moved into the wizard, as the job needs both afterwards.
    InstallSlot slot;
    slot.ticket = state.ticket();
    slot.pin = *pin;
    Ticket ticket = slot.ticket;
    auto shared = slot.shared;
    state.wizard->install = std::move(slot);
    state.wizard->install_note.reset();
    app.idle = 0;
    return job(
        [install = state.services.install, pin = *pin, shared] {
            return install(pin, [shared](manifest::Progress p) {
                std::lock_guard lock(shared->mutex);
                shared->last = p;
            });
        },
        [ticket](std::optional<manifest::Installed<fs::path>> result) {
            return message::Installed{ticket, std::move(result)};
        });
}

// The outcome of an ended install: recorded in the shared set-up when it installed.
Note install_outcome(const ::run::setup::SetupFile& setup, const InstallSlot& slot,
                     const std::optional<manifest::Installed<fs::path>>& result) {
    const auto& pin = slot.pin;
    // Three things can go wrong, in order: the job gave no answer, the installer returned an
    // error, or the tool was installed but could not be recorded in the setup. The last is a
    // failure too, although the files are in place, and installed starts a new discovery only on a
    // good outcome.
    if (!result)
        return {fmt::format("the download of {} {} stopped without answering", pin.label, pin.version),
                build::Tone::Failure};
    if (!*result)
        return {result->error().sentence(pin), build::Tone::Failure};
    std::string message = fmt::format("{} {} installed", pin.name, pin.version);
    auto recorded = shared_setup::record_managed(setup, {{pin.adapter_id, pin.field_key, **result}});
    if (!recorded)
        return {fmt::format("{}, but {}", message, recorded.error()), build::Tone::Failure};
    return {message + ".", build::Tone::Good};
}

Task installed(StudioApp& app, message::Installed& m) {
    auto& state = app.setup_wizard;
    // An install without a wizard is looked for first. Its outcome can only be a notice, as there
    // is no plan to renew. Otherwise the wizard holding the same ticket takes it, and a message
    // that matches neither slot is dropped.
    if (state.outside_install && state.outside_install->ticket == m.ticket) {
        auto note = install_outcome(app.setup_file, *state.outside_install, m.result);
        state.outside_install.reset();
        app.set_notice({note.text, note.tone});
        return Task::none();
    }
    if (!state.wizard || !state.wizard->install || state.wizard->install->ticket != m.ticket)
        return Task::none();
    auto& w = *state.wizard;
    // The outcome reads the pin from the slot, so it must be worked out before the slot is
    // cleared.
    w.install_note = install_outcome(app.setup_file, *w.install, m.result);
    w.install.reset();
    if (w.install_note->tone != build::Tone::Good)
        return Task::none();
    // A newly installed tool changes what discovery finds, so the plan is rebuilt. If the search
    // cannot start, its error replaces the success note.
    auto again = reprobe(state, w);
    if (!again) {
        w.install_note = Note{again.error(), build::Tone::Failure};
        app.set_notice(notice_failure(again.error()));
        return Task::none();
    }
    return std::move(*again);
}

Task reprobe_wizard(StudioApp& app) {
    auto& state = app.setup_wizard;
    if (!state.wizard)
        return Task::none();
    auto again = reprobe(state, *state.wizard);
    if (!again) {
        app.set_notice(notice_failure(again.error()));
        return Task::none();
    }
    return std::move(*again);
}

void allow_blocked(StudioApp& app, const std::string& adapter, const std::string& field) {
    auto& w = app.setup_wizard.wizard;
    if (!w || !w->plan)
        return;
    // A row gets a note only when it matches both adapter and field and its finding is Blocked;
    // otherwise the previous note stays as it was.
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

// Looks up where this wizard copied a sample before. The list belongs to the wizard and starts
// empty with each new one.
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
    // The projects folder and the earlier copy are looked up here, before the job starts, so the
    // job does not touch the app. The sample is passed as a plain pointer, so the object behind it
    // must outlive the job.
    return gui::blocking(
        [sample, id, projects = samples::projects_dir(projects_setting(app)), previous = remembered(*w, id)] {
            return message::SampleCopied{id, samples::copy_once(*sample, projects, previous)};
        },
        [](message::SampleCopied copied) { return wrap(std::move(copied)); });
}

// Carries no ticket, so whichever wizard is open takes the note, and without one the answer is
// dropped. Only a fresh copy is remembered.
void sample_copied(StudioApp& app, message::SampleCopied& m) {
    auto& w = app.setup_wizard.wizard;
    if (!w)
        return;
    const std::string& id = m.sample;
    std::visit(
        Cases{[&](samples::copy::Copied& c) {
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
    // A folder that does not open as a project is still returned, because choosing the target is
    // an extra step and the copy itself is there.
    if (!project)
        return folder;
    for (const auto& target : project->manifest.targets)
        if (target.run_target == *emulator && project->manifest.default_target != target.name) {
            // Taken before the default changes, so save_or_restore has the old manifest to go back
            // to. A failed save is returned as an error, and sample_ready then reports it and does
            // not open the sample.
            auto previous_manifest = project->manifest;
            if (project->manifest.set_default_target(target.name))
                if (auto saved = project->save_or_restore(std::move(previous_manifest)); !saved)
                    return std::unexpected(saved.error());
            break;
        }
    return folder;
}

// Copies the sample when needed and opens it (a job readies it, `SampleReady` opens it); from the wizard it
// also picks the chosen emulator's target and closes the wizard with what is still to set up.
Task open_sample(StudioApp& app, const std::string& id) {
    // Asked before anything is copied, so a refused project switch leaves no new folder behind.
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
    // Only an emulator whose finding is usable is passed on. Without one, or without a wizard,
    // ready_sample leaves the project's default target alone.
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
    // The plan is applied while the wizard still exists, because replacing it below would lose the
    // found paths.
    if (app.setup_wizard.wizard)
        apply_wizard(app);
    Task switched = project_ops::switch_project(app, folder);
    if (app.setup_wizard.wizard) {
        // Copied because replace_wizard destroys the wizard that owns the queue. The names feed
        // the closing notice: an empty queue gives only the folder, while {"amiga"} adds that
        // machine's display name as still to set up.
        auto queue = app.setup_wizard.wizard->queue;
        replace_wizard(app, std::nullopt);
        std::vector<std::string> labels;
        for (const auto& machine : queue)
            labels.push_back(wizard::machine_name(machine));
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
    // The message is captured by value, since the dialog answers after the handler has returned. A
    // cancelled dialog gives no paths, which becomes an empty pick that setting_picked ignores.
    return gui::file_dialog(std::move(dialog), [m](std::vector<std::string> paths) {
        std::optional<std::string> picked;
        if (!paths.empty())
            picked = std::move(paths.front());
        return wrap(message::SettingPicked{m.machine, m.adapter, m.key, std::move(picked)});
    });
}

Task setting_picked(StudioApp& app, const message::SettingPicked& m) {
    if (!m.path)
        return Task::none();
    // Written through the app's own setup file and not the wizard's, so a path can also be picked
    // when no wizard is open.
    auto written =
        app.setup_file.update([&](::run::setup::Setup& setup) -> std::expected<bool, ::run::setup::SetupError> {
            setup.set_tool(m.adapter, m.key, *m.path);
            return true;
        });
    if (!written) {
        app.set_notice(notice_failure(written.error().message()));
        return Task::none();
    }
    auto& w = app.setup_wizard.wizard;
    if (!w)
        return Task::none();
    refresh_tools(app, *w);
    // The wizard may have moved to another machine while the dialog was open. The setting is saved
    // in either case, but only a wizard for the same machine is searched again.
    if (m.machine != w->machine)
        return Task::none();
    return reprobe_wizard(app);
}

} // namespace

app::Message wrap(Message message) {
    return app::Message(msg::Wizard{std::move(message)});
}

// Offers the chooser only on a blank start: no recent projects, no machines in the setup and no
// tool drafts. An unreadable setup counts as not blank, so the chooser stays closed.
void open_first_start_chooser(StudioApp& app) {
    if (!app.recent_projects.empty())
        return;
    auto setup = app.setup_file.read();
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
    // The wizard comes before the chooser. Closing it sends Finish, which applies the plan and
    // moves on to the next queued machine, so one close does not end a longer walk.
    if (app.setup_wizard.wizard)
        return wrap(message::Finish{});
    if (app.setup_wizard.chooser)
        return wrap(message::ChooserClose{});
    return std::nullopt;
}

void poll(StudioApp& app) {
    std::erase_if(app.setup_wizard.emulators, [](LaunchedTool& tool) { return tool.ended(); });
    // Copies the latest progress out under the lock, leaving the shown value alone when the job
    // has reported nothing yet. While a slot exists, the idle count is held at zero.
    auto take = [&app](std::optional<InstallSlot>& slot) {
        if (!slot)
            return;
        app.idle = 0;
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
    // Points into the optional wizard, so a handler must not use it after calling replace_wizard.
    auto* w = state.wizard ? &*state.wizard : nullptr;
    auto fail = [&app](const std::string& text) {
        app.set_notice(notice_failure(text));
        return Task::none();
    };
    return std::visit(
        Cases{
            [&](message::OpenWizard& m) {
                // Opened before anything is closed, so on an error the chooser and the present
                // wizard both remain.
                auto opened = opening(state, m.machine, app.setup_file);
                if (!opened)
                    return fail(opened.error());
                state.chooser.reset();
                replace_wizard(app, std::move(opened->first));
                return std::move(opened->second);
            },
            [&](message::OpenChooser&) {
                // Applied first, because the next call removes the wizard together with its plan.
                apply_wizard(app);
                replace_wizard(app, std::nullopt);
                auto chooser = reopened_chooser(app.setup_file);
                if (!chooser)
                    return fail(chooser.error());
                state.chooser = std::move(*chooser);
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
                // Taken out to read the choices and put back if the first machine cannot be
                // opened, so the user's selection is not lost.
                auto chooser = std::exchange(state.chooser, std::nullopt);
                auto walked = walking(state, chooser->chosen(), app.setup_file);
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
                // Every change of stage also writes the found tool paths, so leaving the wizard
                // later does not lose them.
                w->stage = m.stage;
                apply_wizard(app);
                return Task::none();
            },
            [&](message::Reprobe&) { return reprobe_wizard(app); },
            [&](message::Finish&) {
                if (!w)
                    return Task::none();
                apply_wizard(app);
                // The queue is passed as a copy while its wizard is still in place. If the next
                // machine fails to open, the current wizard stays; an empty queue closes it.
                auto walked = walking(state, w->queue, app.setup_file);
                if (!walked)
                    return fail(walked.error());
                replace_wizard(app, std::move(walked->first));
                return std::move(walked->second);
            },
            [&](message::ChooseLanguage& m) {
                if (w) {
                    w->language = m.adapter;
                    // The proof belonged to the language chosen before. Clearing the proving entry
                    // makes a running build's answer stale and lets a new proof start at once.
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
                // Typing changes only the field. The text reaches the setup when it is saved or
                // when a check that uses it starts.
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
                if (w)
                    save_wizard_host(app);
                return Task::none();
            },
            [&](message::SaveDrawer&) {
                if (w)
                    save_wizard_drawer(app);
                return Task::none();
            },
            [&](message::SaveAddress&) {
                if (w)
                    save_wizard_address(app);
                return Task::none();
            },
            [&](message::UseAddress& m) {
                if (w) {
                    w->address = m.address;
                    // Shows the field with the address just taken over, which is then saved like a
                    // typed one.
                    w->manual_address = true;
                    save_wizard_address(app);
                }
                return Task::none();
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
                // These settings name folders; any other key opens a file dialog.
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
                            open.own_process_group = true;
                            auto child = core::process::Child::start(open, {});
                            if (!child)
                                return fail(child.error().message);
                            // The process is kept in the shared state and not in the wizard, so it
                            // outlasts the wizard that launched it until poll finds it ended and
                            // removes it.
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
                if (m.path) {
                    app.projects_dir = fs::path(*m.path);
                    save_studio_config(app);
                }
                return Task::none();
            },
            [&](message::Discovered& m) {
                // A cleared ticket is an empty optional and equals no message's ticket, so this
                // one comparison rejects both late and unexpected answers.
                if (!w || w->discovery != m.ticket)
                    return Task::none();
                w->discovery.reset();
                if (!m.findings)
                    w->discovery_failed = true;
                else
                    w->plan = wizard::MachineSetup::plan(w->machine, *m.findings);
                return Task::none();
            },
            [&](message::Installed& m) { return installed(app, m); },
            [&](message::Reached& m) {
                // The ticket is cleared before the result is stored, which allows the next test. A
                // job that never answered still leaves a visible Untested result, so the wizard
                // does not keep waiting.
                if (w && w->reaching == m.ticket) {
                    w->reaching.reset();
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
                if (!w || !w->proving || w->proving->ticket != m.ticket)
                    return Task::none();
                // Without an answer, a failed proof is put together from the stored candidate,
                // which is why the proving entry is cleared only afterwards.
                if (m.proof)
                    w->proof = std::move(*m.proof);
                else
                    w->proof =
                        wizard::Proof{w->proving->candidate.target.name, std::string(w->proving->candidate.sample->id),
                                      wizard::proof::Failed{"the proof build stopped without answering"}};
                w->proving.reset();
                return Task::none();
            },
            [&](message::Refreshed& m) {
                // The headline may be empty, either because there was none or because the fetch
                // failed, and it then clears the note without reporting an error.
                if (w && w->refresh == m.ticket) {
                    w->refresh.reset();
                    w->refresh_note = std::move(m.headline);
                }
                return Task::none();
            },
        },
        message);
}

} // namespace studio::app::wizard_flow
