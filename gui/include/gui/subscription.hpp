#pragma once

#include "gui/element.hpp"
#include "gui/event.hpp"

#include <QSize>

#include <chrono>
#include <memory>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace gui {

// One source of messages the runtime keeps running while the subscription asks for it.
struct SubscriptionRecipe {
    // Sees every event with the status the widgets left it in.
    struct Listen {
        std::function<std::optional<std::any>(const Event&, EventStatus)> listener;
    };
    // Fires every `interval`; timers with the same interval keep running across rebuilds.
    struct Every {
        std::chrono::milliseconds interval;
        std::function<std::any(Clock::time_point)> to_message;
    };
    // Items from another thread, delivered in order as messages. `run` runs on a thread of its own
    // and hands each message to `deliver` (which waits while the interface is behind, and answers
    // false once the stream is dropped); it returns when the source ends or `deliver` says stop.
    // Streams with the same key keep running across rebuilds; one no longer asked for is stopped.
    // A paced stream's message waits while a frame the window was asked for is not yet on the screen, and a
    // newer one replaces it: each stands for the state of its source (a terminal has output), not for an event.
    // A source that always has more (a flooded terminal) is thus taken once between frames, and the keys and
    // pointer events that came meanwhile go first.
    struct Stream {
        const void* key = nullptr;
        std::function<void(const std::function<bool(std::any)>& deliver, const std::function<bool()>& stopped)> run;
        bool paced = false;
    };
    std::variant<Listen, Every, Stream> kind;
    AnyMapper mapper;
};

// The event sources the application wants, rebuilt from the state after every update.
template <class Message> class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::vector<SubscriptionRecipe> recipes) : recipes_(std::move(recipes)) {}

    static Subscription none() { return {}; }
    static Subscription batch(std::vector<Subscription> all) {
        std::vector<SubscriptionRecipe> recipes;
        for (auto& s : all)
            for (auto& r : s.recipes_)
                recipes.push_back(std::move(r));
        return Subscription(std::move(recipes));
    }
    template <class F> Subscription<std::invoke_result_t<F, Message>> map(F f) const {
        using Target = std::invoke_result_t<F, Message>;
        AnyMapper mapper = [f = std::move(f)](std::any message) -> std::any {
            return std::any(Target(f(std::any_cast<Message&&>(std::move(message)))));
        };
        auto mapped = recipes_;
        for (auto& recipe : mapped)
            recipe.mapper = compose(recipe.mapper, mapper);
        return Subscription<Target>(std::move(mapped));
    }
    const std::vector<SubscriptionRecipe>& recipes() const { return recipes_; }

  private:
    std::vector<SubscriptionRecipe> recipes_;
};

namespace detail {
template <class F, class Arg> using optional_message_t = typename std::invoke_result_t<F, Arg>::value_type;

template <class Message, class Event, class F> Subscription<Message> listen_for(F f, bool only_free) {
    return Subscription<Message>({SubscriptionRecipe{
        SubscriptionRecipe::Listen{
            [f = std::move(f), only_free](const gui::Event& event, EventStatus status) -> std::optional<std::any> {
                if (only_free && status == EventStatus::Captured)
                    return std::nullopt;
                const auto* typed = event_as<Event>(event);
                if (typed == nullptr)
                    return std::nullopt;
                if (auto message = f(*typed))
                    return std::any(Message(std::move(*message)));
                return std::nullopt;
            }},
        {}}});
}
} // namespace detail

// Every event with its status: f(event, status) → optional message.
template <class F> auto listen(F f) {
    using Message = typename std::invoke_result_t<F, const Event&, EventStatus>::value_type;
    return Subscription<Message>(
        {SubscriptionRecipe{SubscriptionRecipe::Listen{
                                [f = std::move(f)](const Event& event, EventStatus status) -> std::optional<std::any> {
                                    if (auto message = f(event, status))
                                        return std::any(Message(std::move(*message)));
                                    return std::nullopt;
                                }},
                            {}}});
}

// Key presses and releases no widget captured: f(key event) → optional message.
template <class F> auto on_key_press(F f) {
    using Message = detail::optional_message_t<F, const keyboard::KeyPressed&>;
    return detail::listen_for<Message, keyboard::KeyPressed>(std::move(f), true);
}
template <class F> auto on_key_release(F f) {
    using Message = detail::optional_message_t<F, const keyboard::KeyReleased&>;
    return detail::listen_for<Message, keyboard::KeyReleased>(std::move(f), true);
}

