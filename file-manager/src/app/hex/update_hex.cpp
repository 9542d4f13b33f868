/*
 * Opens the hex viewer for a pane's cursor entry and passes later hex messages, loaded bytes and
 * scroll positions, into the viewer state. Opening changes the app only once a view has been
 * built, then returns the tasks whose results come back as BytesLoaded messages.
 */
#include "app/update_arms.hpp"

namespace file_manager::app::arms {

namespace {

Task open_viewer(App& app, PaneId side) {
    const PaneState& pane = app.pane(side);
    const Entry* entry = pane.cursor ? pane.entry(*pane.cursor) : nullptr;
    if (entry == nullptr) {
        return Task::none();
    }
    // Every viewer gets a serial of its own, so a read started for an earlier one is never applied.
    auto view = hex::open_view(*entry, pane.location, app.hex_serial + 1);
    if (!view) {
        return Task::none();
    }
    // The counter moves only after a view exists, so a refused open leaves the current viewer as
    // it was. From 4, view and read are both given 5.
    ++app.hex_serial;
    app.hex = std::move(view);
    app.picker.reset();
    app.dialog.reset();
    app.run.prompt.reset();
    app.card = Card::Hex;
    return hex::open_tasks(app.router, *entry, app.hex_serial,
                           [](hex::BytesLoaded loaded) { return Message(msg::Hex{HexMessage(std::move(loaded))}); });
}

} // namespace

Task Handler::operator()(msg::Hex hex) {
    if (auto* open = std::get_if<hex_msg::OpenViewer>(&hex.message)) {
        return open_viewer(app, open->pane);
    }
    if (auto* loaded = std::get_if<hex_msg::BytesLoaded>(&hex.message)) {
        hex::apply_loaded(app.hex, std::move(*loaded));
        return Task::none();
    }
    hex::apply_viewport(app.hex, std::get<hex_msg::ViewportScrolled>(hex.message).viewport);
    return Task::none();
}

} // namespace file_manager::app::arms
