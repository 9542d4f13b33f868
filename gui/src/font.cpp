#include "gui/font.hpp"

#include "gui/embedded_fonts.hpp"
#include "gui/log.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <span>

namespace gui {
namespace {

// Gives back the pages of a face that registering it read (its names, metrics and character map: some 110 kB of
// each face). They are the program's own read-only pages, so whatever FreeType reads again when it draws comes back
// from the program's file; the Bold and Italic faces are then often never read again, as fontconfig prefers an
// installed copy of the family to registered ones.
void give_back_pages(std::span<const unsigned char> bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes.size()) & ~(page - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

} // namespace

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
    // The Regular face is drawn in every first frame: its pages would only be read straight back.
    give_back_pages(hack_face(HackFace::Bold));
    give_back_pages(hack_face(HackFace::Italic));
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