// Pointer events (moves, buttons, wheel) no widget captured.
template <class F> auto on_pointer(F f) {
    using Message = typename std::invoke_result_t<F, const mouse::Event&>::value_type;
    return Subscription<Message>(
        {SubscriptionRecipe{SubscriptionRecipe::Listen{
                                [f = std::move(f)](const Event& event, EventStatus status) -> std::optional<std::any> {
                                    const auto* pointer = std::get_if<mouse::Event>(&event);
                                    if (pointer == nullptr || status == EventStatus::Captured)
                                        return std::nullopt;
                                    if (auto message = f(*pointer))
                                        return std::any(Message(std::move(*message)));
                                    return std::nullopt;
                                }},
                            {}}});
}

// Window events: close requested, resized, focus gained or lost, file dropped.
template <class F> auto on_window_event(F f) {
    using Message = typename std::invoke_result_t<F, const window::Event&>::value_type;
    return Subscription<Message>({SubscriptionRecipe{
        SubscriptionRecipe::Listen{[f = std::move(f)](const Event& event, EventStatus) -> std::optional<std::any> {
            const auto* w = std::get_if<window::Event>(&event);
            if (w == nullptr || std::holds_alternative<window::RedrawRequested>(*w))
                return std::nullopt;
            if (auto message = f(*w))
                return std::any(Message(std::move(*message)));
            return std::nullopt;
        }},
        {}}});
}

template <class Message> Subscription<Message> on_close_requested(Message message) {
    return detail::listen_for<Message, window::CloseRequested>(
        [message](const window::CloseRequested&) { return std::optional<Message>(message); }, false);
}

// Input-method events no widget captured (composition and commits).
template <class F> auto on_input_method(F f) {
    using Message = typename std::invoke_result_t<F, const input_method::Event&>::value_type;
    return Subscription<Message>(
        {SubscriptionRecipe{SubscriptionRecipe::Listen{
                                [f = std::move(f)](const Event& event, EventStatus status) -> std::optional<std::any> {
                                    const auto* im = std::get_if<input_method::Event>(&event);
                                    if (im == nullptr || status == EventStatus::Captured)
                                        return std::nullopt;
                                    if (auto message = f(*im))
                                        return std::any(Message(std::move(*message)));
                                    return std::nullopt;
                                }},
                            {}}});
}

// A timer: f(the time it fired) → message, every `interval`.
template <class F> auto every(std::chrono::milliseconds interval, F f) {
    using Message = std::invoke_result_t<F, Clock::time_point>;
    return Subscription<Message>({SubscriptionRecipe{
        SubscriptionRecipe::Every{interval,
                                  [f = std::move(f)](Clock::time_point at) { return std::any(Message(f(at))); }},
        {}}});
}

// Messages from a receiver that other threads feed, without polling: f(item) → message for each
// item, in order, until the subscription no longer lists the receiver or every sender is gone.
// A receiver fits when it has `recv_for(std::chrono::milliseconds)` returning an expected item
// whose error type names `Timeout` and `Disconnected` (core::channel's Receiver does). The state
// keeps the receiver in a shared_ptr; the same pointer keeps the same stream running. While the
// interface is behind, the stream stops taking items, so a flood waits in the channel.
template <class Receiver, class F> auto receive(std::shared_ptr<Receiver> receiver, F f) {
    using Item = typename decltype(receiver->recv_for(std::chrono::milliseconds(1)))::value_type;
    using Message = std::invoke_result_t<F, Item>;
    const void* key = receiver.get();
    return Subscription<Message>({SubscriptionRecipe{
        SubscriptionRecipe::Stream{
            key,
            [receiver = std::move(receiver), f = std::move(f)](const std::function<bool(std::any)>& deliver,
                                                               const std::function<bool()>& stopped) {
                while (!stopped()) {
                    // The wait is bounded so that a dropped stream with a silent sender ends promptly.
                    auto item = receiver->recv_for(std::chrono::milliseconds(50));
                    if (item) {
                        if (!deliver(std::any(Message(f(std::move(*item))))))
                            return;
                        continue;
                    }
                    using Error = std::remove_cvref_t<decltype(item.error())>;
                    if (item.error() == Error::Disconnected)
                        return;
                }
            }},
        {}}});
}

} // namespace gui
