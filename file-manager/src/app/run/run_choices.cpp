/*
 * Decides what to ask before a run and turns the answers into jobs. The ask functions check that a
 * run could start, then return a step showing a prompt filled in from remembered choices, or a
 * notice saying why not. While a prompt is open, the selection functions edit it in place and
 * ignore messages meant for another type of prompt. Answering which machine to use, or going to
 * the set-up, empties the prompt, so whatever is needed from it has to be taken out first.
 */
#include <file_manager/app/run/run_choices.hpp>
#include <file_manager/emulators/amiga_choice.hpp>
#include <file_manager/emulators/classify.hpp>
#include <file_manager/emulators/configs.hpp>
#include <file_manager/emulators/readiness.hpp>

#include <run/context/setup_context.hpp>

#include <fmt/format.h>

namespace file_manager::run_choices {

namespace {

constexpr const char* settings_page = "Machine";

Notice choice_failure(std::string text) {
    return Notice{std::move(text), NoticeTone::Failure};
}

ChoiceStep failed(std::string text) {
    ChoiceStep step;
    step.notices.push_back(choice_failure(std::move(text)));
    return step;
}

ChoiceStep showing(RunPrompt prompt) {
    ChoiceStep step;
    step.show = std::move(prompt);
    return step;
}

// Finds the remembered configuration by its full path. If it was moved or deleted the first one is
// chosen, and with an empty list the result is still 0, so callers must compare it with the size
// before use.
std::size_t remembered_index(const std::vector<std::filesystem::path>& configs,
                             const std::optional<std::string>& remembered) {
    if (!remembered)
        return 0;
    for (std::size_t i = 0; i < configs.size(); ++i)
        if (configs[i].string() == *remembered)
            return i;
    return 0;
}

std::uint8_t mount_mode(const std::optional<std::string>& remembered) {
    // No remembered value, or one that is not recognised, means plain mounting, so a program is
    // run only if that was chosen before.
    return remembered == "mount-and-run" ? 1 : 0;
}

// Wraps a set-up that has already been read, so the readiness check and the search for
// configurations work from the same contents.
run::context::SetupContext context_over(const RunServices& services, run::setup::Setup setup) {
    return run::context::SetupContext(std::nullopt, services.keychain, settings_page, std::move(setup));
}

} // namespace

ChoiceStep ask_floppy(const RunServices& services, const std::filesystem::path& path, const std::string& name,
                      const Remembered& remembered) {
    auto setup = services.setup_file.read();
    if (!setup)
        return failed(fmt::format("Could not boot {}: {}", name, setup.error().message()));
    const Emulator emulator = emulators::amiga_emulator_in(remembered.floppy_emulator, *setup);
    // Checked before the configurations are searched for, so an emulator that cannot start is
    // reported first and the user is not asked to pick a configuration for it.
    if (auto reason = emulators::floppy_readiness(context_over(services, *setup), emulator, services.search_path))
        return showing(EmulatorMissing{emulator, std::move(*reason)});
    auto found = emulators::floppy_configs(*setup, services.home, emulator);
    FloppyPrompt prompt{{path, name, fmt::format("Boot {} in {}", name, emulators::label(emulator)),
                         std::move(found.configs), std::move(found.folders), 0},
                        emulator,
                        0};
    // Looks in prompt.configs because found.configs was moved into the prompt above.
    prompt.selected = remembered_index(prompt.configs, remembered.floppy_config);
    // A remembered "df2" selects drive 2. Without a match the drive stays at 0, the one that
    // boots.
    for (std::uint8_t drive = 0; drive < 4; ++drive)
        if (remembered.floppy_drive == fmt::format("df{}", drive))
            prompt.drive = drive;
    return showing(std::move(prompt));
}

ChoiceStep ask_hdf(const RunServices& services, const std::filesystem::path& path, const std::string& name,
                   const Remembered& remembered) {
    auto setup = services.setup_file.read();
    if (!setup)
        return failed(fmt::format("Could not run {}: {}", name, setup.error().message()));
    if (auto reason =
            emulators::floppy_readiness(context_over(services, *setup), Emulator::Amiberry, services.search_path))
        return showing(EmulatorMissing{Emulator::Amiberry, std::move(*reason)});
    auto found = emulators::floppy_configs(*setup, services.home, Emulator::Amiberry);
    HdfPrompt prompt{{path, name, fmt::format("Run {} in {}", name, "Amiberry"), std::move(found.configs),
                      std::move(found.folders), 0},
                     0,
                     Emulator::Amiberry};
    prompt.selected = remembered_index(prompt.configs, remembered.hdf_config);
    // Only "attach" gives mode 1, so booting from the disk is the default.
    prompt.mode = remembered.hdf_mode == "attach" ? 1 : 0;
    return showing(std::move(prompt));
}

ChoiceStep ask_ultimate_disk(const std::filesystem::path& path, const std::string& name, const Remembered& remembered) {
    const std::string extension = emulators::lower_extension(path.string());
    // The extension is compared without its dot. Formats outside these three end in a failure
    // notice, with a reason of its own for g64 and g71.
    if (extension == "d64" || extension == "d71" || extension == "d81") {
        UltimateDiskPrompt prompt;
        prompt.path = path;
        prompt.name = name;
        prompt.title = fmt::format("Open {} on C64 Ultimate", name);
        prompt.mode = mount_mode(remembered.ultimate_disk_mode);
        return showing(std::move(prompt));
    }
    const std::string reason =
        extension == "g64" || extension == "g71"
            ? fmt::format(".{} mounting is refused: the C64 Ultimate firmware 1.1.0 mount mapping is broken", extension)
            : fmt::format(".{} has no supported C64 Ultimate disk mount action", extension);
    return failed(fmt::format("Could not mount {}: {}", name, reason));
}

ChoiceStep prompt_choice(std::optional<RunPrompt>& prompt, const RunServices& services, const Remembered& remembered,
                         std::uint8_t choice) {
    ChoiceStep step;
    if (!prompt)
        return step;
    step.close_card = true;
    // The prompt is moved out and then reset, because a moved-from optional still counts as
    // filled. asked points into taken, which therefore has to live until the end of the function.
    const RunPrompt taken = std::move(*prompt);
    prompt.reset();
    const auto* asked = std::get_if<Choice>(&taken);
    // The card closes even when the open prompt was not this question or the number is out of
    // range; there is just no job to start.
    if (asked == nullptr || choice > 1)
        return step;
    if (asked->question == Question::LoadAddress) {
        step.job = choice == 0 ? run_in(services, asked->path, asked->name, Emulator::Vice, "c64-prg")
                               : run_in(services, asked->path, asked->name, Emulator::Xemu, "mega65-prg");
        return step;
    }
    if (choice == 0) {
        step.job = run_in(services, asked->path, asked->name, Emulator::Vice, "c64-image");
        return step;
    }
    // Whether Xemu is ready depends on the set-up, which is read off the interface thread.
    step.job = [services, path = asked->path, name = asked->name, mode = mount_mode(remembered.d81_mode)] {
        // Runs after prompt_choice has returned, so path, name and mode were copied in: taken is
        // gone by then, and remembered is only a reference.
        RunOutcome outcome;
        auto context =
            run::context::SetupContext::read(services.setup_file, services.keychain, std::nullopt, settings_page);
        if (!context) {
            outcome.notices.push_back(choice_failure(fmt::format("Could not run {}: {}", name, context.error())));
            return outcome;
        }
        if (auto reason = emulators::floppy_readiness(*context, Emulator::Xemu, services.search_path)) {
            outcome.prompt = EmulatorMissing{Emulator::Xemu, std::move(*reason)};
            return outcome;
        }
        D81Prompt d81;
        d81.path = path;
        d81.name = name;
        d81.title = fmt::format("Open {} in Xemu", name);
        d81.mode = mode;
        outcome.prompt = std::move(d81);
        return outcome;
    };
    return step;
}

void floppy_config_selected(std::optional<RunPrompt>& prompt, std::size_t index) {
    // An index past the end is ignored, so a list that had entries keeps a valid selection. With
    // three configurations, 2 is accepted and 3 is not.
    if (auto* floppy = prompt ? std::get_if<FloppyPrompt>(&*prompt) : nullptr; floppy && index < floppy->configs.size())
        floppy->selected = index;
}

void floppy_drive_selected(std::optional<RunPrompt>& prompt, std::uint8_t drive) {
    if (auto* floppy = prompt ? std::get_if<FloppyPrompt>(&*prompt) : nullptr)
        floppy->drive = drive;
}

void hdf_config_selected(std::optional<RunPrompt>& prompt, std::size_t index) {
    if (auto* hdf = prompt ? std::get_if<HdfPrompt>(&*prompt) : nullptr; hdf && index < hdf->configs.size())
        hdf->selected = index;
}

void hdf_mode_selected(std::optional<RunPrompt>& prompt, std::uint8_t mode) {
    if (auto* hdf = prompt ? std::get_if<HdfPrompt>(&*prompt) : nullptr)
        hdf->mode = mode;
}

void d81_mode_selected(std::optional<RunPrompt>& prompt, std::uint8_t mode) {
    if (auto* d81 = prompt ? std::get_if<D81Prompt>(&*prompt) : nullptr)
        d81->mode = mode;
}

void ultimate_disk_mode_selected(std::optional<RunPrompt>& prompt, std::uint8_t mode) {
    if (auto* disk = prompt ? std::get_if<UltimateDiskPrompt>(&*prompt) : nullptr)
        disk->mode = mode;
}

std::string set_up_emulator(std::optional<RunPrompt>& prompt, Emulator amiga_choice) {
    std::string id(emulators::id(amiga_choice));
    // The emulator named by the open prompt wins over the general Amiga choice. Its id is copied
    // before the reset, since missing points into the prompt.
    if (auto* missing = prompt ? std::get_if<EmulatorMissing>(&*prompt) : nullptr)
        id = emulators::id(missing->emulator);
    prompt.reset();
    return id;
}

std::string set_up_machine(std::optional<RunPrompt>& prompt) {
    // Section 1 is the fallback, so without a missing-machine prompt the C64 Ultimate settings are
    // opened.
    std::uint8_t section = 1;
    if (auto* missing = prompt ? std::get_if<MachineMissing>(&*prompt) : nullptr)
        section = missing->section;
    prompt.reset();
    switch (section) {
    case 2:
        return "apollo";
    case 3:
        return "mega65-etherload";
    default:
        return "c64-ultimate";
    }
}

} // namespace file_manager::run_choices

namespace file_manager::run_choices {

std::variant<Remember, Notice> choose_emulator(RunKey key, Emulator emulator, bool settings_readable) {
    // Saves nothing itself: the caller gets either the key and id to store or a notice to show.
    // Refusing when the settings could not be read avoids promising a choice that would not be
    // kept.
    if (settings_readable)
        return Remember{key, std::string(emulators::id(emulator))};
    return Notice{fmt::format("The config file could not be read, so the {} choice cannot be saved.",
                              key == RunKey::Amiga ? "Amiga emulator" : "floppy emulator"),
                  NoticeTone::Failure};
}

} // namespace file_manager::run_choices
