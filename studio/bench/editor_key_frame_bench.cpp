// One key in the editor to the painted frame, in the headless studio window at 1024 × 768 over the C64 ACME
// starter with a 2,000-line entry file in vim's keys: each key goes into the window as a real key event (press
// and release), meets the studio's routing, the editor's key maps and its update, and the next frame is built,
// laid out and painted. Every frame is checked: the caret the window reports to the input method is where the
// key put it and the frame shows the caret block there (j and k move it a line down and up); a typed character
// shows in the cell the caret left and moves the caret one cell right, Backspace takes it away again.
// Each result is the median of its keys (counter median_ms); the budget is the counter target_ms. The chord of
// Keyboard Shortcuts is timed the same way with all the events the window sends for it, and the views it and
// the quiet tick build are counted.

#include <studio/app/construct.hpp>
#include <studio/app/update.hpp>

#include "starter_home.hpp"
#include "studio_frames.hpp"

#include <gui/headless.hpp>
#include <ui/color.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace studio;
using app::Message;
using app::StudioApp;
using bench::Held;
using Ui = gui::Headless<Held, Message>;
using Clock = std::chrono::steady_clock;

bench::StarterHome& home() {
    static bench::StarterHome made("keyframe");
    static const bool written = [] {
        std::ofstream source(made.project / "main.asm");
        source << "* = $0801\n";
        for (int i = 0; i < 2000; ++i)
            source << "    lda #" << i % 256 << "\n";
        return true;
    }();
    (void)written;
    return made;
}

// The studio over the project with its entry file open in vim's normal mode and the editor focused, in the
// headless window; none (and the benchmark skipped) when that did not come about.
std::unique_ptr<Ui> window_in_vim(benchmark::State& state) {
    std::ostringstream errors;
    auto studio = app::construct(home().start_options(), errors);
    StudioApp& s = *studio;
    s.window_width = 1024;
    s.window_height = 768;
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    while (s.editor.io_pending() || s.io->busy() || !s.editor.has_open_document()) {
        if (Clock::now() > deadline) {
            state.SkipWithError("the entry file did not open");
            return nullptr;
        }
        bench::send(s, app::msg::Tick{});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bench::send(s, app::msg::Editor{editor::app::msg::SetKeymapProfile{editor::app::KeymapProfile::Vim}});
    if (s.focus != app::Region::Editor || s.editor.keymap_profile != editor::app::KeymapProfile::Vim) {
        state.SkipWithError("the editor is not focused in vim's keys");
        return nullptr;
    }
    auto ui = std::make_unique<Ui>(Held{std::move(studio)}, bench::window_program(), QSize(1024, 768));
    // The window has the keyboard focus, as a window being typed into does.
    (*ui)->send(gui::window::Focused{});
    // The start's background work (the highlighting of the file) is done, as it is a moment after a window opens.
    while (app::work_pending(*ui->state().app)) {
        if (Clock::now() > deadline) {
            state.SkipWithError("the start's work did not end");
            return nullptr;
        }
        (*ui)->wait_until([] { return false; }, std::chrono::milliseconds(1));
        (*ui)->advance(std::chrono::milliseconds(33));
    }
    return ui;
}

struct Frame {
    QImage image{1024, 768, QImage::Format_ARGB32_Premultiplied};
    QRectF caret;
};

// Paints the frame and takes the caret's cell from what the window tells the input method.
bool paint(Ui& ui, Frame& frame) {
    ui->render_into(frame.image);
    const auto& request = ui->host().input_method();
    if (!request)
        return false;
    frame.caret = request->cursor;
    return true;
}

// Pixels of the caret's colour in its cell: the block is drawn there.
bool shows_caret(const Frame& frame, gui::Color color) {
    const QRect cell = frame.caret.toAlignedRect().intersected(frame.image.rect());
    const QRgb wanted = color.to_qcolor().rgb();
    int hits = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            hits += (frame.image.pixel(x, y) & 0xffffff) == (wanted & 0xffffff) ? 1 : 0;
    return hits * 3 >= cell.width() * cell.height();
}

// Pixels other than the editor's background in a cell: a glyph is drawn there.
bool shows_glyph(const QImage& image, const QRectF& area, gui::Color background) {
    const QRect cell = area.toAlignedRect().adjusted(1, 1, -1, -1).intersected(image.rect());
    const QRgb bg = background.to_qcolor().rgb() & 0xffffff;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != bg)
                return true;
    return false;
}

