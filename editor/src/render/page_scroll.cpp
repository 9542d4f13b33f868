#include <editor/render/pane_tree.hpp>

#include <gui/operation.hpp>
#include <gui/task.hpp>

#include <algorithm>
#include <functional>
#include <limits>

namespace editor::render {
namespace {

// Moves a page pane's scroll area and reports where it came to rest, so the offset the session keeps
// follows every scroll, not only those the pointer makes.
class ScrollPage final : public gui::Operation {
  public:
    ScrollPage(app::PaneId pane, std::function<void(gui::ScrollTarget&)> move)
        : pane_(pane), id_(page_scroll_id(pane)), move_(std::move(move)) {}

    void scrollable(const std::optional<gui::Id>& id, const QRectF&, const QRectF&, QPointF,
                    gui::ScrollTarget& target) override {
        if (id != id_ || rest_)
            return;
        move_(target);
        rest_ = static_cast<float>(target.offset().y());
    }
    gui::OperationOutcome finish() override {
        gui::OperationOutcome outcome;
        if (rest_)
            outcome.messages.emplace_back(app::Message(app::msg::MarkdownScrolled{pane_, *rest_}));
        return outcome;
    }

  private:
    app::PaneId pane_;
    gui::Id id_;
    std::function<void(gui::ScrollTarget&)> move_;
    std::optional<float> rest_;
};

// Finds the top edges of a page's scroll area and of one block inside it, then scrolls the area so
// that the block's top is its top. The block's bounds are those of the unscrolled content, so their
// distance is the absolute offset whatever the page shows now.
class ScrollToBlock final : public gui::Operation {
  public:
    ScrollToBlock(app::PaneId pane, gui::Id anchor)
        : pane_(pane), scroll_(page_scroll_id(pane)), anchor_(std::move(anchor)) {}

    void container(const std::optional<gui::Id>& id, const QRectF& bounds) override {
        if (id == anchor_ && !anchor_top_)
            anchor_top_ = bounds.top();
    }
    void scrollable(const std::optional<gui::Id>& id, const QRectF& bounds, const QRectF&, QPointF,
                    gui::ScrollTarget&) override {
        if (id == scroll_ && !scroll_top_)
            scroll_top_ = bounds.top();
    }
    gui::OperationOutcome finish() override {
        gui::OperationOutcome outcome;
        if (scroll_top_ && anchor_top_) {
            const auto y = static_cast<float>(std::max(*anchor_top_ - *scroll_top_, 0.0));
            outcome.chain = std::make_shared<ScrollPage>(pane_, [y](gui::ScrollTarget& target) {
                target.scroll_to(gui::AbsoluteOffset{0.0f, y});
            });
        }
        return outcome;
    }

  private:
    app::PaneId pane_;
    gui::Id scroll_;
    gui::Id anchor_;
    std::optional<double> scroll_top_;
    std::optional<double> anchor_top_;
};

} // namespace

app::Task scroll_view_pane_to_line(app::PaneId pane, std::uint64_t line) {
    if (line > std::numeric_limits<std::uint32_t>::max())
        return app::Task::none();
    return app::Task(
        gui::operate(std::make_shared<ScrollToBlock>(pane, page_anchor_id(pane, static_cast<std::uint32_t>(line)))));
}

app::Task scroll_view_pane_by(app::PaneId pane, float dy) {
    return app::Task(gui::operate(std::make_shared<ScrollPage>(pane, [dy](gui::ScrollTarget& target) {
        target.scroll_by({0, dy});
    })));
}

} // namespace editor::render
