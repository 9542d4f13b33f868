/*
 * Saves two text settings in the setup file: the program of the `mega65_tools_id` tool and the
 * drawer of the default Apollo machine. Each goes through a begin step that checks and trims the
 * input, a job that updates the file without touching the state, and an apply step that takes the
 * job's result back into the state. A failure shows both as a notice and in `retro_status`, which
 * a later success clears.
 */
#include <file_manager/app/machines_tools.hpp>

#include <run/text.hpp>

#include <fmt/format.h>

namespace file_manager::machines {

namespace {

void tools_failure(MachinesState& state, const run::setup::SetupError& error, const Notify& notify) {
    const Notice failure{error.message(), NoticeTone::Failure};
    state.retro_status = failure;
    notify(failure);
}

} // namespace

void etherload_input(MachinesState& state, std::string text) {
    state.etherload_input = std::move(text);
}
void drawer_input(MachinesState& state, std::string text) {
    state.drawer_input = std::move(text);
}

std::optional<std::string> begin_save_etherload(MachinesState& state, const SaveGuard& guard,
                                                const run::setup::SetupFile& file) {
    // An unchanged field returns before the guard is asked. The comparison uses the raw text, so
    // adding one space to a saved value counts as a change, though the trimmed value is the same.
    if (state.etherload_input == state.etherload_saved || !may_save_machine(state, guard, file))
        return std::nullopt;
    return std::string(run::text::trim(state.etherload_input));
}

std::optional<std::string> begin_save_drawer(MachinesState& state, const SaveGuard& guard,
                                             const run::setup::SetupFile& file) {
    if (state.drawer_input == state.drawer_saved || !may_save_machine(state, guard, file))
        return std::nullopt;
    return std::string(run::text::trim(state.drawer_input));
}

std::expected<void, run::setup::SetupError> save_etherload_job(const run::setup::SetupFile& file,
                                                               const std::string& value) {
    return file.update([&](run::setup::Setup& setup) -> std::expected<void, run::setup::SetupError> {
        setup.set_tool(mega65_tools_id, "program", value);
        return {};
    });
}

void apply_saved_etherload(MachinesState& state, const run::setup::SetupFile& file,
                           const std::expected<void, run::setup::SetupError>& saved, const Notify& notify) {
    if (!saved) {
        tools_failure(state, saved.error(), notify);
        return;
    }
    refresh_setup(state, file);
    state.retro_status.reset();
    notify(Notice{"etherload location saved.", NoticeTone::Neutral});
}

// The result has three cases: an error, success with no name when there is no Apollo, and success
// with the name of the machine that was set.
DrawerSaved save_drawer_job(const run::setup::SetupFile& file, const std::string& value) {
    return file.update([&](run::setup::Setup& setup) -> DrawerSaved {
        auto apollo = setup.default_machine(run::setup::Kind::Apollo);
        if (!apollo)
            return std::nullopt;
        if (auto set = setup.set_drawer(apollo->id, value); !set)
            return std::unexpected(set.error());
        return apollo->name;
    });
}

void apply_saved_drawer(MachinesState& state, const run::setup::SetupFile& file, const std::string& value,
                        const DrawerSaved& saved, const Notify& notify) {
    if (!saved) {
        tools_failure(state, saved.error(), notify);
        return;
    }
    // Only after both checks, for an error and for a missing name, may `**saved` be read below.
    if (!saved->has_value()) {
        const Notice attention{"No Apollo is saved, so there is no deploy drawer to set. Connect one first.",
                               NoticeTone::Attention};
        state.retro_status = attention;
        notify(attention);
        return;
    }
    refresh_setup(state, file);
    state.retro_status.reset();
    // An empty value is shown as "Personal:Sources", while the job stores the empty text itself.
    notify(Notice{fmt::format("{}: deploy drawer saved ({}).", **saved, value.empty() ? "Personal:Sources" : value),
                  NoticeTone::Neutral});
}

} // namespace file_manager::machines
