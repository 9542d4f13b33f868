#include <editor/render/pane_tree.hpp>

#include <gui/operation.hpp>
#include <gui/task.hpp>

#include <algorithm>
#include <limits>

namespace editor::render {
namespace {

// Finds the top edges of a page's scroll area and of one block inside it, then scrolls the area so
// that the block's top is its top. The block's bounds are those of the unscrolled content, so their
// distance is the absolute offset whatever the page shows now.
class ScrollToBlock final : public gui::Operation {
  public:
    ScrollToBlock(gui::Id scroll, gui::Id anchor) : scroll_(std::move(scroll)), anchor_(std::move(anchor)) {}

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
            outcome.chain = gui::scroll_to_operation(scroll_, gui::AbsoluteOffset{0.0f, y});
        }
        return outcome;
    }

  private:
    gui::Id scroll_;
    gui::Id anchor_;
    std::optional<double> scroll_top_;
    std::optional<double> anchor_top_;
};

} // namespace

app::Task scroll_view_pane_to_line(app::PaneId pane, std::uint64_t line) {
    if (line > std::numeric_limits<std::uint32_t>::max())
        return app::Task::none();
    return app::Task(gui::operate(
        std::make_shared<ScrollToBlock>(page_scroll_id(pane), page_anchor_id(pane, static_cast<std::uint32_t>(line)))));
}

} // namespace editor::render
