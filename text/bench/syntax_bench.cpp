// Preparing the visible lines of large documents: the first preparation, and the re-preparation after a
// one-character edit (incremental re-parse for C, checkpoints for 6502). The C re-preparation has its peer
// in the same run: tree-sitter by itself re-parsing incrementally and running the highlight query over
// the same visible lines. The first colouring in a new process is timed apart, beside tree-sitter's own.

#include "context/ts_text.hpp"
#include "text/context/grammar_config.hpp"
#include "text/context/grammar_snapshot.hpp"
#include "text/context/retro_snapshot.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The edit both re-colourings below take: one character typed on line 10020 of 20,000, inside the visible
// lines 10000 to 10060.
constexpr std::size_t kEditedLine = 10020;
constexpr std::size_t kFirstVisible = 10000;
constexpr std::size_t kVisibleLines = 60;

// The project's re-colouring after the edit: the snapshot of the text before it, moved across the edit, and
// the visible lines prepared again from it. Every result is checked against the colours a preparation of
// the edited text from scratch gives. Making the moved snapshot and letting the results go are not timed,
// as they are not on tree-sitter's side.
void CVisibleRangeAfterOneCharacterEdit(benchmark::State& state) {
    const Rope before = Rope(c_source(20000));
    const std::size_t at = before.char_after_break(kEditedLine).value + 4;
    const Rope edited = before.replace(CharOffset(at), CharOffset(at), "x");
    const ScalarRanges ranges{visible(edited, kFirstVisible, kVisibleLines)};
    auto first = GrammarSnapshot::prepare("c", before, ranges, nullptr, deadline());
    auto from_scratch = GrammarSnapshot::prepare("c", edited, ranges, nullptr, deadline());
    if (!first || !from_scratch || from_scratch->paint().empty()) {
        state.SkipWithError("the text was not coloured");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            GrammarSnapshot moved = *first;
            moved.edit(parser_edit_for(before, at, at, "x"), CharEdit{at, at, at + 1});
            const Rope after = before.replace(CharOffset(at), CharOffset(at), "x");
            state.ResumeTiming();
            auto s = GrammarSnapshot::prepare("c", after, ranges, &moved, deadline());
            state.PauseTiming();
            if (!s) {
                state.SkipWithError(s.error().c_str());
            } else if (s->paint() != from_scratch->paint()) {
                state.SkipWithError("the colours after the edit differ from those of the edited text coloured afresh");
            }
        }
        state.ResumeTiming();
    }
    state.counters["tokens"] = static_cast<double>(from_scratch->paint().size());
}
BENCHMARK(CVisibleRangeAfterOneCharacterEdit)->Unit(benchmark::kMillisecond);

// The highlight query's captures over the visible bytes of a tree.
std::size_t captures_in(TSQueryCursor* cursor, const TSQuery* query, TSTree* tree, std::uint32_t first_byte,
                        std::uint32_t end_byte) {
    ts_query_cursor_set_byte_range(cursor, first_byte, end_byte);
    ts_query_cursor_exec(cursor, query, ts_tree_root_node(tree));
    TSQueryMatch match;
    std::uint32_t index = 0;
    std::size_t captures = 0;
    while (ts_query_cursor_next_capture(cursor, &match, &index))
        ++captures;
    return captures;
}

// Tree-sitter by itself beside the project's re-colouring after an edit: the same text, edit, query and
// visible lines, the incremental re-parse of a contiguous string with a parser kept from one edit to the
// next, then the highlight query's captures over the visible bytes. Their number is checked against a
// parse of the edited text from scratch.
void CRawIncrementalReparseAndQuery(benchmark::State& state) {
    const std::string before = c_source(20000);
    const Rope rope(before);
    auto config = grammar_config("c");
    if (!config) {
        state.SkipWithError(config.error().c_str());
        return;
    }
    const std::size_t at = rope.char_after_break(kEditedLine).value + 4;
    const std::string after = before.substr(0, at) + "x" + before.substr(at);
    const Rope edited(after);
    const auto first_byte = static_cast<std::uint32_t>(edited.char_after_break(kFirstVisible).value);
    const auto end_byte = static_cast<std::uint32_t>(edited.char_after_break(kFirstVisible + kVisibleLines).value);
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, (*config)->grammar());
    TSTree* first = ts_parser_parse_string(parser, nullptr, before.data(), static_cast<std::uint32_t>(before.size()));
    const TSInputEdit edit{static_cast<std::uint32_t>(at),
                           static_cast<std::uint32_t>(at),
                           static_cast<std::uint32_t>(at + 1),
                           {kEditedLine, 4},
                           {kEditedLine, 4},
                           {kEditedLine, 5}};
    TSQueryCursor* cursor = ts_query_cursor_new();
    TSTree* from_scratch =
        ts_parser_parse_string(parser, nullptr, after.data(), static_cast<std::uint32_t>(after.size()));
    const std::size_t expected = captures_in(cursor, (*config)->query(), from_scratch, first_byte, end_byte);
    ts_tree_delete(from_scratch);
    for (auto _ : state) {
        state.PauseTiming();
        TSTree* old = ts_tree_copy(first);
        ts_tree_edit(old, &edit);
        state.ResumeTiming();
        TSTree* tree = ts_parser_parse_string(parser, old, after.data(), static_cast<std::uint32_t>(after.size()));
        const std::size_t captures = captures_in(cursor, (*config)->query(), tree, first_byte, end_byte);
        state.PauseTiming();
        if (captures == 0 || captures != expected)
            state.SkipWithError("the query's captures differ from those of the edited text parsed afresh");
        ts_tree_delete(tree);
        ts_tree_delete(old);
        state.ResumeTiming();
    }
    state.counters["captures"] = static_cast<double>(expected);
    ts_query_cursor_delete(cursor);
    ts_tree_delete(first);
    ts_parser_delete(parser);
}
BENCHMARK(CRawIncrementalReparseAndQuery)->Unit(benchmark::kMillisecond);

