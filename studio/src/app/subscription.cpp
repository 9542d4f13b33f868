#include <studio/app/update.hpp>

#include <file_manager/app/app.hpp>

#include <editor/app/panes/drag_autoscroll.hpp>

#include <term/chunk_queue.hpp>

#include <algorithm>
#include <any>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace studio::app {

namespace {

// The strip's scroll step while a dragged tab waits at an edge, once the drag moved more than 5 pixels.
std::optional<float> tab_strip_edge_step(const StudioApp& app) {
    const auto& editor = app.editor;
    if (!editor.strip_drag || !editor.strip_edge_zone)
        return std::nullopt;
    const float moved = std::max(std::abs(editor.pointer.x - editor.strip_drag->pressed_at.x),
                                 std::abs(editor.pointer.y - editor.strip_drag->pressed_at.y));
    if (!(moved > 5))
        return std::nullopt;
    return *editor.strip_edge_zone > 0 ? 32.0f : -32.0f;
}

// While work the tick polls is under way the tick runs as before (fast after activity, twice a second once
// quiet); with none, the tick sleeps.
bool polls_pending(const StudioApp& app) {
    return app.idle < quiet_ticks || work_pending(app);
}

// A tick as soon as a shell writes: the thread waits on the terminal's output queue and, once that tick's drain
// is over, offers the next. A flood is thus drained tick after tick, as fast as the window's thread takes it,
// with the frames and the keys between ticks; one tick waits at a time, never one per chunk a drain took, and it
// waits for the frame the last one asked for (a paced stream). It ends with the shell (after one last tick) or
// when the terminal closes.
gui::Subscription<Message> output_wake(std::shared_ptr<term::ChunkQueue> queue) {
    const void* key = queue.get();
    return gui::Subscription<Message>({gui::SubscriptionRecipe{
        gui::SubscriptionRecipe::Stream{key,
                                        [queue = std::move(queue)](const std::function<bool(std::any)>& deliver,
                                                                   const std::function<bool()>& stopped) {
                                            while (!stopped()) {
                                                // Bounded only so that a stream dropped while its shell lives on ends
                                                // in time.
                                                if (!queue->wait_readable(std::chrono::seconds(30)))
                                                    continue;
                                                const bool ended = queue->ended();
                                                const std::size_t drains = queue->drains();
                                                if (stopped() || !deliver(std::any(Message(msg::Tick{}))) || ended)
                                                    return;
                                                // The next tick once this one has drained (bounded as above).
                                                while (!stopped() &&
                                                       !queue->wait_drained_past(drains, std::chrono::seconds(30))) {
                                                }
                                            }
                                        },
                                        true},
        {}}});
}

// A tick as soon as the read helper's answer is there (a file opened, a folder listed), rather than at the next
// timer: the file's text is on the next frame. One tick for what rang before it, the next once that was polled.
gui::Subscription<Message> read_wake(std::shared_ptr<editor::fs_agent::Doorbell> bell) {
    const void* key = bell.get();
    return gui::Subscription<Message>({gui::SubscriptionRecipe{
        gui::SubscriptionRecipe::Stream{key,
                                        [bell = std::move(bell)](const std::function<bool(std::any)>& deliver,
                                                                 const std::function<bool()>& stopped) {
                                            // Bounded so that the stream ends soon once no read is under way.
                                            constexpr auto bound = std::chrono::milliseconds(500);
                                            while (!stopped()) {
                                                const auto rung = bell->wait_rung(bound);
                                                if (!rung)
                                                    continue;
                                                if (stopped() || !deliver(std::any(Message(msg::Tick{}))))
                                                    return;
                                                while (!stopped() && !bell->wait_taken(*rung, bound)) {
                                                }
                                            }
                                        }},
        {}}});
}

} // namespace

std::vector<Message> finished_before_start(const StudioApp& app) {
    // The tick polls the read client as the read wake's tick would, one turn of the event loop later.
    if (!app.io->read_doorbell()->rung())
        return {};
    return {Message(msg::Tick{})};
}

