#pragma once

#include "gui/element.hpp"

#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace gui {

// The value a lazy element is built from, compared with the previous view's.
class LazyKey {
  public:
    virtual ~LazyKey() = default;
    virtual bool equals(const LazyKey& other) const = 0;
};

template <class K> class LazyKeyOf final : public LazyKey {
  public:
    explicit LazyKeyOf(K key) : key_(std::move(key)) {}
    bool equals(const LazyKey& other) const override {
        const auto* same = dynamic_cast<const LazyKeyOf*>(&other);
        return same != nullptr && same->key_ == key_;
    }
    const K& key() const { return key_; }

  private:
    K key_;
};

// Keeps the subtree built for a key while the key stays equal: the builder is not called, the
// subtree's widget state stays, and its layout is reused while the limits stay and no widget in
// it changed its state. Pointer moves that neither enter nor leave it do not visit it.
class LazyWidget final : public Widget {
  public:
    LazyWidget(std::shared_ptr<const LazyKey> key, std::function<WidgetPtr()> build)
        : key_(std::move(key)), build_(std::move(build)) {}

    Length width() const override { return content_ ? content_->width() : Length::shrink(); }
    Length height() const override { return content_ ? content_->height() : Length::shrink(); }
    std::type_index tag() const override;
    std::shared_ptr<WidgetState> make_state() const override;
    std::span<const WidgetPtr> children() const override { return {&content_, content_ ? 1u : 0u}; }
    void diff(Tree& tree, DiffContext& context) const override;
    Node layout(Tree& tree, const Limits& limits) const override;
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override;
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override;
    void operate(Tree& tree, const Node& node, Operation& operation) const override;
    void overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const override;
    bool blocks_pointer(const Tree& tree, const Node& node, QPointF point) const override;

  private:
    std::shared_ptr<const LazyKey> key_;
    std::function<WidgetPtr()> build_;
    // The subtree this view uses: built by diff, or the previous view's when the key is equal.
    mutable WidgetPtr content_;
};

// A subtree that is built again only when `key` changes: build(key) → Element. The key is any
// copyable value with ==, computed by the view from the part of the state the subtree shows.
template <class Message, class Key, class F> Element<Message> lazy(Key key, F build) {
    auto shared = std::make_shared<const LazyKeyOf<Key>>(std::move(key));
    std::function<WidgetPtr()> builder = [shared, build = std::move(build)] {
        return Element<Message>(build(shared->key())).widget();
    };
    return Element<Message>(std::make_shared<LazyWidget>(std::move(shared), std::move(builder)));
}

} // namespace gui
