#pragma once

// The toolkit's record of texts it cuts: a text laid out wider or taller than the room its parent gives it,
// not elided by the view's choice and not inside a scroll area that can show the rest, or drawn across the
// window's edge. Recorded while a `ClipWatch` lives (the window tests keep one) and printed to standard error
// when TAMLORE_CLIP_REPORT is set (appended to the file it names, when it is a path starting with "/");
// otherwise nothing is kept and drawing costs one check.

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

struct ClipReport {
    std::string text;
    // The enclosing views from the outside in ("button › #12 › scrollable").
    std::string path;
    QRectF bounds; // where the text was drawn
    QSizeF needed; // what its laid-out lines take
    // Drawn across the edge of what shows it (the window, a clipping box, the side of a scroll area that cannot
    // scroll sideways) rather than cut by its own box.
    bool outside = false;

    friend bool operator==(const ClipReport&, const ClipReport&) = default;
};

// One line naming the text, where it was drawn and what it needed.
std::string describe(const ClipReport& report);

// Whether clips are looked for now: a watch lives or TAMLORE_CLIP_REPORT is set.
bool clip_reports_wanted();
void report_clip(ClipReport report);

// Where a scroll area's content must lie to be seen whole, in the coordinates the area is drawn in: the area's
// box (narrowed by `outer`, the part of the window around it that shows), without end along each way it scrolls,
// since scrolling shows the rest there. None when it scrolls both ways. A text past the box's side in an area
// that scrolls only up and down is cut as surely as one past the window's edge.
std::optional<QRectF> whole_area_in_scroll(const std::optional<QRectF>& outer, const QRectF& bounds,
                                           bool scrolls_sideways, bool scrolls_down);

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
