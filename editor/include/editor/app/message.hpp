#pragma once

// Everything that happens to the editor arrives as one Message: a widget's action, a finished file
// request, a timer tick or a menu command.

#include <core/outlined_variant.hpp>
#include <editor/app/menus/command.hpp>
#include <editor/comparison/flow/compare_message.hpp>
#include <editor/app/document.hpp>
#include <editor/app/sidebar/explorer_message.hpp>
#include <editor/app/search/find_message.hpp>
#include <editor/io/records.hpp>

#include <gui/event.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace editor::app {

enum class TargetKind : std::uint8_t { Tab, Group, Gap };

// A tab (by tab id) or a group (by group id) of the strip; as a drop target also the gap before a visible item
// (by its position in the visible list, the list's length for the gap after the last item).
struct StripTarget {
    TargetKind kind = TargetKind::Tab;
    std::uint64_t id = 0;
    bool operator==(const StripTarget&) const = default;
};

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

enum class KeymapProfile : std::uint8_t { Standard, Vim };

// A rename of a document's file ran off the interface thread.
struct RenameOutcome {
    DocumentId document = 0;
    std::string old_path;
    std::string new_path;
    std::string typed;
    std::optional<io::RenameRefusal> refusal;
};

namespace msg {
// Pointer, wheel and animation
// The pointer left a pane (its id), or the editor's whole area (none). Leaving one pane for another, the pane
// entered may have reported the pointer already in the same event.
struct PaneMouseLeft {
    std::optional<PaneId> pane;
};
struct EditorAreaMouseMoved {
    Point position;
};
struct PaneWheel {
    bool pixels = false;
    float amount = 0;
    PaneId pane = 0;
};
struct MarkdownScrolled {
    PaneId pane = 0;
    float offset = 0;
};
struct TabStripScrolled {
    float amount = 0;
};
struct StripEdgeZone {
    std::int64_t step = 0;
    bool entered = false;
};
struct SidebarResizeStart {};
struct SidebarResizeEnd {};
// Keyboard, pointer and window events; committed input-method text
struct KeyEvent {
    gui::keyboard::Event event;
};
struct Composed {
    std::string text;
};
struct MouseEvent {
    gui::mouse::Event event;
};
struct WindowEvent {
    gui::window::Event event;
};
// The pointer over a pane, relative to its top-left corner; presses, releases and the wheel arrive as the
// host's MouseEvent and act at the last point reported here.
struct PaneMouseMoved {
    PaneId pane = 0;
    Point position;
};
// Clipboard text read for a paste.
struct ClipboardText {
    std::optional<std::string> text;
};
// A menu entry or accelerator by its command.
struct MenuCommand {
    Command command = Command::NewWindow;
};
// Text panes
struct ClearSearchHighlight {};
struct SetSyntax {
    SyntaxChoice choice;
};
struct ToggleFoldAt {
    std::size_t line = 0;
    PaneId pane = 0;
};
// Tabs, groups, colours and inline renames
struct NewTab {};
struct CloseTab {
    std::size_t index = 0;
};
struct TabPressed {
    std::size_t index = 0;
};
struct GroupPressed {
    bool activate = false;
    std::size_t tab = 0;
    std::uint64_t group = 0;
};
struct DropTargetEntered {
    StripTarget target;
};
struct DropTargetLeft {
    StripTarget target;
};
struct ToggleGroupCollapsed {
    std::uint64_t group = 0;
};
struct UngroupAll {};
struct OpenColorMenu {
    StripTarget target;
};
struct ApplyColor {
    StripTarget target;
    std::optional<std::uint64_t> slot;
};
struct CloseColorMenu {};
struct MoveColorSelection {
    std::int64_t step = 0;
};
struct ApplySelectedColor {};
struct BeginRename {
    StripTarget target;
};
struct RenameInputChanged {
    std::string text;
};
struct CommitRename {};
struct CancelRename {};
struct CancelRenames {};
struct RenameFinished {
    RenameOutcome outcome;
};
// Files, questions and host input-output
struct FileOpened {
    std::optional<std::string> path;
};
// The Save As dialog's answer; the purpose names the document the dialog was opened for.
struct SavePathChosen {
    std::optional<std::string> path;
    io::SavePurpose purpose;
};
struct HostIo {
    io::HostIoCompletion completion;
};
struct OpenRecent {
    std::string path;
};
struct PromptSave {};
struct PromptDiscard {};
struct PromptCancel {};
struct ReloadFromDisk {};
struct KeepMine {};
// Preferences
struct SetKeymapProfile {
    KeymapProfile profile = KeymapProfile::Vim;
};
struct ToggleHelp {};
struct ShowHelpPage {
    std::string key;
};
struct ShowAbout {};
struct ShowLicences {};
struct CloseLegal {};
struct ZoomBy {
    float amount = 0;
};
struct ResetZoom {};
struct IndentBy {
    std::int64_t step = 0;
};
struct SetWrap {
    bool on = false;
};
struct SetBasicAutoLineNumbers {
    bool on = false;
};
struct SetShowMenuBar {
    bool on = false;
};
// The settings overlay and the theme by name
struct SetTheme {
    std::string name;
};
struct OpenSettings {};
struct SaveSettings {};
struct DismissSettings {};
struct SettingsPage {
    std::uint8_t page = 0;
};
// Comparison against git revisions
struct Comparison {
    CompareMessage message;
};
// The workspace's bookmarks
struct SelectBookmark {
    std::size_t index = 0;
};
struct ActivateBookmarkAt {
    std::size_t index = 0;
};
struct TogglePinActiveFile {};
struct RemoveBookmark {
    std::uint64_t id = 0;
};
struct MoveBookmark {
    std::uint64_t id = 0;
    std::int64_t step = 0;
};
// The workspace's folder tree
struct Explorer {
    ExplorerMessage message;
};
// The find and replace row
struct Find {
    FindMessage message;
};
} // namespace msg

