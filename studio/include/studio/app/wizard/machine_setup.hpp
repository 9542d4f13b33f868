#pragma once

// The static model behind the Set Up Machine wizard: what each machine needs, and the plan built from what
// tool discovery found.

#include <studio/build/contract.hpp>
#include <studio/discovery/discovery.hpp>
#include <studio/manifest/pin.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace studio::wizard {

enum class NeedKind { Language = 0, Emulator = 1, Hardware = 2, Dependency = 3, Companion = 4 };
enum class Stage { Languages = 0, Emulators = 1, Hardware = 2, FirstProgram = 3 };

Stage stage_of(NeedKind kind);

struct Need {
    std::string_view adapter;
    std::string_view field;
    std::string_view label;
    std::string_view explanation;
    NeedKind kind = NeedKind::Language;
    bool secondary = false;
};

struct Machine {
    std::string_view id;
    std::vector<Need> needs;
    std::optional<std::string_view> hardware_phrase;
    std::optional<std::string_view> network_kind;
};

const std::vector<Machine>& machines();
const Machine* machine(std::string_view id);

struct VersionCheck {
    bool tested = false;
    std::string found;
    std::string known;
};

struct Row {
    discovery::Finding finding;
    std::optional<VersionCheck> version_check;
    Need need;
    const discovery::Probe* probe = nullptr;

    // The pin offered for download, given the (adapter, field) pairs already installed.
    std::optional<manifest::Pin> download(const std::vector<std::pair<std::string, std::string>>& installed,
                                          const std::vector<manifest::Pin>& pins) const;
};

struct StageStatus {
    bool done = false;
    bool failing = false;
    bool attention = false;
};

struct Suggestion {
    std::string adapter;
    std::string field;
    std::string path;
};

struct MachineSetup {
    std::vector<Row> rows;
    std::string machine;

    static MachineSetup plan(std::string_view machine, const std::vector<discovery::Discovered>& findings);
    std::vector<Stage> stages() const;
    std::vector<const Row*> stage_rows(Stage stage) const;
    std::vector<const Row*> companions_for(std::string_view adapter) const;
    std::vector<const Row*> failures() const;
    std::vector<std::string> buildable_toolchains() const;
    std::vector<Suggestion> suggestions() const;
    StageStatus stage_status(Stage stage) const;
};

std::string purpose(Stage stage, std::string_view machine_label);

// tools.<adapter>.<field> of the shared set-up.
using Tools = std::map<std::string, std::map<std::string, std::string>>;

struct Chooser {
    std::vector<std::pair<std::string, bool>> options;
    std::vector<std::string> set_up;
    bool reopened = false;

    static Chooser first_start();
    static Chooser reopen(const Tools& tools);
    void toggle(std::string_view id);
    std::vector<std::string> chosen() const;
};

// True when one of the machine's languages is available with the runtimes it needs.
bool is_set_up(std::string_view machine, const Tools& tools);
// The chooser's machines that are set up; it looks at the tools' files, so it runs in a job.
std::vector<std::string> set_up_machines(const Tools& tools);

std::vector<std::string> languages(std::string_view machine);
std::optional<std::string> language_for(std::string_view machine, std::string_view adapter);
std::optional<std::string> choice_label(std::string_view machine, std::string_view adapter);
std::string invitation(std::string_view machine);
// The set-up entry that mends a build refused for want of a tool on this machine, if it has one.
std::optional<std::string> offer_for(build::Remedy remedy, std::string_view machine);
// "Commodore 64", "MEGA65" or "Amiga"; an unknown id is given back as it is.
std::string machine_name(std::string_view machine);
std::string menu_label(std::string_view machine);

} // namespace studio::wizard
