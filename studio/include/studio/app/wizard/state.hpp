#pragma once

// What the studio holds of the Set Up Machine wizard and its machine chooser, and the messages that drive
// them. Plain data; the flow lives in flow.hpp, the views in view.hpp.
//
// Every background job (discovery, install, the checks, the manifest refresh) runs off the interface
// thread and answers with one message carrying the ticket of the slot that started it. A slot holds the
// ticket while its job runs; emptying or refilling the slot abandons the job, whose late answer no longer
// matches and is dropped.

#include <core/outlined_variant.hpp>
#include <studio/build/contract.hpp>
#include <studio/discovery/discovery.hpp>
#include <studio/manifest/install.hpp>
#include <studio/manifest/pin.hpp>
#include <studio/samples/samples.hpp>
#include <studio/app/wizard/checks.hpp>
#include <studio/app/wizard/machine_setup.hpp>

#include <run/setup/setup_file.hpp>

#include <core/process.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A message that a background job sends back says so with `static constexpr bool answers_job = true;` in its
// struct: an open menu lets it through (`menu_bar::swallowed_by_menu`) instead of dropping it.
namespace studio::app::wizard_flow {

using Ticket = std::uint64_t;
using Tools = wizard::Tools;
using Pair = std::pair<std::string, std::string>; // (adapter, field)

struct Note {
    std::string text;
    build::Tone tone = build::Tone::Good;
    bool operator==(const Note&) const = default;
};

// The install thread's latest progress report, read by the studio's tick.
struct InstallProgress {
    std::mutex mutex;
    std::optional<manifest::Progress> last;
};

struct InstallSlot {
    Ticket ticket = 0;
    manifest::Pin pin;
    std::shared_ptr<InstallProgress> shared = std::make_shared<InstallProgress>();
    std::optional<manifest::Progress> progress;
};

struct AllowNote {
    std::string text;
    std::string adapter;
    std::string field;
    bool success = false;
};

struct Proving {
    wizard::Candidate candidate;
    Ticket ticket = 0;
};

struct Wizard {
    // Tells this wizard from the one opened after it (for the same machine or another).
    Ticket opened = 0;
    std::string machine;
    ::run::setup::SetupFile setup{std::filesystem::path()};
    Tools tools;
    std::optional<wizard::MachineSetup> plan;
    wizard::Stage stage = wizard::Stage::Languages;
    std::vector<std::string> queue;
    std::optional<Ticket> discovery;
    bool discovery_failed = false;
    std::optional<std::size_t> applied;
    // The write of the suggested tool paths on the pool.
    std::optional<Ticket> applying;
    // The look at what is installed (the pinned tools, a compiler for source builds) on the pool, and what it
    // found.
    std::optional<Ticket> looking;
    std::vector<manifest::Pin> pins;
    std::vector<Pair> installed;
    std::optional<std::string> no_compiler;
    std::optional<InstallSlot> install;
    std::optional<Note> install_note;
    std::optional<Ticket> refresh;
    std::optional<std::string> refresh_note;
    std::optional<AllowNote> allow_note;
    std::string host;
    std::string drawer;
    std::string address;
    bool manual_address = false;
    // A job writing the host, the drawer, the address or a picked path into the shared set-up.
    std::optional<Ticket> saving;
    std::optional<Ticket> reaching;
    std::optional<wizard::Reach> reach;
    std::optional<Ticket> drawer_checking;
    std::optional<wizard::DrawerCheck> drawer_check;
    std::optional<Ticket> listening;
    std::optional<wizard::mega65_connection::Heard> listen;
    std::optional<std::string> language;
    std::optional<std::string> emulator;
    std::optional<Proving> proving;
    std::optional<wizard::Proof> proof;
    std::vector<std::pair<std::string, std::filesystem::path>> copies;
    std::optional<Note> copy_note;