using MessageVariant = std::variant<
    msg::PaneMouseLeft, msg::EditorAreaMouseMoved, msg::PaneWheel, msg::MarkdownScrolled, msg::TabStripScrolled,
    msg::StripEdgeZone, msg::SidebarResizeStart, msg::SidebarResizeEnd, msg::Composed, msg::ClearSearchHighlight,
    msg::SetSyntax, msg::ToggleFoldAt, msg::NewTab, msg::CloseTab, msg::TabPressed, msg::GroupPressed,
    msg::DropTargetEntered, msg::DropTargetLeft, msg::ToggleGroupCollapsed, msg::UngroupAll, msg::OpenColorMenu,
    msg::ApplyColor, msg::CloseColorMenu, msg::MoveColorSelection, msg::ApplySelectedColor, msg::BeginRename,
    msg::RenameInputChanged, msg::CommitRename, msg::CancelRename, msg::CancelRenames, msg::RenameFinished,
    msg::FileOpened, msg::SavePathChosen, msg::HostIo, msg::OpenRecent, msg::PromptSave, msg::PromptDiscard,
    msg::PromptCancel, msg::ReloadFromDisk, msg::KeepMine, msg::SetKeymapProfile, msg::ToggleHelp, msg::ShowHelpPage,
    msg::ShowAbout, msg::ShowLicences, msg::CloseLegal, msg::ZoomBy, msg::ResetZoom, msg::IndentBy, msg::SetWrap,
    msg::SetBasicAutoLineNumbers, msg::SetShowMenuBar, msg::SetTheme, msg::OpenSettings, msg::SaveSettings,
    msg::DismissSettings, msg::SettingsPage, msg::KeyEvent, msg::MouseEvent, msg::WindowEvent, msg::PaneMouseMoved,
    msg::ClipboardText, msg::MenuCommand, msg::Comparison, msg::SelectBookmark, msg::ActivateBookmarkAt,
    msg::TogglePinActiveFile, msg::RemoveBookmark, msg::MoveBookmark, msg::Explorer, msg::Find>;

// Copied, moved and destroyed out of line, in message.cpp (see core::Outlined).
struct Message : core::Outlined<MessageVariant> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

} // namespace editor::app

extern template class core::Outlined<editor::app::MessageVariant>;
