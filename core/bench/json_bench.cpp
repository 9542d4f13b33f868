/*
 * Measures the throughput of reading, skipping and writing JSON over one generated document. Each
 * benchmark prepares its input before the timed loop and reports the bytes it handled, so runs
 * over texts of different length compare as bytes per second. DoNotOptimize keeps the compiler
 * from dropping results that nothing else uses.
 */
#include <core/json.hpp>

#include <benchmark/benchmark.h>

namespace {

using namespace core::json;

// A settings-shaped document: a few thousand records with texts, numbers, lists and nested maps.
std::string sample_document() {
    Value::Array projects;
    for (int i = 0; i < 4000; ++i) {
        Value::Object p;
        // The quotes inside the path must be escaped in JSON, so reading and writing this document
        // also exercise the escape handling.
        p["path"] = Value("/home/user/projects/demo-" + std::to_string(i) + "/source \"quoted\"");
        p["active_target"] = Value("c64-" + std::to_string(i % 7));
        p["scroll"] = Value(i * 17);
        p["zoom"] = Value(1.0 + i / 1000.0);
        p["open"] = Value(Value::Array{Value("a.asm"), Value("b.asm"), Value(i % 2 == 0)});
        projects.emplace_back(std::move(p));
    }
    return to_pretty(Value(Value::Object{{"projects", Value(std::move(projects))}}));
}

// The same document minified: one line, as a generated project or set-up file may be.
void BM_ReadOneLine(benchmark::State& state) {
    const std::string text = to_compact(*from_text<Value>(sample_document()));
    for (auto _ : state) {
        auto value = from_text<Value>(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadOneLine);

void BM_ReadTree(benchmark::State& state) {
    const std::string text = sample_document();
    for (auto _ : state) {
        auto value = from_text<Value>(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadTree);

void BM_SkipUnknown(benchmark::State& state) {
    const std::string text = sample_document();
    for (auto _ : state) {
        // A reader moves through its text as it goes, so each pass needs a fresh one.
        Reader r(text);
        auto s = r.skip_value();
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SkipUnknown);

void BM_WritePretty(benchmark::State& state) {
    const auto value = from_text<Value>(sample_document());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = to_pretty(*value);
        // The length is known only once the text is written, so it is summed per pass.
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePretty);

} // namespace
