// One key from the window's event to the editor's state, without drawing: vim's j and k in turn on the C64
// ACME starter's entry file (2,000 lines), sent to the studio as the window sends them, so the press meets
// the studio's keyboard owner, its key map and its routing before the editor's own key maps. The same keys
// sent straight to the editor's update in the same run (EditorAlone) show what the studio's path adds.

#include <studio/app/construct.hpp>
#include <studio/app/update.hpp>

#include "starter_home.hpp"
#include "studio_frames.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace studio;
using app::StudioApp;

gui::keyboard::KeyPressed typed(char c) {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::character(std::string(1, c));
    press.modified_key = press.key;
    press.text = std::string(1, c);
    return press;
}

std::size_t caret_line(const StudioApp& studio) {
    const auto& buffer = studio.editor.active_document().text()->buffer();
    return buffer.position_at(studio.editor.active_pane().caret())->line.value;
}

// The studio over the starter project with its entry file open in vim's normal mode and the editor
// focused; empty (with the benchmark skipped) when that did not come about.
std::unique_ptr<StudioApp> studio_in_vim(const bench::StarterHome& home, benchmark::State& state) {
    std::ostringstream errors;
    auto studio = app::construct(home.start_options(), errors);
    StudioApp& s = *studio;
    s.window_width = 1024;
    s.window_height = 768;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (s.editor.io_pending() || s.io->busy() || !s.editor.has_open_document()) {
        if (std::chrono::steady_clock::now() > deadline) {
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
    return studio;
}

bench::StarterHome& home() {
    static bench::StarterHome made("keypath");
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

// Alternates j and k from the third line, checking that each press moved the caret one line.
template <class Send> void alternate_j_k(benchmark::State& state, StudioApp& studio, Send send_key) {
    const std::size_t start = caret_line(studio);
    bool down = true;
    for (auto _ : state) {
        send_key(typed(down ? 'j' : 'k'));
        if (caret_line(studio) != (down ? start + 1 : start)) {
            state.SkipWithError("the key did not move the caret one line");
            break;
        }
        down = !down;
    }
}

void StudioKeyToEditorState(benchmark::State& state) {
    auto studio = studio_in_vim(home(), state);
    if (!studio)
        return;
    alternate_j_k(state, *studio, [&](const gui::keyboard::KeyPressed& press) {
        (void)app::update(*studio, app::msg::Event{gui::keyboard::Event(press)});
    });
}
BENCHMARK(StudioKeyToEditorState)->Unit(benchmark::kMicrosecond);

void EditorAlone(benchmark::State& state) {
    auto studio = studio_in_vim(home(), state);
    if (!studio)
        return;
    alternate_j_k(state, *studio, [&](const gui::keyboard::KeyPressed& press) {
        (void)editor::app::update(studio->editor, editor::app::msg::KeyEvent{gui::keyboard::Event(press)});
    });
}
BENCHMARK(EditorAlone)->Unit(benchmark::kMicrosecond);

} // namespace
