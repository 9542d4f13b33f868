#pragma once

// The toolkit's record of texts it cuts: a text laid out wider or taller than the room its parent gives it,
// not elided by the view's choice and not inside a scroll area that can show the rest, or drawn across the
// window's edge. Recorded while a `ClipWatch` lives (the window tests keep one) and printed to standard error
// when TAMLORE_CLIP_REPORT is set (appended to the file it names, when it is a path starting with "/");
// otherwise nothing is kept and drawing costs one check.

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

struct ClipReport {
    std::string text;
    // The enclosing views from the outside in ("button › #12 › scrollable").
    std::string path;
    QRectF bounds;        // where the text was drawn
    QSizeF needed;        // what its laid-out lines take
    bool outside = false; // drawn across the window's edge rather than cut by its own box

    friend bool operator==(const ClipReport&, const ClipReport&) = default;
};

// One line naming the text, where it was drawn and what it needed.
std::string describe(const ClipReport& report);

// Whether clips are looked for now: a watch lives or TAMLORE_CLIP_REPORT is set.
bool clip_reports_wanted();
void report_clip(ClipReport report);

// Called (on the drawing thread) with each clip new to a live watch: the window tests fail the running test
// on it. Gives the sink it replaces.
using ClipSink = std::function<void(const ClipReport&)>;
ClipSink set_clip_sink(ClipSink sink);

// Records every clip from its making to its end (watches nest; each sees the clips of its own lifetime).
class ClipWatch {
  public:
    ClipWatch();
    ~ClipWatch();
    ClipWatch(const ClipWatch&) = delete;
    ClipWatch& operator=(const ClipWatch&) = delete;

    // The clips recorded since the watch began or was last taken from, each text and place once.
    std::vector<ClipReport> take();

  private:
    std::size_t id_;
};

// Names one level of the view path while a widget draws its children; costs nothing when no one looks.
class ClipPathSegment {
  public:
    explicit ClipPathSegment(std::string_view name);
    ~ClipPathSegment();
    ClipPathSegment(const ClipPathSegment&) = delete;
    ClipPathSegment& operator=(const ClipPathSegment&) = delete;

  private:
    bool pushed_ = false;
};

} // namespace gui
