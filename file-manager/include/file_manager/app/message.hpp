#pragma once

// Every input of the file manager as one value: window events and keys, clicks and edits of its views,
// timer ticks, menu commands and the results of background work. Messages own their payloads and copy
// deeply, so views and menu tables may keep prepared ones.

#include <core/outlined_variant.hpp>
#include <file_manager/app/command.hpp>
#include <file_manager/app/app_state.hpp>
#include <file_manager/app/context/head_facts.hpp>
#include <file_manager/app/connect_tasks/retro_tasks.hpp>
#include <file_manager/app/connect_tasks/sshfs_tasks.hpp>
#include <file_manager/app/hex/hex_viewer.hpp>
#include <file_manager/app/machines/machines_looks.hpp>
#include <file_manager/app/machines/machines_removal.hpp>
#include <file_manager/app/machines/machines_tools.hpp>
#include <file_manager/config/config.hpp>
#include <file_manager/emulators/emulator.hpp>
#include <file_manager/pane/pane_tasks.hpp>
#include <file_manager/places/places.hpp>
#include <file_manager/sources/approval.hpp>
#include <file_manager/transfer/operation.hpp>

#include <gui/event.hpp>
#include <gui/keyboard.hpp>
#include <gui/widgets/scrollable.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_manager::app {

struct Message;

// What the user asked of an entry: open it, run it in an emulator, or run it on the default machine.
enum class OpenMode : std::uint8_t { Open = 0, Run = 1, RunOnMachine = 2 };

namespace run_msg {
struct HeadRead {
    std::string name;
    std::expected<std::pair<std::filesystem::path, std::vector<std::uint8_t>>, std::string> result;
    OpenMode mode = OpenMode::Open;
    // Decided beside the read, off the interface thread (they read the file's status and the mounts).
    context::HeadFacts facts{};
};
struct PromptChoice {
    std::uint8_t choice = 0;
};
struct RunCursor {};
struct RunCursorOnMachine {};
struct SetUpEmulator {};
struct SetUpMachine {};
struct EmulatorFieldInput {
    std::string tool;
    std::string key;
    std::string value;
};
struct BrowseEmulatorField {
    std::string tool;
    std::string key;
    bool folder = false;
};
struct EmulatorFieldPicked {
    std::optional<std::string> path;
    std::string tool;
    std::string key;
};
struct SaveEmulators {};
struct ChooseAmigaEmulator {
    emulators::Emulator emulator = emulators::Emulator::Amiberry;
};
struct ChooseFloppyEmulator {
    emulators::Emulator emulator = emulators::Emulator::Amiberry;
};
struct EtherloadInput {
    std::string text;
};
struct SaveEtherload {};
struct DrawerInput {
    std::string text;
};
struct SaveDrawer {};
struct FloppyConfigSelected {
    std::size_t index = 0;
};
struct FloppyDriveSelected {
    std::uint8_t drive = 0;
};
struct RunFloppy {};
struct HdfConfigSelected {
    std::size_t index = 0;
};
struct HdfModeSelected {
    std::uint8_t mode = 0;
};
struct RunHdf {};
struct D81ModeSelected {
    std::uint8_t mode = 0;
};
struct RunD81 {};
struct UltimateDiskModeSelected {
    std::uint8_t mode = 0;
};
struct RunUltimateDisk {};
// What a run's job found off the interface thread (it may wait for the set-up or the keychain): none when
// it did not answer within its time limit. `ticket` tells it apart from a request since replaced or left.
struct Planned {
    std::uint64_t ticket = 0;
    std::optional<run_choices::RunOutcome> outcome;
};
} // namespace run_msg

using RunMessageVariant =
    std::variant<run_msg::HeadRead, run_msg::PromptChoice, run_msg::RunCursor, run_msg::RunCursorOnMachine,
                 run_msg::SetUpEmulator, run_msg::SetUpMachine, run_msg::EmulatorFieldInput,
                 run_msg::BrowseEmulatorField, run_msg::EmulatorFieldPicked, run_msg::SaveEmulators,
                 run_msg::ChooseAmigaEmulator, run_msg::ChooseFloppyEmulator, run_msg::EtherloadInput,
                 run_msg::SaveEtherload, run_msg::DrawerInput, run_msg::SaveDrawer, run_msg::FloppyConfigSelected,
                 run_msg::FloppyDriveSelected, run_msg::RunFloppy, run_msg::HdfConfigSelected, run_msg::HdfModeSelected,
                 run_msg::RunHdf, run_msg::D81ModeSelected, run_msg::RunD81, run_msg::UltimateDiskModeSelected,
                 run_msg::RunUltimateDisk, run_msg::Planned>;
