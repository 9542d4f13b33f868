#pragma once

// The questions a run asks before it can be planned (which machine, which configuration, drive or mode, or
// a missing emulator or machine), the answers that confirm them, and the answers remembered for next time.
// Opening a floppy or HDF prompt reads the shared set-up and the configuration folders, and is meant for a
// blocking job; an answer that needs the set-up or plans the run (which may ask the keychain) comes back
// as a job for the blocking pool.

#include <file_manager/config/config.hpp>
#include <file_manager/config/notice.hpp>
#include <file_manager/emulators/emulator.hpp>

#include <run/credentials/keychain.hpp>
#include <run/run_plan.hpp>
#include <run/setup/setup_file.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_manager::run_choices {

using emulators::Emulator;

enum class Question : std::uint8_t { LoadAddress = 0, D81Machine = 1 };

struct Choice {
    Question question = Question::LoadAddress;
    std::uint16_t load_address = 0;
    std::filesystem::path path;
    std::string name;
    friend bool operator==(const Choice&, const Choice&) = default;
};
struct EmulatorMissing {
    Emulator emulator = Emulator::Vice;
    std::string message;
    friend bool operator==(const EmulatorMissing&, const EmulatorMissing&) = default;
};
struct MachineMissing {
    std::uint8_t section = 1; // connections section: 1 C64 Ultimate, 2 Apollo, 3 MEGA65
    std::string message;
    friend bool operator==(const MachineMissing&, const MachineMissing&) = default;
};
// The configuration files a floppy or HDF prompt offers, and which one is selected.
struct ConfigPrompt {
    std::filesystem::path path;
    std::string name;
    std::string title;
    std::vector<std::filesystem::path> configs;
    std::vector<std::filesystem::path> folders;
    std::size_t selected = 0;
    friend bool operator==(const ConfigPrompt&, const ConfigPrompt&) = default;
};
struct FloppyPrompt : ConfigPrompt {
    Emulator emulator = Emulator::Amiberry;
    std::uint8_t drive = 0; // DF0 to DF3
    friend bool operator==(const FloppyPrompt&, const FloppyPrompt&) = default;
};
struct HdfPrompt : ConfigPrompt {
    std::uint8_t mode = 0; // 0 boot, 1 attach
    Emulator emulator = Emulator::Amiberry;
    friend bool operator==(const HdfPrompt&, const HdfPrompt&) = default;
};
struct DiskPrompt {
    std::filesystem::path path;
    std::string name;
    std::string title;
    std::uint8_t mode = 0; // 0 mount, 1 mount and run the first program
    friend bool operator==(const DiskPrompt&, const DiskPrompt&) = default;
};
struct D81Prompt : DiskPrompt {};
struct UltimateDiskPrompt : DiskPrompt {};

using RunPrompt =
    std::variant<Choice, EmulatorMissing, MachineMissing, FloppyPrompt, HdfPrompt, D81Prompt, UltimateDiskPrompt>;

// The remembered answers, one per key of the settings' "run" object.
enum class RunKey : std::uint8_t {
    Amiga,
    FloppyEmulator,
    FloppyConfig,
    FloppyDrive,
    HdfConfig,
    HdfMode,
    D81Mode,
    UltimateDiskMode,
};
struct Remember {
    RunKey key;
    std::string value;
    friend bool operator==(const Remember&, const Remember&) = default;
};

// The remembered answers the prompts start from: the settings file's run choices.
using Remembered = RunSettings;

// What the choices need of the file manager.
struct RunServices {
    run::setup::SetupFile setup_file;
    std::shared_ptr<run::credentials::Keychain> keychain;
    std::optional<std::string> search_path; // PATH
    std::optional<std::filesystem::path> home;
    std::filesystem::path settings_folder; // where the HDF boot configuration is written

    // The folder of the file manager's settings file, "." for a path without one.
    static std::filesystem::path folder_of(const std::filesystem::path& config_path) {
        return config_path.has_parent_path() ? config_path.parent_path() : std::filesystem::path(".");
    }
};

// A plan for the host to start, with its label.
struct HostRun {
    run::RunPlan plan;
    std::string label;
};

// What a run job found: notices, a plan for the host, answers to remember, or a prompt to show instead.
struct RunOutcome {
    std::vector<Notice> notices;
    std::optional<HostRun> execute;
    std::vector<Remember> remember;
    std::optional<RunPrompt> prompt;
};
using RunJob = std::function<RunOutcome()>;

// What handling one answer comes to on the interface thread.
struct ChoiceStep {
    bool close_card = false;       // the prompt was taken
    std::optional<RunPrompt> show; // a prompt to show now
    std::vector<Notice> notices;
    std::optional<RunJob> job; // the planning, for a blocking task
};

// Running a file in an emulator: readiness, then the plan ("VICE — game.prg").
RunJob run_in(const RunServices& services, std::filesystem::path path, std::string name, Emulator emulator,
              std::string kind);

// Prompts.
ChoiceStep ask_floppy(const RunServices& services, const std::filesystem::path& path, const std::string& name,
                      const Remembered& remembered);
ChoiceStep ask_hdf(const RunServices& services, const std::filesystem::path& path, const std::string& name,
                   const Remembered& remembered);
ChoiceStep ask_ultimate_disk(const std::filesystem::path& path, const std::string& name, const Remembered& remembered);

// Answers.
ChoiceStep prompt_choice(std::optional<RunPrompt>& prompt, const RunServices& services, const Remembered& remembered,
                         std::uint8_t choice);
void floppy_config_selected(std::optional<RunPrompt>& prompt, std::size_t index);
void floppy_drive_selected(std::optional<RunPrompt>& prompt, std::uint8_t drive);
void hdf_config_selected(std::optional<RunPrompt>& prompt, std::size_t index);
void hdf_mode_selected(std::optional<RunPrompt>& prompt, std::uint8_t mode);
void d81_mode_selected(std::optional<RunPrompt>& prompt, std::uint8_t mode);
void ultimate_disk_mode_selected(std::optional<RunPrompt>& prompt, std::uint8_t mode);
ChoiceStep run_floppy(std::optional<RunPrompt>& prompt, const RunServices& services);
ChoiceStep run_hdf(std::optional<RunPrompt>& prompt, const RunServices& services);
ChoiceStep run_d81(std::optional<RunPrompt>& prompt, const RunServices& services);
ChoiceStep run_ultimate_disk(std::optional<RunPrompt>& prompt, const RunServices& services);

// The Set up buttons: the id the host's machine settings open at. Both take the prompt.
std::string set_up_emulator(std::optional<RunPrompt>& prompt, Emulator amiga_choice);
std::string set_up_machine(std::optional<RunPrompt>& prompt);

} // namespace file_manager::run_choices

namespace file_manager::run_choices {

// Choosing the Amiga emulator for executables (RunKey::Amiga) or for floppy images (RunKey::FloppyEmulator):
// the answer to remember, or the refusal when the settings file could not be read at start.
std::variant<Remember, Notice> choose_emulator(RunKey key, Emulator emulator, bool settings_readable);

} // namespace file_manager::run_choices
