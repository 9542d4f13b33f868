#include "gui/font.hpp"

#include "gui/embedded_fonts.hpp"
#include "gui/log.hpp"

#include <QByteArray>
#include <QFontDatabase>

#include <cmath>

namespace gui {

QFont Font::to_qfont(float size) const {
  QFont font(QString::fromStdString(family));
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  font.setWeight(weight == Weight::Bold ? QFont::Bold : QFont::Normal);
  font.setItalic(style == Style::Italic);
  font.setStyleHint(QFont::Monospace);
  font.setKerning(false);
  return font;
}

bool register_hack_faces() {
  static const bool registered = [] {
    bool all = true;
    for (auto face : {HackFace::Regular, HackFace::Bold, HackFace::Italic}) {
      const auto bytes = hack_face(face);
      const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<qsizetype>(bytes.size()));
      if (QFontDatabase::addApplicationFontFromData(data) < 0) {
        log_line("an embedded Hack face could not be registered");
        all = false;
      }
    }
    return all;
  }();
  return registered;
}

}  // namespace gui
