// Markdown parsing of a megabyte of unmatched delimiters with one closer of each kind at the very end, where a
// parser that searched to the end of the text for every opener would take hours: one pass of the inline parser
// and of the block parser.

#include <ui/markdown/markdown.hpp>

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

std::string unmatched_delimiters() {
    std::mt19937 random(3);
    const char pieces[] = {'*', '_', '[', '`', 'a'};
    std::string source;
    source.reserve(1 << 20);
    while (source.size() < (1u << 20))
        source += pieces[random() % 5];
    return source + "*_`](";
}

void BM_MarkdownUnmatchedDelimitersMegabyte(benchmark::State& state) {
    const std::string source = unmatched_delimiters();
    for (auto _ : state) {
        auto runs = ui::markdown::parse_inline(source);
        auto blocks = ui::markdown::parse(source);
        benchmark::DoNotOptimize(runs);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_MarkdownUnmatchedDelimitersMegabyte)->Unit(benchmark::kMillisecond);

} // namespace
