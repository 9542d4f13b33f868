/*
 * Translates messages from the panes and the hex card into the application's own message type.
 * app_message visits the pane variant and picks the from_pane overload for the alternative it
 * holds; the overloads keep no state and move a row's entry across instead of copying it. A new
 * kind of pane message needs its own overload, or the visit does not compile.
 */
#include <file_manager/app/chrome/window_view.hpp>

namespace file_manager::chrome {

namespace {

namespace msg = app::msg;
namespace pm = pane_message;

AppMessage from_pane(pm::Back&& m) {
    return msg::GoBack{m.pane};
}
AppMessage from_pane(pm::Forward&& m) {
    return msg::GoForward{m.pane};
}
AppMessage from_pane(pm::ParentFolder&& m) {
    return msg::GoParent{m.pane};
}
AppMessage from_pane(pm::ToggleDotfiles&& m) {
    return msg::ToggleHidden{m.pane};
}
AppMessage from_pane(pm::OpenPicker&& m) {
    return msg::OpenPicker{m.pane};
}
AppMessage from_pane(pm::ToggleBookmark&& m) {
    return msg::ToggleBookmark{m.pane};
}
AppMessage from_pane(pm::OpenConnections&& m) {
    return msg::OpenConnections{m.pane};
}
AppMessage from_pane(pm::BeginCreate&& m) {
    // Kind 1 is a folder and any other number a file.
    return msg::BeginCreate{m.kind == 1 ? app::CreateKind::Folder : app::CreateKind::File, m.pane};
}
AppMessage from_pane(pm::TransferSelected&& m) {
    // Mode 1 moves and any other number copies.
    return msg::BeginTransfer{m.pane, m.mode == 1 ? app::TransferAction::Move : app::TransferAction::Copy};
}
AppMessage from_pane(pm::BeginRename&& m) {
    return msg::BeginRename{m.pane};
}
AppMessage from_pane(pm::DeleteSelected&& m) {
    return msg::BeginDelete{m.pane};
}
AppMessage from_pane(pm::ColumnResizeStart&& m) {
    return msg::StartColumnResize{static_cast<std::uint8_t>(m.column), m.width};
}
AppMessage from_pane(pm::ColumnResizeEnd&&) {
    return msg::EndColumnResize{};
}
AppMessage from_pane(pm::PaneFocus&& m) {
    return msg::FocusPane{m.pane};
}
AppMessage from_pane(pm::RowPress&& m) {
    return msg::RowClicked{m.pane, std::move(m.entry)};
}
AppMessage from_pane(pm::OpenEntry&& m) {
    return msg::OpenEntry{m.pane, std::move(m.entry)};
}
AppMessage from_pane(pm::RowMenu&& m) {
    // The row menu travels inside a nested context message, whose Show takes the entry before the
    // pane, the reverse of the other row messages.
    return msg::Context{app::ContextMessage(app::context_msg::Show{std::move(m.entry), m.pane})};
}
AppMessage from_pane(pm::RowHover&& m) {
    return msg::HoverRow{m.pane, std::move(m.entry)};
}
AppMessage from_pane(pm::ToggleExpanded&& m) {
    return msg::ToggleExpand{m.pane, std::move(m.entry)};
}
AppMessage from_pane(pm::PaneScrolled&& m) {
    return msg::Scrolled{m.pane, m.offset, m.viewport_height};
}

} // namespace

AppMessage app_message(PaneMessage message) {
    // The overloads take rvalues, so m is moved explicitly; the bare name m would not bind to
    // them.
    return std::visit([](auto&& m) { return from_pane(std::move(m)); }, std::move(message));
}

AppMessage app_message(hex::HexCardMessage message) {
    if (auto* scrolled = std::get_if<hex::hex_message::Scrolled>(&message))
        return msg::Hex{app::HexMessage(app::hex_msg::ViewportScrolled{scrolled->viewport})};
    // Whatever is not a scroll closes the cards.
    return msg::CloseCards{};
}

} // namespace file_manager::chrome