gui::Key character(std::string c) {
    return gui::Key::character(std::move(c));
}

double median(std::vector<double> times) {
    if (times.empty())
        return 0;
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

// Presses one key into the window and paints the frame; the time from the press to the painted frame.
double key_to_frame(Ui& ui, const gui::Key& key, const std::string& text, Frame& frame, bool& reported) {
    const auto start = Clock::now();
    ui->press_key(key, {}, text);
    reported = paint(ui, frame);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void VimLineKeyToFrame(benchmark::State& state) {
    auto ui = window_in_vim(state);
    if (!ui)
        return;
    const StudioApp& app = *ui->state().app;
    const gui::Color caret_color = ui::to_gui(app.theme.accent);
    Frame frame;
    if (!paint(*ui, frame) || !shows_caret(frame, caret_color)) {
        state.SkipWithError("the first frame shows no caret");
        return;
    }
    std::vector<double> times;
    bool down = true;
    const long long views_before = (*ui)->runtime().views_built();
    for (auto _ : state) {
        const QRectF before = frame.caret;
        bool reported = false;
        const double took = key_to_frame(*ui, character(down ? "j" : "k"), down ? "j" : "k", frame, reported);
        state.SetIterationTime(took);
        times.push_back(took * 1000);
        const double step = frame.caret.top() - before.top();
        if (!reported || std::abs(step - (down ? 1 : -1) * before.height()) > 0.5 ||
            frame.caret.left() != before.left() || !shows_caret(frame, caret_color)) {
            state.SkipWithError("the frame does not show the caret one line further");
            break;
        }
        down = !down;
    }
    state.counters["median_ms"] = median(times);
    state.counters["target_ms"] = 16;
    state.counters["views_per_key"] =
        times.empty() ? 0 : double((*ui)->runtime().views_built() - views_before) / double(times.size());
}
BENCHMARK(VimLineKeyToFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// In insert mode: a typed character, then Backspace, each timed to its frame.
void TypingKeyToFrame(benchmark::State& state) {
    auto ui = window_in_vim(state);
    if (!ui)
        return;
    const StudioApp& app = *ui->state().app;
    (*ui)->press_key(character("i"), {}, "i");
    const gui::Color caret_color = ui::to_gui(app.theme.accent_2);
    const gui::Color background = ui::to_gui(app.theme.bg);
    Frame frame;
    if (!paint(*ui, frame) || !shows_caret(frame, caret_color)) {
        state.SkipWithError("insert mode shows no caret");
        return;
    }
    std::vector<double> typed;
    std::vector<double> erased;
    for (auto _ : state) {
        const QRectF before = frame.caret;
        bool reported = false;
        double took = key_to_frame(*ui, character("x"), "x", frame, reported);
        typed.push_back(took * 1000);
        if (!reported || std::abs(frame.caret.left() - before.right()) > 0.5 || frame.caret.top() != before.top() ||
            !shows_caret(frame, caret_color) || !shows_glyph(frame.image, before, background)) {
            state.SkipWithError("the frame does not show the typed character");
            break;
        }
        const double typed_took = took;
        took = key_to_frame(*ui, gui::Key::named(gui::NamedKey::Backspace), "", frame, reported);
        erased.push_back(took * 1000);
        if (!reported || frame.caret != before || !shows_caret(frame, caret_color)) {
            state.SkipWithError("Backspace did not take the character away");
            break;
        }
        state.SetIterationTime(typed_took + took);
    }
    state.counters["typed_median_ms"] = median(typed);
    state.counters["erased_median_ms"] = median(erased);
    state.counters["target_ms"] = 16;
}
BENCHMARK(TypingKeyToFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The events the window sends for Ctrl+Shift+Alt+H held down key by key and let go in reverse: each modifier
// key's press after the change of the modifiers it makes, each release before its change.
std::vector<gui::Event> shortcuts_chord() {
    std::vector<gui::Event> events;
    std::vector<gui::Modifiers> held{{}};
    for (const gui::NamedKey key : {gui::NamedKey::Control, gui::NamedKey::Shift, gui::NamedKey::Alt}) {
        gui::Modifiers more = held.back();
        more.control = more.control || key == gui::NamedKey::Control;
        more.shift = more.shift || key == gui::NamedKey::Shift;
        more.alt = more.alt || key == gui::NamedKey::Alt;
        held.push_back(more);
        events.emplace_back(gui::keyboard::ModifiersChanged{more});
        gui::keyboard::KeyPressed press;
        press.key = press.modified_key = gui::Key::named(key);
        press.modifiers = more;
        events.emplace_back(press);
    }
    gui::keyboard::KeyPressed h;
    h.key = h.modified_key = character("h");
    h.modifiers = held.back();
    events.emplace_back(h);
    gui::keyboard::KeyReleased h_up;
    h_up.key = h_up.modified_key = h.key;
    h_up.modifiers = held.back();
    events.emplace_back(h_up);
    for (std::size_t i = held.size() - 1; i > 0; --i) {
        gui::keyboard::KeyReleased up;
        up.key = up.modified_key = gui::Key::named(i == 3   ? gui::NamedKey::Alt
                                                   : i == 2 ? gui::NamedKey::Shift
                                                            : gui::NamedKey::Control);
        up.modifiers = held[i];
        events.emplace_back(up);
        events.emplace_back(gui::keyboard::ModifiersChanged{held[i - 1]});
    }
    return events;
}

// Keyboard Shortcuts by its chord, fourteen events as the window reports them, to the painted frame that shows
// the dialog; then Escape closes it, timed to its frame too. views_per_chord counts the views the chord built.
void ChordKeyToFrame(benchmark::State& state) {
    auto ui = window_in_vim(state);
    if (!ui)
        return;
    const StudioApp& app = *ui->state().app;
    Frame frame;
    paint(*ui, frame);
    const auto chord = shortcuts_chord();
    std::vector<double> opened;
    std::vector<double> closed;
    long long chord_views = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const long long before = (*ui)->runtime().views_built();
        for (const auto& event : chord)
            (*ui)->send(event);
        chord_views += (*ui)->runtime().views_built() - before;
        paint(*ui, frame);
        const double open_took = std::chrono::duration<double>(Clock::now() - start).count();
        if (!app.dialogs.shortcuts) {
            state.SkipWithError("the chord did not open Keyboard Shortcuts");
            break;
        }
        bool reported = false;
        const double close_took = key_to_frame(*ui, gui::Key::named(gui::NamedKey::Escape), "", frame, reported);
        if (app.dialogs.shortcuts) {
            state.SkipWithError("Escape did not close Keyboard Shortcuts");
            break;
        }
        opened.push_back(open_took * 1000);
        closed.push_back(close_took * 1000);
        state.SetIterationTime(open_took + close_took);
    }
    state.counters["opened_median_ms"] = median(opened);
    state.counters["closed_median_ms"] = median(closed);
    state.counters["views_per_chord"] = opened.empty() ? 0 : double(chord_views) / double(opened.size());
    state.counters["target_ms"] = 16;
}
BENCHMARK(ChordKeyToFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The fast tick in the second after a key while nothing is under way: the views it builds per tick (none
// wanted) and its time.
void QuietTick(benchmark::State& state) {
    auto ui = window_in_vim(state);
    if (!ui)
        return;
    StudioApp& app = *ui->state().app;
    Frame frame;
    long long ticks = 0;
    long long views = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A key wakes the fast tick; its work (the highlighting) is left to end first.
        (*ui)->press_key(character("j"), {}, "j");
        while (studio::app::work_pending(app)) {
            (*ui)->wait_until([] { return false; }, std::chrono::milliseconds(1));
            (*ui)->advance(std::chrono::milliseconds(33));
        }
        app.idle = 0;
        paint(*ui, frame);
        state.ResumeTiming();
        const long long before = (*ui)->runtime().views_built();
        for (int i = 0; i < 30; ++i)
            (*ui)->advance(std::chrono::milliseconds(33));
        views += (*ui)->runtime().views_built() - before;
        ticks += 30;
    }
    state.counters["views_per_tick"] = ticks == 0 ? 0 : double(views) / double(ticks);
}
BENCHMARK(QuietTick)->Unit(benchmark::kMillisecond);

} // namespace
