// A typed key's update (the standard key map, without drawing) in a C text of 20,000 and of 200,000 lines
// (about 7 MB), without folds and with a collapsed fold over a long table that covers most of the text,
// the caret typing in the function just above it. A key should cost the same whatever the text's length:
// each case reports the median and the worst key beside the mean. The folds' sync alone is measured apart
// from the rest of the update, and so are the fold costs that do grow with the text: the key that drops a
// fold by rewriting its header, the first fold command after a whole new text and the first fold collapsed.

#include "typed_key.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/modes/folds.hpp>
#include <text/text_buffer.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace editor;

constexpr std::size_t kFunctionLines = 12;
constexpr int kKeys = 2000;

void add_function(std::string& out, std::size_t n) {
    const std::string id = std::to_string(n);
    out += "int function_" + id + "(int a, int b)\n";
    out += "{\n";
    out += "    int x = a + b * " + id + ";\n";
    out += "    if (x > " + id + ") {\n";
    out += "        x -= b;\n";
    out += "        return x;\n";
    out += "    }\n";
    out += "    for (int i = 0; i < a; ++i)\n";
    out += "        x += i;\n";
    out += "    return x;\n";
    out += "}\n";
    out += "\n";
}

// A text of about `lines` lines: functions, a table taking the middle 60% of the lines, functions again.
// The table's header is the line after the first part's functions (`table_header`).
struct CText {
    std::string text;
    std::size_t table_header = 0;
    std::size_t caret_line = 0; // inside the last function above the table
};

CText c_text(std::size_t lines, bool header_again_at_end = false) {
    CText out;
    const std::size_t functions_above = lines / 5 / kFunctionLines;
    for (std::size_t n = 0; n < functions_above; ++n)
        add_function(out.text, n);
    out.caret_line = (functions_above - 1) * kFunctionLines + 2;
    out.table_header = functions_above * kFunctionLines;
    out.text += "static const struct entry table[] = {\n";
    for (std::size_t row = 0; row < lines * 3 / 5; ++row)
        out.text += "    { \"entry_" + std::to_string(row) + "\", " + std::to_string(row % 97) + ", 0x1f },\n";
    out.text += "};\n\n";
    for (std::size_t n = functions_above; out.text.size() / 36 < lines; ++n)
        add_function(out.text, n);
    if (header_again_at_end)
        out.text += "static const struct entry table[] = {\n    { \"last\", 0, 0 },\n};\n";
    return out;
}

gui::keyboard::KeyPressed enter_key() {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::named(gui::NamedKey::Enter);
    press.modified_key = press.key;
    return press;
}

app::EditorApp editor_typing_in(const CText& c, bool folded) {
    auto doc = text::TextDocument::from_text(c.text);
    app::EditorApp editor = app::EditorApp::with_document(std::move(*doc), std::nullopt);
    editor.keymap_profile = app::KeymapProfile::Standard;
    const text::TextBuffer& buffer = editor.active_document().text()->buffer();
    app::EditorPane& pane = editor.active_pane_mut();
    if (folded) {
        pane.fold_state.sync(buffer, editor.indent_width, true);
        pane.fold_state.collapse_at(buffer, c.table_header);
    }
    const text::CharOffset caret = buffer.line_extent(text::LineNo(c.caret_line)).end;
    pane.selection = *buffer.selection(caret, caret);
    editor.settle_folds();
    return editor;
}

// Types `kKeys` keys, timing each: the mean as the benchmark's time, the median and worst as counters.
void type_keys(benchmark::State& state, const gui::keyboard::KeyPressed& key) {
    const CText c = c_text(static_cast<std::size_t>(state.range(0)));
    app::EditorApp editor = editor_typing_in(c, state.range(1) != 0);
    std::vector<double> keys;
    keys.reserve(kKeys);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        app::update(editor, app::msg::KeyEvent{gui::keyboard::Event(key)});
        keys.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(keys.begin(), keys.end());
    state.counters["median_us"] = keys[keys.size() / 2];
    state.counters["worst_us"] = keys.back();
    state.counters["hidden_ranges"] = static_cast<double>(editor.active_pane().hidden_lines.size());
    state.counters["lines"] = static_cast<double>(editor.active_document().text()->buffer().len_lines());
}

void BM_TypedCharacter(benchmark::State& state) {
    type_keys(state, char_key("x"));
}
BENCHMARK(BM_TypedCharacter)
    ->ArgsProduct({{20000, 200000}, {0, 1}})
    ->ArgNames({"lines", "folded"})
    ->Iterations(kKeys)
    ->Unit(benchmark::kMicrosecond);

// Every Enter moves the collapsed table one line down.
void BM_TypedEnter(benchmark::State& state) {
    type_keys(state, enter_key());
}
BENCHMARK(BM_TypedEnter)
    ->ArgsProduct({{20000, 200000}, {0, 1}})
    ->ArgNames({"lines", "folded"})
    ->Iterations(kKeys)
    ->Unit(benchmark::kMicrosecond);

