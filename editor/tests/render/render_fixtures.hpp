#pragma once

// An editor showing one text, measured at a font size, for the rendering tests.

#include "../app/app_fixtures.hpp"

#include <editor/render/geometry.hpp>
#include <editor/render/view.hpp>

#include <gui/application.hpp>

#include <gui/subscription.hpp>

#include <string_view>

namespace editor::testing {

inline app::EditorApp editor_with_text(std::string_view content, float width = 1000.0f) {
    app::EditorApp editor = app::EditorApp::with_document(*text::TextDocument::from_text(content), std::nullopt);
    editor.region_size = std::pair{width, 600.0f};
    return editor;
}

inline app::EditorPane& pane_of(app::EditorApp& editor) {
    return editor.active_pane_mut();
}

// The centre of a text cell (display row r, display column c of the visible text) within the pane.
inline QPointF cell_centre(const app::EditorApp& editor, const app::EditorPane& pane, std::size_t r, std::size_t c) {
    const auto [w, h] = editor.cell_size;
    const double x = render::kPanePadding + w * (static_cast<double>(render::gutter_cells(editor, pane) + c) + 0.5);
    const double y = render::kPanePadding - pane.smooth_offset + h * (static_cast<double>(r) + 0.5);
    return {x, y};
}

// As a host does: pointer presses, releases and the wheel that no widget took reach the editor, which acts
// at the point its panes last reported.
inline gui::Subscription<app::Message> host_pointer(const app::EditorApp&) {
    return gui::on_pointer([](const gui::mouse::Event& event) -> std::optional<app::Message> {
        return app::Message(app::msg::MouseEvent{event});
    });
}

// The whole editor as a program: its view with the modal layer stacked above, and the host's pointer.
inline gui::Application<app::EditorApp, app::Message> whole_editor() {
    return {[](app::EditorApp& e, app::Message m) { return app::update(e, std::move(m)); },
            [](const app::EditorApp& e) {
                auto parts = render::view_parts(e);
                auto stack = gui::stack<app::Message>({std::move(parts.body)});
                if (parts.modal)
                    stack.push(std::move(*parts.modal));
                return gui::Element<app::Message>(std::move(stack));
            },
            host_pointer};
}

} // namespace editor::testing
