#pragma once

#include <QFont>

#include <string>
#include <thread>

namespace gui {

struct Font {
    enum class Weight { Normal, Bold };
    enum class Style { Normal, Italic };

    std::string family = "Hack";
    Weight weight = Weight::Normal;
    Style style = Style::Normal;

    static Font with_family(std::string family) { return Font{std::move(family)}; }
    Font bold() const {
        Font f = *this;
        f.weight = Weight::Bold;
        return f;
    }
    Font italic() const {
        Font f = *this;
        f.style = Style::Italic;
        return f;
    }

    // The Qt font at a size in pixels (rounded to whole pixels).
    QFont to_qfont(float size) const;
    friend bool operator==(const Font&, const Font&) = default;
};

// The text size used where a widget sets none.
inline constexpr float default_text_size = 16.0f;

// Registers the embedded Hack faces with Qt's font database, once. The runtime does it before the
// first frame and every paragraph makes sure of it. False when there is no QGuiApplication yet
// (nothing is registered then) or when Qt refused a face.
bool register_hack_faces();

// Reads the system's font configuration on a thread of its own. Qt reads it when it first needs a font, which
// is only after the application object exists; started before that object, the reading is done beside it.
std::jthread read_font_configuration_beside();

} // namespace gui