// The folds' share of a key alone: one character inserted above the collapsed table and the folds synced.
void BM_FoldSyncAfterTypedCharacter(benchmark::State& state) {
    const CText c = c_text(static_cast<std::size_t>(state.range(0)));
    text::TextBuffer buffer(c.text);
    modes::Folds folds;
    folds.sync(buffer, 4, true);
    folds.collapse_at(buffer, c.table_header);
    const text::CharOffset caret = buffer.line_extent(text::LineNo(c.caret_line)).end;
    for (auto _ : state) {
        state.PauseTiming();
        (void)buffer.replace(text::CharRange::empty_at(caret), "x");
        state.ResumeTiming();
        folds.sync(buffer, 4);
    }
    state.counters["hidden_ranges"] = static_cast<double>(folds.hidden().size());
}
BENCHMARK(BM_FoldSyncAfterTypedCharacter)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// A fold command after a typed key: the forced sync follows the edit like any other.
void BM_FoldCommandSync(benchmark::State& state) {
    const CText c = c_text(static_cast<std::size_t>(state.range(0)));
    text::TextBuffer buffer(c.text);
    modes::Folds folds;
    folds.sync(buffer, 4, true);
    folds.collapse_at(buffer, c.table_header);
    const text::CharOffset caret = buffer.line_extent(text::LineNo(c.caret_line)).end;
    for (auto _ : state) {
        state.PauseTiming();
        (void)buffer.replace(text::CharRange::empty_at(caret), "x");
        state.ResumeTiming();
        folds.sync(buffer, 4, true);
    }
    state.counters["regions"] = static_cast<double>(folds.regions().size());
}
BENCHMARK(BM_FoldCommandSync)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// The one key that costs a pass over the whole text: typing on the collapsed table's header gives it a text
// no region has, so every line is searched for that text once before the fold is dropped.
void BM_FoldDroppedByTypingOnItsHeader(benchmark::State& state) {
    const CText c = c_text(static_cast<std::size_t>(state.range(0)));
    text::TextBuffer buffer(c.text);
    modes::Folds folds;
    for (auto _ : state) {
        state.PauseTiming();
        folds.sync(buffer, 4, true);
        folds.collapse_at(buffer, c.table_header);
        (void)buffer.replace(text::CharRange::empty_at(buffer.line_extent(text::LineNo(c.table_header)).end), "x");
        state.ResumeTiming();
        folds.sync(buffer, 4);
    }
    state.counters["collapsed"] = static_cast<double>(folds.collapsed().size());
}
BENCHMARK(BM_FoldDroppedByTypingOnItsHeader)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// Typing on the collapsed table's header when the last lines of the text hold a second table with the same
// header: the fold moves to that one, the nearest region with its text, some 80% of the text away.
void BM_FoldMovedFarByTypingOnItsHeader(benchmark::State& state) {
    const CText c = c_text(static_cast<std::size_t>(state.range(0)), true);
    text::TextBuffer buffer(c.text);
    modes::Folds folds;
    for (auto _ : state) {
        state.PauseTiming();
        folds.sync(buffer, 4, true);
        folds.open_all();
        folds.collapse_at(buffer, c.table_header);
        (void)buffer.replace(text::CharRange::empty_at(buffer.line_extent(text::LineNo(c.table_header)).end), "x");
        state.ResumeTiming();
        folds.sync(buffer, 4);
        state.PauseTiming();
        if (folds.header_lines().empty() || folds.header_lines().front() + 4 != buffer.len_lines())
            state.SkipWithError("the fold did not move to the last table");
        buffer.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FoldMovedFarByTypingOnItsHeader)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// The first sync of a whole new text reads every line.
void BM_FoldFirstSync(benchmark::State& state) {
    const CText c = c_text(static_cast<std::size_t>(state.range(0)));
    const text::TextBuffer buffer(c.text);
    for (auto _ : state) {
        modes::Folds folds;
        folds.sync(buffer, 4, true);
        benchmark::DoNotOptimize(folds.regions().size());
    }
}
BENCHMARK(BM_FoldFirstSync)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The first fold collapsed in a whole new text: from then on the lines' texts follow the edits, so this is
// where every line is read for them.
void BM_FoldFirstCollapse(benchmark::State& state) {
    const CText c = c_text(static_cast<std::size_t>(state.range(0)));
    const text::TextBuffer buffer(c.text);
    for (auto _ : state) {
        state.PauseTiming();
        modes::Folds folds;
        folds.sync(buffer, 4, true);
        state.ResumeTiming();
        folds.collapse_at(buffer, c.table_header);
        benchmark::DoNotOptimize(folds.collapsed().size());
    }
}
BENCHMARK(BM_FoldFirstCollapse)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