    // tools[tool][key], trimmed, when it is a non-empty text.
    std::optional<std::string> tool_setting(std::string_view tool, std::string_view key) const;
    const wizard::Row* chosen_emulator() const;
    std::optional<wizard::Candidate> candidate() const;
    void remember_copy(std::string sample, std::filesystem::path path);
};

// What the flow reaches outside itself; tests stand in for the network, the disk and the tools.
struct Services {
    std::function<std::vector<manifest::Pin>()> pins;
    std::function<std::vector<discovery::Discovered>(const discovery::Configured&)> discover;
    std::function<manifest::Installed<std::filesystem::path>(const manifest::Pin&, const manifest::ProgressFn&)>
        install;
    std::function<std::optional<std::string>()> refresh; // the refresh's headline
    std::function<std::optional<std::string>(const std::string& machine)> no_compiler;
    wizard::ProofLimits proof_limits;

    static Services standard();
};

// An emulator started so the user can set it up. It is reaped once it ends; when the studio quits first it
// stays open, left to the system to reap.
class LaunchedTool {
  public:
    explicit LaunchedTool(core::process::Child child) : child_(std::move(child)) {}
    LaunchedTool(LaunchedTool&&) noexcept = default;
    LaunchedTool& operator=(LaunchedTool&& other) noexcept {
        if (this != &other) {
            leave();
            child_ = std::move(other.child_);
        }
        return *this;
    }
    LaunchedTool(const LaunchedTool&) = delete;
    LaunchedTool& operator=(const LaunchedTool&) = delete;
    ~LaunchedTool() { leave(); }

    pid_t pid() const { return child_.pid(); }
    // Reaps the tool when it has ended.
    bool ended() { return child_.try_wait().has_value(); }

  private:
    void leave() {
        if (child_.pid() > 0 && !child_.try_wait())
            (void)child_.release();
    }

    core::process::Child child_;
};

struct State {
    std::optional<Wizard> wizard;
    std::optional<wizard::Chooser> chooser;
    std::optional<InstallSlot> outside_install;
    Ticket next_ticket = 1;
    // The latest look at which machines are set up, for the chooser opened again; other answers are dropped.
    Ticket chooser_check = 0;
    Services services = Services::standard();
    // Emulators started so the user can set them up, until each ends (the tick reaps them).
    std::vector<LaunchedTool> emulators;