// The first colouring of a process, its start included, reported apart from the warm preparations above:
// the bench starts itself again as a child that colours the visible lines once (the project's way, or
// tree-sitter's own: compiling the highlight query, parsing, querying) and says how long that took inside,
// once its text is made.
constexpr const char* first_colouring_variable = "TAMLORE_SYNTAX_BENCH_FIRST_COLOURING";

int first_colouring_child(std::string_view way) {
    const std::string source = c_source(20000);
    const Rope text = Rope(source);
    const ScalarRanges ranges{visible(text, 10000, 60)};
    const auto start = std::chrono::steady_clock::now();
    std::size_t found = 0;
    if (way == "project") {
        auto s = GrammarSnapshot::prepare("c", text, ranges, nullptr, start + 60s);
        found = s ? s->paint().size() : 0;
    } else {
        auto query_text = highlight_query("c");
        const TSLanguage* grammar = grammar_for("c");
        std::uint32_t error_offset = 0;
        TSQueryError error{};
        TSQuery* query = query_text
                             ? ts_query_new(grammar, query_text->data(), static_cast<std::uint32_t>(query_text->size()),
                                            &error_offset, &error)
                             : nullptr;
        TSParser* parser = ts_parser_new();
        ts_parser_set_language(parser, grammar);
        TSTree* tree =
            ts_parser_parse_string(parser, nullptr, source.data(), static_cast<std::uint32_t>(source.size()));
        if (query && tree) {
            TSQueryCursor* cursor = ts_query_cursor_new();
            ts_query_cursor_set_byte_range(cursor, static_cast<std::uint32_t>(text.char_after_break(10000).value),
                                           static_cast<std::uint32_t>(text.char_after_break(10060).value) + 1);
            ts_query_cursor_exec(cursor, query, ts_tree_root_node(tree));
            TSQueryMatch match;
            std::uint32_t index = 0;
            while (ts_query_cursor_next_capture(cursor, &match, &index))
                ++found;
            ts_query_cursor_delete(cursor);
        }
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%lld %zu\n", static_cast<long long>(micros.count()), found);
    std::fflush(stdout);
    return found > 0 ? 0 : 1;
}

// Run before the benchmark library's main: a child started by the benchmarks below does its one colouring
// and ends.
const bool first_colouring_done = [] {
    const char* way = std::getenv(first_colouring_variable);
    if (way != nullptr)
        std::_Exit(first_colouring_child(way));
    return false;
}();

// Starts this program as a first-colouring child and gives its time inside, or nothing when it failed.
std::optional<double> run_first_colouring(std::string_view way) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::setenv(first_colouring_variable, std::string(way).c_str(), 1);
        char self[] = "/proc/self/exe";
        char* const argv[] = {self, nullptr};
        ::execv(self, argv);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got = 0; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return std::strtod(said.c_str(), nullptr) / 1000.0;
}

void first_colouring_in_a_new_process(benchmark::State& state, std::string_view way) {
    double inside = 0;
    for (auto _ : state) {
        const auto took = run_first_colouring(way);
        if (!took) {
            state.SkipWithError("the first-colouring child failed or coloured nothing");
            break;
        }
        inside += *took;
    }
    state.counters["inside_ms"] =
        inside / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void CFirstColouringInANewProcess(benchmark::State& state) {
    first_colouring_in_a_new_process(state, "project");
}
BENCHMARK(CFirstColouringInANewProcess)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void CRawFirstColouringInANewProcess(benchmark::State& state) {
    first_colouring_in_a_new_process(state, "raw");
}
BENCHMARK(CRawFirstColouringInANewProcess)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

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
