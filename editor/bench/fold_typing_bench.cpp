// One typed key's update (the standard key map, without drawing) in an indented text with two collapsed
// folds, one near the top and one near the end, while the caret types in the middle, far from both: a
// 200-line text against a 200,000-line one. A key should cost about the same in both; the folds' sync
// alone is measured apart from the rest of the update. Beside them, the two fold costs that do grow with
// the text: the key that drops a fold by rewriting its header, and a fold command's whole list.

#include "typed_key.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/modes/folds.hpp>
#include <text/text_buffer.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace editor;

constexpr std::size_t kBlockLines = 10;

// Blocks of ten lines: a header, a body with a nested block and a blank line, and a comment line.
std::string indented_text(std::size_t lines) {
    std::string out;
    for (std::size_t block = 0; block * kBlockLines < lines; ++block) {
        const std::string n = std::to_string(block);
        out += "routine_" + n + ":\n";
        out += "    ld a, " + n + "\n";
        out += "    cp 3\n";
        out += "    if z:\n";
        out += "        inc b\n";
        out += "        dec c\n";
        out += "\n";
        out += "    call helper_" + n + "\n";
        out += "    ret\n";
        out += "; end of routine " + n + "\n";
    }
    return out;
}

gui::keyboard::KeyPressed enter_key() {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::named(gui::NamedKey::Enter);
    press.modified_key = press.key;
    return press;
}

void send(app::EditorApp& editor, const gui::keyboard::KeyPressed& key) {
    app::update(editor, app::msg::KeyEvent{gui::keyboard::Event(key)});
}

// The editor with the second block and the last but one collapsed, and the caret at the end of the
// "ld a" line of the middle block.
app::EditorApp folded_editor(std::size_t lines) {
    auto doc = text::TextDocument::from_text(indented_text(lines));
    app::EditorApp editor = app::EditorApp::with_document(std::move(*doc), std::nullopt);
    editor.keymap_profile = app::KeymapProfile::Standard;
    const text::TextBuffer& buffer = editor.active_document().text()->buffer();
    app::EditorPane& pane = editor.active_pane_mut();
    const std::size_t blocks = lines / kBlockLines;
    pane.fold_state.sync(buffer, editor.indent_width, true);
    pane.fold_state.collapse_at(buffer, kBlockLines);
    pane.fold_state.collapse_at(buffer, (blocks - 2) * kBlockLines);
    const text::CharOffset caret = buffer.line_extent(text::LineNo(blocks / 2 * kBlockLines + 1)).end;
    pane.selection = *buffer.selection(caret, caret);
    editor.settle_folds();
    return editor;
}

void BM_TypedCharacterWithFolds(benchmark::State& state) {
    auto editor = folded_editor(static_cast<std::size_t>(state.range(0)));
    auto key = char_key("x");
    for (auto _ : state)
        send(editor, key);
    state.counters["hidden_ranges"] = static_cast<double>(editor.active_pane().hidden_lines.size());
}
BENCHMARK(BM_TypedCharacterWithFolds)->Arg(200)->Arg(200000)->Unit(benchmark::kMicrosecond);

// Every Enter moves the lower fold one line down.
void BM_TypedEnterWithFolds(benchmark::State& state) {
    auto editor = folded_editor(static_cast<std::size_t>(state.range(0)));
    auto key = enter_key();
    for (auto _ : state)
        send(editor, key);
    state.counters["hidden_ranges"] = static_cast<double>(editor.active_pane().hidden_lines.size());
}
BENCHMARK(BM_TypedEnterWithFolds)->Arg(200)->Arg(200000)->Unit(benchmark::kMicrosecond);

// The folds' share of a key alone: one character inserted in the middle and the folds synced.
void BM_FoldSyncAfterTypedCharacter(benchmark::State& state) {
    const std::size_t lines = static_cast<std::size_t>(state.range(0));
    text::TextBuffer buffer(indented_text(lines));
    modes::Folds folds;
    folds.sync(buffer, 4, true);
    folds.collapse_at(buffer, kBlockLines);
    folds.collapse_at(buffer, (lines / kBlockLines - 2) * kBlockLines);
    const text::CharOffset caret = buffer.line_extent(text::LineNo(lines / kBlockLines / 2 * kBlockLines + 1)).end;
    for (auto _ : state) {
        state.PauseTiming();
        (void)buffer.replace(text::CharRange::empty_at(caret), "x");
        state.ResumeTiming();
        folds.sync(buffer, 4);
    }
    state.counters["hidden_ranges"] = static_cast<double>(folds.hidden().size());
}
BENCHMARK(BM_FoldSyncAfterTypedCharacter)->Arg(200)->Arg(200000)->Unit(benchmark::kMicrosecond);

// The one key that costs a pass over the whole text: typing on a collapsed header gives it a text no
// region near it has, so every line is searched for that text once before the fold is dropped.
void BM_FoldDroppedByTypingOnItsHeader(benchmark::State& state) {
    const std::size_t lines = static_cast<std::size_t>(state.range(0));
    text::TextBuffer buffer(indented_text(lines));
    const std::size_t header = lines / kBlockLines / 2 * kBlockLines;
    modes::Folds folds;
    for (auto _ : state) {
        state.PauseTiming();
        folds.sync(buffer, 4, true);
        folds.collapse_at(buffer, header);
        (void)buffer.replace(text::CharRange::empty_at(buffer.line_extent(text::LineNo(header)).end), "x");
        state.ResumeTiming();
        folds.sync(buffer, 4);
    }
    state.counters["collapsed"] = static_cast<double>(folds.collapsed().size());
}
BENCHMARK(BM_FoldDroppedByTypingOnItsHeader)->Arg(200)->Arg(200000)->Unit(benchmark::kMicrosecond);

// What a fold command pays: a forced sync on a new revision reads the whole list of regions.
void BM_FoldCommandSync(benchmark::State& state) {
    const std::size_t lines = static_cast<std::size_t>(state.range(0));
    text::TextBuffer buffer(indented_text(lines));
    modes::Folds folds;
    folds.sync(buffer, 4, true);
    folds.collapse_at(buffer, kBlockLines);
    const text::CharOffset caret = buffer.line_extent(text::LineNo(lines / kBlockLines / 2 * kBlockLines + 1)).end;
    for (auto _ : state) {
        state.PauseTiming();
        (void)buffer.replace(text::CharRange::empty_at(caret), "x");
        state.ResumeTiming();
        folds.sync(buffer, 4, true);
    }
    state.counters["regions"] = static_cast<double>(folds.regions().size());
}
BENCHMARK(BM_FoldCommandSync)->Arg(200)->Arg(200000)->Unit(benchmark::kMicrosecond);

} // namespace