gui::Subscription<Message> subscription(const StudioApp& app) {
    using std::chrono::milliseconds;
    const auto period = app.idle < quiet_ticks ? milliseconds(33) : milliseconds(500);
    const bool dragging = app.sidebar.drag.has_value();
    std::vector<gui::Subscription<Message>> recipes{
        gui::listen([dragging](const gui::Event& event, gui::EventStatus status) -> std::optional<Message> {
            if (std::holds_alternative<gui::input_method::Event>(event))
                return std::nullopt;
            // An Explorer drag ends with the left button wherever it comes up, also over a widget that took it.
            if (dragging && status == gui::EventStatus::Captured)
                if (const auto* pointer = std::get_if<gui::mouse::Event>(&event))
                    if (const auto* released = std::get_if<gui::mouse::ButtonReleased>(pointer);
                        released && released->button == gui::MouseButton::Left)
                        return Message(msg::TreeDragReleased{});
            if (const auto* window = std::get_if<gui::window::Event>(&event))
                if (std::holds_alternative<gui::window::RedrawRequested>(*window))
                    return std::nullopt;
            if (status == gui::EventStatus::Ignored)
                return Message(msg::Event{event});
            if (const auto* pointer = std::get_if<gui::mouse::Event>(&event))
                return Message(msg::CapturedPointer{*pointer});
            // A text field lets Escape go on to the routing; a widget that took it closed something of its own
            // with it (an open list, a help card), the innermost thing open, and nothing else closes.
            return std::nullopt;
        }),
    };
    // The blink flips the terminal's cursor while the terminal has the focus, and otherwise shows it: once it is
    // shown outside the terminal, a blink would change nothing, so none wakes the studio.
    if (const auto* session = app.terminals.active_session();
        session && (app.focus == Region::Terminal || !session->cursor_blink_on))
        recipes.push_back(
            gui::every(milliseconds(530), [](gui::Clock::time_point) { return Message(msg::CursorBlink{}); }));
    if (polls_pending(app))
        recipes.push_back(gui::every(period, [](gui::Clock::time_point) { return Message(msg::Tick{}); }));
    for (const auto& managed : app.terminals.sessions())
        if (managed.session.pty)
            recipes.push_back(output_wake(managed.session.pty->shared_output()));
    if (app.io->busy())
        recipes.push_back(read_wake(app.io->read_doorbell()));
    // The Source Control tab reads the status again now and then: one tick when the next read is due.
    if (app.output_visible && app.bottom_tab == BottomTab::SourceControl)
        if (auto due = app.git.until_periodic_read(source_control::GitService::PERIODIC_READ))
            recipes.push_back(gui::every(std::max(milliseconds(1), std::chrono::ceil<milliseconds>(*due)),
                                         [](gui::Clock::time_point) { return Message(msg::Tick{}); }));
    // While the editor's wheel glide runs it moves a share of its distance every 8 ms, and a selection drag
    // held at a pane's edge moves on every frame.
    if (app.editor.pending_wheel || editor::app::drag_autoscroll_pending(app.editor))
        recipes.push_back(gui::every(milliseconds(app.editor.pending_wheel ? 8 : 16), [](gui::Clock::time_point) {
            return Message(msg::Editor{editor::app::msg::WindowEvent{gui::window::RedrawRequested{}}});
        }));
    // A tab held at either end of the strip scrolls the strip that way while the drag lasts.
    if (auto step = tab_strip_edge_step(app))
        recipes.push_back(gui::every(milliseconds(60), [step = *step](gui::Clock::time_point) {
            return Message(msg::Editor{editor::app::msg::TabStripScrolled{step}});
        }));
    // The file manager's own timers (queue progress, the scroll bars' fade), its messages tagged with its instance.
    if (app.file_manager.app)
        recipes.push_back(app.file_manager.app->subscription().map(
            [instance = app.file_manager.instance](::file_manager::app::Message m) {
                return Message(
                    msg::FileManager{instance, std::make_shared<const ::file_manager::app::Message>(std::move(m))});
            }));
    return gui::Subscription<Message>::batch(std::move(recipes));
}

} // namespace studio::app
