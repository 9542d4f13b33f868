/*
 * Builds the legal dialog, which shows either the About page or the third-party licences. overlay
 * makes a rail with one entry per page, fills the content for the page chosen by its flag, and
 * wraps both in the shared dialog frame with a close button. It keeps no state of its own: the
 * rail and buttons emit messages, and the flag passed in decides what is drawn.
 */
#include <editor/legal/legal.hpp>

#include <editor/render/dialog_frame.hpp>
#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/licences.hpp>
#include <ui/start_page.hpp>

#include <cmath>

namespace editor::legal {

namespace {

using app::Message;
using render::Element;

Element line(std::string text, float size, gui::Color color) {
    return gui::text(std::move(text))
        .font(gui::Font{})
        .size(size)
        .line_height(gui::LineHeight::relative(1.3f))
        .color(color);
}

// Key for the lazily built licence body, which is rebuilt when this compares unequal. Whatever
// else the body comes to depend on must be added here, or the old layout stays on screen.
struct LicenceKey {
    std::string theme;
    float size = 0;
    bool operator==(const LicenceKey&) const = default;
};

} // namespace

// The page is built on the first call and kept in a static string, so the returned view stays
// valid for later callers.
std::string_view licences_text() {
    static const std::string page = ui::licences::page("Tamlore Editor");
    return page;
}

// Exactly one rail entry is marked active, since both take their state from the same flag.
Element overlay(const app::EditorApp& editor, bool licences) {
    const float s = render::interface_scale(editor.font_size);
    const gui::Color fg = ui::to_gui(editor.theme.fg);
    const gui::Color accent = ui::to_gui(editor.theme.accent);
    Element rail = ui::settings_rail<Message>({{"About", !licences, Message(app::msg::ShowAbout{})},
                                               {"Third-Party Licences", licences, Message(app::msg::ShowLicences{})}},
                                              fg, accent, render::dialog_size(editor).rail, s);
    Element content = Element(gui::space());
    if (!licences) {
        content = gui::column<Message>(
                      {line("About Tamlore Editor", 18 * s, accent), line("Tamlore Editor 1.5.0-alpha.15", 16, fg),
                       line("© 2026 Tamlore Labs", 16, fg), line("", 16, fg), line("", 16, fg), line("", 16, fg),
                       line("Built with open-source libraries, the Hack font and Lucide icons.", 16, fg),
                       Element(ui::accent_button<Message>("Third-Party Licences", accent, s)
                                   .on_press(Message(app::msg::ShowLicences{})))})
                      .spacing(8 * s)
                      .width(gui::Length::fill());
    } else {
        // The page is long: it is laid out again only when the theme or the size changes.
        Element body = gui::lazy<Message>(LicenceKey{editor.theme.name, s}, [fg](const LicenceKey& key) {
            // The text size comes from the key, not from s, so it matches what was compared: a
            // scale of 1.5 gives 18. The colour is captured by value and is represented in the key
            // by the theme name.
            return Element(gui::text(std::string(licences_text()))
                               .font(gui::Font{})
                               .size(12 * key.size)
                               .line_height(gui::LineHeight::relative(1.3f))
                               .color(fg));
        });
        content = gui::column<Message>({line("Third-Party Licences", 18 * s, accent), std::move(body)})
                      .spacing(8 * s)
                      .width(gui::Length::fill());
    }
    // Each page passes its own identifier to the frame, so the two can be told apart.
    return render::dialog_frame(editor, std::move(rail), std::move(content),
                                render::close_button(editor, Message(app::msg::CloseLegal{})),
                                licences ? "editor-legal-licences" : "editor-legal-about");
}

} // namespace editor::legal
