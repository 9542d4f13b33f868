/*
 * Translates raw GUI events into app messages and hands each result to update. A helper per event
 * family returns the message, or nothing when the app has no use for the event, and handle_event
 * then ends with an empty task. Only key events look at whether a widget already captured them.
 */
#include <file_manager/app/app.hpp>
#include <file_manager/app/keys.hpp>

#include <variant>

namespace file_manager::app {

namespace {

std::optional<Message> key_message(const gui::keyboard::Event& event, gui::EventStatus status) {
    if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(&event)) {
        // A field that took the key keeps it, except Escape, which always closes what the field is in.
        if (status == gui::EventStatus::Captured && !press->key.is_named(gui::NamedKey::Escape)) {
            return std::nullopt;
        }
        return Message(msg::Key{press->key, keys::modifier_bits_of(press->modifiers), press->physical});
    }
    // Modifier changes are reported even when a widget captured the event, so the app does not
    // miss a key being let go.
    if (const auto* changed = std::get_if<gui::keyboard::ModifiersChanged>(&event)) {
        return Message(msg::ModifiersChanged{keys::modifier_bits_of(changed->modifiers)});
    }
    return std::nullopt;
}

// The capture status is not passed in here, so a column resize ends on a left release wherever the
// pointer is and whichever widget took the event.
std::optional<Message> pointer_message(const gui::mouse::Event& event) {
    if (const auto* moved = std::get_if<gui::mouse::CursorMoved>(&event)) {
        return Message(
            msg::CursorMoved{Point{static_cast<float>(moved->position.x()), static_cast<float>(moved->position.y())}});
    }
    if (const auto* released = std::get_if<gui::mouse::ButtonReleased>(&event)) {
        if (released->button == gui::MouseButton::Left) {
            return Message(msg::EndColumnResize{});
        }
    }
    return std::nullopt;
}

std::optional<Message> window_message(const gui::window::Event& event) {
    if (const auto* resized = std::get_if<gui::window::Resized>(&event)) {
        return Message(msg::WindowResized{
            Size{static_cast<float>(resized->size.width()), static_cast<float>(resized->size.height())}});
    }
    // Closing is only requested here; update decides what happens next.
    if (std::holds_alternative<gui::window::CloseRequested>(event)) {
        return Message(msg::RequestClose{});
    }
    return std::nullopt;
}

} // namespace

Task App::handle_event(const gui::Event& event, gui::EventStatus status) {
    std::optional<Message> message;
    if (const auto* keyboard = std::get_if<gui::keyboard::Event>(&event)) {
        message = key_message(*keyboard, status);
    } else if (const auto* pointer = std::get_if<gui::mouse::Event>(&event)) {
        message = pointer_message(*pointer);
    } else if (const auto* window = std::get_if<gui::window::Event>(&event)) {
        message = window_message(*window);
    }
    if (!message) {
        return Task::none();
    }
    return update(std::move(*message));
}

} // namespace file_manager::app
