// What the wizard writes into the shared set-up: the suggested tool paths, the machines' connection values and
// the paths picked with Browse…; each write's answer becomes the studio's read of the set-up.

#include "steps.hpp"

#include <transfer/apollo/apollo.hpp>
#include <transfer/machine_address.hpp>

#include <core/debug_text.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_flow {
using message::After;
using message::FieldSave;
using message::SetupWrite;
namespace {

std::string trimmed(std::string_view text) {
    return std::string(core::utf8::trim(text));
}

// A job writes into the shared set-up with `write`, then reads back the machine's tools and the set-up.
template <class Write> SetupWrite write_setup(const ::run::setup::SetupFile& file, std::uint64_t number, Write write) {
    SetupWrite done{write(file), std::unexpected(std::string()), number, std::unexpected(std::string())};
    if (auto read = file.read()) {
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
    setup_reads::answered(app, done->read_number, std::move(done->setup));
    if (done->failure) {
        app.set_notice(notice_failure(std::move(*done->failure)));
        return false;
    }
    if (!done->tools) {
        app.set_notice(notice_failure(done->tools.error()));
        return false;
    }
    if (w != nullptr)
        w->tools = std::move(*done->tools);
    return true;
}

// One connection value is written by a job; `FieldSaved` goes on.
Task save_field(StudioApp& app, FieldSave save) {
    auto& state = app.setup_wizard;
    auto& w = *state.wizard;
    Ticket ticket = state.ticket();
    w.saving = ticket;
    return job(
        [file = w.setup, number = setup_reads::ask(app), save] {
            return write_setup(file, number, [&](const ::run::setup::SetupFile& f) -> std::optional<std::string> {
                if (auto saved = save_machine_field(f, save.kind, save.key, save.typed); !saved)
                    return sentence_of(std::move(saved.error()));
                return std::nullopt;
            });
        },
        [ticket, save](std::optional<SetupWrite> done) {
            return message::FieldSaved{ticket, save, std::move(done)};
        });
}

} // namespace

// The suggested tool paths are written by a job; `Applied` tells how it went.
Task apply_wizard(StudioApp& app, bool announce) {
    auto& state = app.setup_wizard;
    auto& w = state.wizard;
    if (!w || !w->plan)
        return Task::none();
    auto suggestions = w->plan->suggestions();
    Ticket ticket = state.ticket();
    w->applying = ticket;
    return job(
        [file = w->setup, suggestions = std::move(suggestions)] {
            auto written =
                file.update([&](::run::setup::Setup& setup) -> std::expected<std::size_t, ::run::setup::SetupError> {
                    std::size_t count = 0;
                    for (const auto& s : suggestions)
                        if (setup.adopt_tool(s.adapter, s.field, s.path).outcome ==
                            ::run::setup::ToolAdoption::Outcome::Adopted)
                            ++count;
                    return count;
                });
            message::AppliedWrite done{0, with_sentence(machine_tools(file))};
            if (written)
                done.count = *written;
            else
                done.count = std::unexpected(written.error().message());
            return done;
        },
        [ticket, opened = w->opened, machine = w->machine, announce](std::optional<message::AppliedWrite> done) {
            return message::Applied{ticket, opened, machine, std::move(done), announce};
        });
}

Task applied(StudioApp& app, message::Applied& m) {
    auto& state = app.setup_wizard;
    auto& w = state.wizard;
    const bool same = w && w->opened == m.wizard;
    // Of several applies of one wizard, the last one asked says how many it wrote.
    const bool latest = same && w->applying == m.ticket;
    if (latest)
        w->applying.reset();
    setup_reads::changed(app);
    if (!m.done) {
        app.set_notice(notice_failure(fmt::format("{}: writing the tool paths stopped without answering", m.machine)));
        if (latest)
            w->applied = 0;
        return Task::none();
    }
    auto& done = *m.done;
    if (!done.count) {
        app.set_notice(notice_failure(done.count.error()));
    } else if (*done.count > 0 && m.announce) {
        app.set_notice(
            notice_good(fmt::format("{}: wrote {} tool path(s) to this machine's settings", m.machine, *done.count)));
    }
    if (latest)
        w->applied = done.count.value_or(0);
    if (!done.tools) {
        app.set_notice(notice_failure(done.tools.error()));
        return Task::none();
    }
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

std::string host_kind(const Wizard& w) {
    return w.machine == "c64" ? "c64-ultimate" : w.machine == "amiga" ? "apollo" : "";
}

// The typed host, when it differs from the set-up's: the save that writes it, going on with `after`.
std::optional<Task> host_save(StudioApp& app, After after) {
    auto& w = *app.setup_wizard.wizard;
    const std::string kind = host_kind(w);
    if (kind.empty())
        return std::nullopt;
    std::string typed = trimmed(w.host);
    if (setting_in(w.tools, kind, "host").value_or("") == typed) {
        w.host = typed;
        return std::nullopt;
    }
    // An address the clients could not use is never saved: Run, Connections and the checks all read it.
    if (auto address = transfer::parse_machine_address(typed); !typed.empty() && !address) {
        app.set_notice(notice_failure(address.error()));
        return Task::none();
    }
    return save_field(app, {kind, "host", typed, after});
}

// The typed drawer, when it differs from the set-up's: its save; a drawer without its volume is refused (the
// notice says so, and the task is none).
std::optional<Task> drawer_save(StudioApp& app, After after) {
    auto& w = *app.setup_wizard.wizard;
    std::string typed = trimmed(w.drawer);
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
    return save_field(app, {"mega65-etherload", "address", trimmed(w.address), After::Nothing});
}

Task field_saved(StudioApp& app, message::FieldSaved& m) {
    auto& w = app.setup_wizard.wizard;
    const bool same = w && w->saving == m.ticket;
    if (same)
        w->saving.reset();
    if (!take_write(app, same ? &*w : nullptr, m.done, m.save.key) || !same)
        return Task::none();
    const auto& typed = m.save.typed;
    if (m.save.key == "host") {
        w->host = typed;
        w->reach.reset();
        w->reaching.reset();
        w->drawer_check.reset();
        w->drawer_checking.reset();
        const std::string label = m.save.kind == "apollo" ? "Apollo" : "C64 Ultimate";
        app.set_notice(notice_good(typed.empty() ? fmt::format("{}: host cleared", label)
                                                 : fmt::format("{}: Studio will deploy to {}", label, typed)));
    } else if (m.save.key == "drawer") {
        w->drawer = typed;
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

Task browse(const message::Browse& m, bool folder) {
    gui::FileDialog dialog;
    dialog.kind = folder ? gui::FileDialog::Kind::PickFolder : gui::FileDialog::Kind::OpenFile;
    dialog.title = folder ? "Choose folder" : "Choose file";
    return gui::file_dialog(std::move(dialog), [m](std::vector<std::string> paths) {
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
    if (!take_write(app, w ? &*w : nullptr, m.done, "path") || !w || m.machine != w->machine)
        return Task::none();
    return reprobe_wizard(app);
}

} // namespace studio::app::wizard_flow