    Ticket ticket() { return next_ticket++; }
};

// The messages of the wizard, its chooser and the jobs they start.
namespace message {
struct OpenWizard {
    std::string machine;
};
struct OpenChooser {};
struct ChooserToggle {
    std::string machine;
};
struct ChooserStart {};
struct ChooserClose {};
struct Stage {
    wizard::Stage stage = wizard::Stage::Languages;
};
struct Reprobe {};
struct Finish {};
struct ChooseLanguage {
    std::string adapter;
};
struct ChooseEmulator {
    std::string adapter;
};
struct HostChanged {
    std::string text;
};
struct DrawerChanged {
    std::string text;
};
struct AddressChanged {
    std::string text;
};
struct SaveHost {};
struct SaveDrawer {};
struct SaveAddress {};
struct UseAddress {
    std::string address;
};
struct ToggleManualAddress {};
struct TestConnection {};
struct CheckDrawer {};
struct ListenMega65 {};
struct Install {
    std::string adapter;
    std::string field;
};
struct Allow {
    std::string adapter;
    std::string field;
};
struct CheckTools {};
struct CopySample {
    std::string sample;
};
struct OpenSample {
    std::string sample;
};
struct Browse {
    std::string machine;
    std::string adapter;
    std::string key;
};
struct SettingPicked {
    std::string machine;
    std::string adapter;
    std::string key;
    std::optional<std::string> path;
};
struct OpenEmulator {
    std::string adapter;
};
struct BrowseProjectsDir {};
struct ProjectsDirPicked {
    std::optional<std::string> path;
};
// Answers of the background jobs; none means the job ended without answering.
struct Discovered {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::optional<std::vector<discovery::Discovered>> findings;
    // Why the shared set-up's tools could not be read for it.
    std::optional<std::string> unreadable;
};
struct Installed {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::optional<manifest::Installed<std::filesystem::path>> result;
    // Why an installed tool could not be recorded in the shared set-up.
    std::optional<std::string> unrecorded;
};
// What the install job gives: the install's outcome, and why it could not be recorded.
struct InstallDone {
    manifest::Installed<std::filesystem::path> result;
    std::optional<std::string> unrecorded;
};
struct Reached {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::optional<wizard::Reach> reach;
};
struct DrawerChecked {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::optional<wizard::DrawerCheck> check;
};
struct Heard {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::optional<wizard::mega65_connection::Heard> heard;
};
struct Proved {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::optional<wizard::Proof> proof;
};
struct Refreshed {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::optional<std::string> headline;
};
// What a job found installed: this build's pins, those of them already installed, and why MEGA65 has no
// compiler to build its tools from source (none when it has one).
struct LookedAround {
    std::vector<manifest::Pin> pins;
    std::vector<Pair> installed;
    std::optional<std::string> no_compiler;
};
struct Looked {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::optional<LookedAround> found;
};
// One connection value of a kind's default machine ("c64-ultimate", "mega65-etherload", "apollo"), as typed, to
// be written, and what the wizard goes on with once it is.
enum class After : std::uint8_t { Nothing, Reach, DrawerCheck };
struct FieldSave {
    std::string kind;
    std::string key;
    std::string typed;
    After after = After::Nothing;
};
// A job wrote into the shared set-up for the wizard: why it could not (none when it did), the machine's tools
// and the set-up as the file holds them afterwards, the set-up under the number of its read (see setup_reads).
struct SetupWrite {
    std::optional<std::string> failure;
    std::expected<Tools, std::string> tools;
    std::uint64_t read_number = 0;
    std::expected<::run::setup::Setup, std::string> setup;
};
struct FieldSaved {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    FieldSave save;
    std::optional<SetupWrite> done;
};
// A path picked with Browse… was written as a tool setting.
struct PathSaved {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::string machine;
    std::optional<SetupWrite> done;
};
// A job wrote the suggested tool paths of a machine into the shared set-up: how many it wrote (or why it could
// not), and the machine's tools as the file holds them afterwards.
struct AppliedWrite {
    std::expected<std::size_t, std::string> count;
    std::expected<Tools, std::string> tools;
};
struct Applied {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    Ticket wizard = 0;
    std::string machine;
    std::optional<AppliedWrite> done;
    // Whether a success becomes the notice (not when opening a sample says where it went).
    bool announce = true;
};
// A sample's copy into the projects folder ended.
struct SampleCopied {
    static constexpr bool answers_job = true;
    std::string sample;
    samples::CopyOutcome outcome;
};
// A sample to open is in the projects folder (made the chosen emulator's default when one was chosen): its
// folder, or the failure sentence.
struct SampleReady {
    static constexpr bool answers_job = true;
    std::string sample;
    std::expected<std::filesystem::path, std::string> folder;
};
// A job looked at which machines the chooser opened again shows as set up.
struct ChooserChecked {
    static constexpr bool answers_job = true;
    Ticket ticket = 0;
    std::vector<std::string> set_up;
};
} // namespace message

using MessageVariant =
    std::variant<message::OpenWizard, message::OpenChooser, message::ChooserToggle, message::ChooserStart,
                 message::ChooserClose, message::Stage, message::Reprobe, message::Finish, message::ChooseLanguage,
                 message::ChooseEmulator, message::HostChanged, message::DrawerChanged, message::AddressChanged,
                 message::SaveHost, message::SaveDrawer, message::SaveAddress, message::UseAddress,
                 message::ToggleManualAddress, message::TestConnection, message::CheckDrawer, message::ListenMega65,
                 message::Install, message::Allow, message::CheckTools, message::CopySample, message::OpenSample,
                 message::Browse, message::SettingPicked, message::OpenEmulator, message::BrowseProjectsDir,
                 message::ProjectsDirPicked, message::Discovered, message::Installed, message::Reached,
                 message::DrawerChecked, message::Heard, message::Proved, message::Refreshed, message::SampleCopied,
                 message::SampleReady, message::Looked, message::Applied, message::FieldSaved, message::PathSaved,
                 message::ChooserChecked>;

// Copied, moved and destroyed out of line, in message.cpp (see core::Outlined).
struct Message : core::Outlined<MessageVariant> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

} // namespace studio::app::wizard_flow

extern template class core::Outlined<studio::app::wizard_flow::MessageVariant>;
