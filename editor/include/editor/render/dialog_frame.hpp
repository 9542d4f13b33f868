#pragma once

// The two-pane modal frame of the settings, help and legal dialogs: a rail of pages on the left,
// the page's scrolling content on the right, a footer below, in a card over the scrim.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <string>

namespace editor::render {

struct DialogSize {
    float width = 868;
    float height = 668;
    float rail = 160;
};
// W = area width − 32 (868 unmeasured) within 1..900; H = area height − 32 (668) within 1..680;
// the rail min(160 × s, 0.32 × W).
DialogSize dialog_size(const app::EditorApp& editor);

Element dialog_frame(const app::EditorApp& editor, Element rail, Element content, Element footer,
                     const std::string& scroll_id);

// The "Close (Esc)" button of the dialogs.
Element close_button(const app::EditorApp& editor, app::Message message);

} // namespace editor::render
