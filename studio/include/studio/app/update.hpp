#pragma once

// The studio's update cycle: one entry point for every message, the handlers by area, and what runs after
// each message so the editor and its file requests keep in step.

#include <studio/app/message.hpp>
#include <studio/app/studio_app.hpp>

#include <gui/element.hpp>
#include <gui/subscription.hpp>
#include <gui/task.hpp>

#include <vector>

namespace studio::app {

using Task = gui::Task<Message>;

// The toolkit's update step: the dispatcher, then the after-step.
Task update(StudioApp& app, Message message);
// The dispatcher alone.
Task update_inner(StudioApp& app, Message message);
// Passes one message to the editor and carries out what it then asks of its host.
Task forward_editor(StudioApp& app, editor::app::Message message);
// Starts quitting.
Task shut_down(StudioApp& app);

// The periodic tick: polls every background service in a fixed order.
Task tick(StudioApp& app);
// The tick runs fast (every 33 ms) for this many ticks after background activity was last seen.
inline constexpr std::uint32_t quiet_ticks = 90;
// Whether work the tick polls is under way, work that ends or moves on without the window hearing of it (a
// build, the editor's reads and writes, a transfer, a shell's selection drag): with none and the studio quiet,
// the tick sleeps.
bool work_pending(const StudioApp& app);
// The same but for the editor's reads and writes, whose answers every update takes (`update` sees them come).
bool polled_work_pending(const StudioApp& app);

// Keyboard, pointer and window events that no widget took.
Task route_event(StudioApp& app, const gui::Event& event);

gui::Subscription<Message> subscription(const StudioApp& app);
// What came back while the window was being made (the read helper's answers for the restored documents): taken
// in before the first view, so that the first frame shows the documents rather than the page they replace.
std::vector<Message> finished_before_start(const StudioApp& app);
gui::Element<Message> view(const StudioApp& app);

// Whether the workbench's own surfaces (terminal, sidebar trees, the editor's document) may take keys.
bool surface_owns_keyboard(const StudioApp& app);

// Saves the studio's settings; the first failure becomes a notice, later ones stay silent until a save works.
void save_studio_config(StudioApp& app);

} // namespace studio::app