// Copied, moved and destroyed out of line, in message.cpp (see core::Outlined).
struct RunMessage : core::Outlined<RunMessageVariant> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

namespace context_msg {
struct Show {
    EntryId entry;
    PaneId pane = PaneId::Left;
};
// `facts` were decided beside the read, off the interface thread.
struct HeadLoaded {
    EntryId entry;
    Result<std::vector<std::uint8_t>> result;
    context::HeadFacts facts{};
};
struct Highlight {
    std::size_t index = 0;
};
struct Close {};
// A live item's action; the menu closes before it runs. Shared because messages nest here.
struct Choose {
    std::shared_ptr<const Message> message;
};
struct OpenWithDefaultApp {
    PaneId pane = PaneId::Left;
};
struct DefaultAppAnswered {
    std::string name;
    std::optional<std::string> error;
};
// Whether the system opener may have an entry, decided off the interface thread (it reads the file's
// status, which can hang on a dead mount).
struct OpenerChecked {
    EntryId entry;
    context::OpenerRefusal refusal;
};
// The opener was not started: opening the file could run it.
struct OpenerRefused {
    std::string name;
    std::string reason;
};
} // namespace context_msg

using ContextMessage =
    std::variant<context_msg::Show, context_msg::HeadLoaded, context_msg::Highlight, context_msg::Close,
                 context_msg::Choose, context_msg::OpenWithDefaultApp, context_msg::DefaultAppAnswered,
                 context_msg::OpenerChecked, context_msg::OpenerRefused>;

namespace hex_msg {
struct OpenViewer {
    PaneId pane = PaneId::Left;
};
using BytesLoaded = hex::BytesLoaded;
struct ViewportScrolled {
    gui::Viewport viewport;
};
} // namespace hex_msg

using HexMessage = std::variant<hex_msg::OpenViewer, hex_msg::BytesLoaded, hex_msg::ViewportScrolled>;

