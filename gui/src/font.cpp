#include "gui/font.hpp"

#include "gui/embedded_fonts.hpp"
#include "gui/log.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cmath>
#include <mutex>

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
    static std::atomic<bool> registered{false};
    if (registered.load())
        return true;
    // Qt's font database needs the application object; without one, try again later.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (registered.load())
        return true;
    bool all = true;
    for (auto face : {HackFace::Regular, HackFace::Bold, HackFace::Italic}) {
        const auto bytes = hack_face(face);
        const QByteArray data =
            QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        if (QFontDatabase::addApplicationFontFromData(data) < 0) {
            log_line("an embedded Hack face could not be registered");
            all = false;
        }
    }
    // A face Qt refused is not offered again: one log line, then the fallback font.
    registered.store(true);
    return all;
}

std::jthread read_font_configuration_beside() {
    // Fontconfig may be used from several threads: should Qt ask first, it gets a configuration just the same.
    // It is read once: fontconfig's periodic look at its files (every 30 s, on whichever thread asks for a font,
    // the window's as Qt draws) would stall the window on a slow home folder, where the user's font
    // configuration lives.
    return std::jthread([] {
        FcInit();
        FcConfigSetRescanInterval(nullptr, 0);
    });
}

} // namespace gui
