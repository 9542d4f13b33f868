#pragma once

// The editor as its host draws it, rebuilt from the editor state on every frame: the tab strip,
// the panes (or the start page), the status line, and the floating layers above them; and
// separately the modal layer (prompts and dialogs) that the host stacks above everything it draws.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace editor::render {

struct ViewParts {
    Element body;
    std::optional<Element> modal;
};

// The whole editor view. While a host page tab is active the body holds the tab strip above an
// empty area that the host fills (see host_view_parts).
ViewParts view_parts(const app::EditorApp& editor);

// One status-line text at 16 × s in a colour.
Element status_segment(std::string text, gui::Color color, float scale);
Element status_line(const app::EditorApp& editor);
Element start_page_element(const app::EditorApp& editor);

// The chord labels of the editor: Linux word style ("Ctrl+O").
std::string chord(std::string_view symbols);

} // namespace editor::render

namespace editor::render_host {

// The editor's modal layer, or none: the file-changed prompt, the save prompt, then the dialogs.
std::optional<render::Element> modal_overlay(const app::EditorApp& editor);
bool has_modal(const app::EditorApp& editor);

// The editor's part of the host's screen while a host page is active: the tab strip above the
// host's content, the floating layers, and the modal layer, all in the host's message type.
template <class HostMessage> struct HostViewParts {
    gui::Element<HostMessage> body;
    std::optional<gui::Element<HostMessage>> modal;
};

// The pieces of the host page view in the editor's messages: the strip, the ":" command line while
// it is open, and the floating layers (drag ghost) in stacking order.
render::Element host_page_strip(const app::EditorApp& editor);
std::optional<render::Element> host_command_line(const app::EditorApp& editor);
std::vector<render::Element> floating_layers(const app::EditorApp& editor);

template <class HostMessage, class Map>
HostViewParts<HostMessage> host_view_parts(const app::EditorApp& editor, gui::Element<HostMessage> host_content,
                                           Map map) {
    auto column = gui::column<HostMessage>({host_page_strip(editor).map(map), std::move(host_content)})
                      .width(gui::Length::fill())
                      .height(gui::Length::fill());
    if (auto line = host_command_line(editor))
        column.push(line->map(map));
    gui::Element<HostMessage> area = gui::mouse_area<HostMessage>(gui::Element<HostMessage>(std::move(column)))
                                         .on_move([map](QPointF p) {
                                             return map(app::Message(app::msg::EditorAreaMouseMoved{
                                                 {static_cast<float>(p.x()), static_cast<float>(p.y())}}));
                                         })
                                         .on_exit(map(app::Message(app::msg::PaneMouseLeft{})));
    auto stack = gui::stack<HostMessage>({std::move(area)});
    for (auto& layer : floating_layers(editor))
        stack.push(layer.map(map));
    HostViewParts<HostMessage> parts{gui::Element<HostMessage>(std::move(stack)), std::nullopt};
    if (auto modal = modal_overlay(editor))
        parts.modal = modal->map(map);
    return parts;
}

} // namespace editor::render_host