namespace msg {
struct Event {
    gui::Event event;
    bool captured = false;
};
struct RequestClose {};
struct ConfirmClose {};
struct CancelClose {};
struct HostTick {};
using Refreshed = file_manager::Refreshed;
using ChildrenListed = file_manager::ChildrenListed;
struct OpenEntry {
    PaneId pane = PaneId::Left;
    EntryId entry;
};
struct Run {
    RunMessage message;
};
struct Context {
    ContextMessage message;
};
struct Hex {
    HexMessage message;
};
struct ToggleExpand {
    PaneId pane = PaneId::Left;
    EntryId entry;
};
struct RowClicked {
    PaneId pane = PaneId::Left;
    EntryId entry;
};
struct HoverRow {
    PaneId pane = PaneId::Left;
    std::optional<EntryId> entry;
};
struct FocusPane {
    PaneId pane = PaneId::Left;
};
using Listed = file_manager::Listed;
struct GoParent {
    PaneId pane = PaneId::Left;
};
struct GoBack {
    PaneId pane = PaneId::Left;
};
struct GoForward {
    PaneId pane = PaneId::Left;
};
struct ToggleHidden {
    PaneId pane = PaneId::Left;
};
struct Key {
    gui::Key key;
    std::uint32_t modifiers = 0;
    gui::PhysicalKey physical{};
};
struct WindowOpened {
    Size size;
};
struct WindowResized {
    Size size;
};
struct OpenPicker {
    PaneId pane = PaneId::Left;
};
struct PickerInput {
    std::string text;
};
struct PickPlace {
    Place place;
};
struct ClosePicker {};
struct OpenConnections {
    PaneId pane = PaneId::Left;
};
struct ConnectionsSection {
    std::uint8_t section = 0;
};
struct CancelDisconnect {};
struct UseSshfsConnection {
    std::size_t index = 0;
};
struct OpenSshfsMount {
    std::size_t index = 0;
};
struct ForgetSshfsConnection {
    std::size_t index = 0;
};
struct SshfsRemote {
    std::string text;
};
struct SshfsMountPoint {
    std::string text;
};
struct ConnectSshfs {
    bool save = false;
};
struct DisconnectMount {};
struct ConfirmDisconnectMount {};
using SshfsConnected = file_manager::SshfsConnected;
using SshfsDisconnected = file_manager::SshfsDisconnected;
struct ConnectMachine {
    std::string id;
};
struct RemoveMachine {
    std::string id;
};
struct ConfirmRemoveMachine {};
struct CancelRemoveMachine {};
struct MachineNameInput {
    std::uint8_t kind = 0;
    std::string text;
};
struct OpenRetroTarget {
    std::string id;
};
struct SaveUltimateMachine {
    std::string host;
};
struct RetroHost {
    std::string text;
};
struct ConnectUltimate {
    bool save = false;
};
struct DisconnectRetro {};
struct ConfirmDisconnectRetro {};
struct SaveApolloMachine {
    std::string host;
};
struct ApolloHostInput {
    std::string text;
};
struct ConnectApollo {
    bool save = false;
};
using ApolloConnected = file_manager::ApolloConnected;
struct Mega65Tool {
    std::string text;
};
struct Mega65Address {
    std::string text;
};
struct SaveMega65Machine {
    std::optional<std::string> address;
};
struct ConnectMega65 {
    bool save = false;
};
struct Mega65WarningAccept {
    bool remember = false;
};
struct Mega65WarningCancel {};
using Mega65Connected = file_manager::Mega65Connected;
// A pane's list moved: `offset` is the top of the part in view and `viewport_height` its height.
struct Scrolled {
    PaneId pane = PaneId::Left;
    float offset = 0.0f;
    float viewport_height = 0.0f;
};
struct AnimationTick {};
struct SwapSides {};
using UltimateConnected = file_manager::UltimateConnected;
struct ToggleBookmark {
    PaneId pane = PaneId::Left;
};
struct ToggleDock {};
struct DockTab {
    app::DockTab tab = app::DockTab::Notices;
};
struct QueueTick {};
struct CancelJob {
    std::uint64_t id = 0;
};
struct ClearFinished {};
struct ResolveConflict {
    operation::ConflictChoice choice;
};
struct ConflictName {
    std::string text;
};
struct ModifiersChanged {
    std::uint32_t modifiers = 0;
};
struct ShowCard {
    Card card = Card::None;
};
struct CloseCards {};
struct MenuCommand {
    Command command = Command::NewFile;
};
struct ShowMenuBar {
    bool shown = false;
};
struct SelectAll {
    PaneId pane = PaneId::Left;
};
struct SetTheme {
    std::string name;
};
struct NextTheme {};
struct TextSize {
    std::uint8_t step = 0;
}; // 0 larger, 1 smaller, 2 default
struct BeginCreate {
    CreateKind kind = CreateKind::File;
    PaneId pane = PaneId::Left;
};
struct BeginRename {
    PaneId pane = PaneId::Left;
};
struct BeginDelete {
    PaneId pane = PaneId::Left;
};
struct BeginTransfer {
    PaneId pane = PaneId::Left;
    TransferAction action = TransferAction::Copy;
};
struct DialogInput {
    std::string text;
};
struct DiskIdInput {
    std::string text;
};
struct DiskNameInput {
    std::string text;
};
struct ImageFormat {
    std::uint8_t format = 0;
};
struct ImageFilesystem {
    std::uint8_t filesystem = 0;
};
// A re-listing after an operation that made `entry`, which is then selected and shown.
struct Created {
    PaneId pane = PaneId::Left;
    std::uint64_t serial = 0;
    EntryId entry;
    Result<std::vector<Entry>> result;
    // The pane's cursor when the operation that made the entry was confirmed: moved since (the operation and
    // the listing after it can take long), it stays where the user put it.
    std::optional<EntryId> cursor_before;
};
struct TransferFileType {
    std::uint8_t file_type = 0;
};
struct ConfirmDialog {};
struct CursorMoved {
    Point position;
};
struct StartColumnResize {
    std::uint8_t column = 0;
    float width = 0.0f;
};
struct EndColumnResize {};
struct ToggleColumn {
    std::uint8_t column = 0;
};
struct ExactSizes {
    bool exact = false;
};
struct SettingsSection {
    std::uint8_t section = 0;
};
struct CancelDialog {};
struct OperationFinished {
    PaneId pane = PaneId::Left;
    std::expected<std::string, std::string> result;
    PathsChanged changed;
    // The pane's cursor when the operation was confirmed (see `Created`).
    std::optional<EntryId> cursor_before;
};
// Results of the shared set-up's writes, which wait for its lock and the keychain off the interface
// thread.
struct MachineSaved {
    machines::SaveOutcome outcome;
};
// `ticket` tells the removal apart from one the user has since left.
struct MachineRemoved {
    std::uint64_t ticket = 0;
    machines::RemovalOutcome outcome;
};
// Reads of the shared set-up made off the interface thread (it may sit on a slow mount): none when the
// set-up did not answer within the time limit. `ticket` tells the answer apart from one no longer wanted.
struct SetupRefreshed {
    std::uint64_t ticket = 0;
    std::optional<machines::SetupSnapshot> snapshot;
};
struct CardLooked {
    std::uint64_t ticket = 0;
    std::optional<machines::CardAnswer> answer;
};
// The emulator whose settings the host opens, for Set up outside a missing-emulator prompt.
struct EmulatorSettingsChosen {
    std::uint64_t ticket = 0;
    std::optional<emulators::Emulator> emulator;
};
// The etherload location or the Apollo deploy drawer written to the shared set-up, which waits for its lock
// off the interface thread.
struct ToolSaved {
    machines::ToolToSave tool;
    machines::ToolSaveOutcome outcome;
};
// The settings file of the file manager embedded in a host, read off the interface thread once it is made
// (its home may sit on a slow mount): the preferences, why the file is unusable, and the notices of moving
// the older files into the shared set-up (or why that failed); and the MEGA65 tool found on PATH.
struct SettingsRead {
    Config config;
    std::optional<std::string> reason;
    std::expected<std::vector<Notice>, std::string> migrated;
    std::string mega65_tool; // found on PATH
};
// Where the embedded panes start, with their kind (asking the mounts), checked to be folders and listed.
struct StartingPlacesFound {
    Result<LocationListing> left;
    Result<LocationListing> right;
};
// Which of the saved SSHFS connections' mount points are mounted, as the mounts table said.
struct SshfsMountsSeen {
    std::vector<std::filesystem::path> points;
    std::vector<bool> mounted;
};
} // namespace msg

