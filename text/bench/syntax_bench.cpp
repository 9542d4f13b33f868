// Preparing the visible lines of large documents: the first preparation, and the re-preparation after a
// one-character edit (incremental re-parse for C, checkpoints for 6502).

#include "text/context/grammar_snapshot.hpp"
#include "text/context/retro_snapshot.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace text::context {
namespace {

using namespace std::chrono_literals;

std::string c_source(std::size_t lines) {
    std::string out = "#include <stdio.h>\n#include <exec/types.h>\n\n";
    std::size_t n = 0;
    while (std::count(out.begin(), out.end(), '\n') + 12 < static_cast<long>(lines)) {
        out += fmt::format(
            "/* step {0} of the demo loop */\nstatic ULONG step_{0}(struct Point *p, int count)\n{{\n"
            "    int total = 0;\n    for (int i = 0; i < count; i++) {{\n        total += p[i].x * {0} + 'a';\n"
            "        if (total > MAX_VALUE) return NULL;\n    }}\n    printf(\"%d\\n\", total);\n"
            "    return total;\n}}\n\n",
            n++);
    }
    while (std::count(out.begin(), out.end(), '\n') < static_cast<long>(lines))
        out += "\n";
    return out;
}

std::string asm_source(std::size_t lines) {
    std::string out;
    for (std::size_t i = 0; out.size() < lines * 40 && i < lines; ++i) {
        switch (i % 8) {
        case 0:
            out += fmt::format("loop_{}:\n", i);
            break;
        case 1:
            out += "    lda #$ff        // fill value\n";
            break;
        case 2:
            out += fmt::format("    sta $d020,x\n");
            break;
        case 3:
            out += "    .byte $01, %0101, 17\n";
            break;
        case 4:
            out += "    inx\n";
            break;
        case 5:
            out += fmt::format("    bne loop_{}\n", i - 5);
            break;
        case 6:
            out += "    .text \"hello\"\n";
            break;
        default:
            out += "    rts /* done */\n";
            break;
        }
    }
    return out;
}

ScalarRange visible(const Rope& text, std::size_t first_line, std::size_t count) {
    return {text.char_after_break(first_line).value, text.char_after_break(first_line + count).value};
}

auto deadline() {
    return std::chrono::steady_clock::now() + 500ms;
}

void CVisibleRangeFirstPreparation(benchmark::State& state) {
    const Rope text = Rope(c_source(20000));
    const ScalarRanges ranges{visible(text, 10000, 60)};
    for (auto _ : state) {
        auto s = GrammarSnapshot::prepare("c", text, ranges, nullptr, deadline());
        if (!s)
            state.SkipWithError(s.error().c_str());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(CVisibleRangeFirstPreparation)->Unit(benchmark::kMillisecond);

void CVisibleRangeAfterOneCharacterEdit(benchmark::State& state) {
    const Rope before = Rope(c_source(20000));
    const ScalarRanges ranges{visible(before, 10000, 60)};
    auto first = GrammarSnapshot::prepare("c", before, ranges, nullptr, deadline());
    const std::size_t at = before.char_after_break(10020).value + 4;
    for (auto _ : state) {
        state.PauseTiming();
        GrammarSnapshot moved = *first;
        moved.edit(parser_edit_for(before, at, at, "x"), CharEdit{at, at, at + 1});
        const Rope after = before.replace(CharOffset(at), CharOffset(at), "x");
        state.ResumeTiming();
        auto s = GrammarSnapshot::prepare("c", after, ranges, &moved, deadline());
        if (!s)
            state.SkipWithError(s.error().c_str());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(CVisibleRangeAfterOneCharacterEdit)->Unit(benchmark::kMillisecond);

void Asm6502VisibleRangeFirstPreparation(benchmark::State& state) {
    const Rope text = Rope(asm_source(50000));
    const std::size_t first_line = state.range(0);
    const ScalarRanges ranges{visible(text, first_line, 60)};
    for (auto _ : state) {
        auto s = RetroSnapshot::prepare(lang::RetroDialect::Asm6502, text, nullptr, ranges, deadline());
        if (!s)
            state.SkipWithError(s.error().c_str());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(Asm6502VisibleRangeFirstPreparation)->Arg(0)->Arg(25000)->Arg(49900)->Unit(benchmark::kMillisecond);

void Asm6502VisibleRangeAfterOneCharacterEdit(benchmark::State& state) {
    const Rope before = Rope(asm_source(50000));
    const ScalarRanges ranges{visible(before, 49900, 60)};
    auto first = RetroSnapshot::prepare(lang::RetroDialect::Asm6502, before, nullptr, ranges, deadline());
    const std::size_t line = 49920;
    const std::size_t at = before.char_after_break(line).value + 4;
    for (auto _ : state) {
        state.PauseTiming();
        RetroSnapshot moved = *first;
        moved.edit(line, CharEdit{at, at, at + 1});
        const Rope after = before.replace(CharOffset(at), CharOffset(at), "x");
        state.ResumeTiming();
        auto s = RetroSnapshot::prepare(lang::RetroDialect::Asm6502, after, &moved, ranges, deadline());
        if (!s)
            state.SkipWithError(s.error().c_str());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(Asm6502VisibleRangeAfterOneCharacterEdit)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace text::context
