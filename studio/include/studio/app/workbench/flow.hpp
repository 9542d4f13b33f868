#pragma once

// A row that wraps: its children keep their natural widths and go left to right, and one that does not
// fit the rest of the line starts the next line, so a button's label is never squeezed onto two lines or
// cut at the edge of a narrow dialog.

#include <gui/element.hpp>

#include <vector>

namespace studio::view {

struct FlowData {
    std::vector<gui::WidgetPtr> children;
    float spacing = 0.0f;      // between children on one line
    float line_spacing = 0.0f; // between lines
};

gui::WidgetPtr flow_widget(FlowData data);

template <class Message> class Flow {
  public:
    explicit Flow(std::vector<gui::Element<Message>> children = {}) {
        for (auto& child : children)
            data_.children.push_back(child.widget());
    }
    Flow& push(gui::Element<Message> child) {
        data_.children.push_back(child.widget());
        return *this;
    }
    Flow& spacing(float spacing) {
        data_.spacing = spacing;
        return *this;
    }
    Flow& line_spacing(float spacing) {
        data_.line_spacing = spacing;
        return *this;
    }
    operator gui::Element<Message>() const { return gui::Element<Message>(flow_widget(data_)); }

  private:
    FlowData data_;
};

template <class Message> Flow<Message> flow(std::vector<gui::Element<Message>> children = {}) {
    return Flow<Message>(std::move(children));
}

} // namespace studio::view