// The alternatives' order is fixed: hosts and recordings may rely on the index.
using MessageVariant = std::variant<
    msg::Event, msg::RequestClose, msg::ConfirmClose, msg::CancelClose, msg::HostTick, msg::Refreshed,
    msg::ChildrenListed, msg::OpenEntry, msg::Run, msg::Context, msg::Hex, msg::ToggleExpand, msg::RowClicked,
    msg::HoverRow, msg::FocusPane, msg::Listed, msg::GoParent, msg::GoBack, msg::GoForward, msg::ToggleHidden, msg::Key,
    msg::WindowOpened, msg::WindowResized, msg::OpenPicker, msg::PickerInput, msg::PickPlace, msg::ClosePicker,
    msg::OpenConnections, msg::ConnectionsSection, msg::CancelDisconnect, msg::UseSshfsConnection, msg::OpenSshfsMount,
    msg::ForgetSshfsConnection, msg::SshfsRemote, msg::SshfsMountPoint, msg::ConnectSshfs, msg::DisconnectMount,
    msg::ConfirmDisconnectMount, msg::SshfsConnected, msg::SshfsDisconnected, msg::ConnectMachine, msg::RemoveMachine,
    msg::ConfirmRemoveMachine, msg::CancelRemoveMachine, msg::MachineNameInput, msg::OpenRetroTarget,
    msg::SaveUltimateMachine, msg::RetroHost, msg::ConnectUltimate, msg::DisconnectRetro, msg::ConfirmDisconnectRetro,
    msg::SaveApolloMachine, msg::ApolloHostInput, msg::ConnectApollo, msg::ApolloConnected, msg::Mega65Tool,
    msg::Mega65Address, msg::SaveMega65Machine, msg::ConnectMega65, msg::Mega65WarningAccept, msg::Mega65WarningCancel,
    msg::Mega65Connected, msg::Scrolled, msg::AnimationTick, msg::SwapSides, msg::UltimateConnected,
    msg::ToggleBookmark, msg::ToggleDock, msg::DockTab, msg::QueueTick, msg::CancelJob, msg::ClearFinished,
    msg::ResolveConflict, msg::ConflictName, msg::ModifiersChanged, msg::ShowCard, msg::CloseCards, msg::MenuCommand,
    msg::ShowMenuBar, msg::SelectAll, msg::SetTheme, msg::NextTheme, msg::TextSize, msg::BeginCreate, msg::BeginRename,
    msg::BeginDelete, msg::BeginTransfer, msg::DialogInput, msg::DiskIdInput, msg::DiskNameInput, msg::ImageFormat,
    msg::ImageFilesystem, msg::Created, msg::TransferFileType, msg::ConfirmDialog, msg::CursorMoved,
    msg::StartColumnResize, msg::EndColumnResize, msg::ToggleColumn, msg::ExactSizes, msg::SettingsSection,
    msg::CancelDialog, msg::OperationFinished, msg::MachineSaved, msg::MachineRemoved, msg::SetupRefreshed,
    msg::CardLooked, msg::EmulatorSettingsChosen, msg::ToolSaved, msg::SettingsRead, msg::StartingPlacesFound,
    msg::SshfsMountsSeen>;

// Copied, moved and destroyed out of line, in message.cpp (see core::Outlined).
struct Message : core::Outlined<MessageVariant> {
    using Outlined::Outlined;
    using Outlined::operator=;
    const MessageVariant& variant() const { return *this; }
    MessageVariant& variant() { return *this; }
};

} // namespace file_manager::app

extern template class core::Outlined<file_manager::app::RunMessageVariant>;
extern template class core::Outlined<file_manager::app::MessageVariant>;
