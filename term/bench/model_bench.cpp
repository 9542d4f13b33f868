/*
 * Measures how fast whole byte streams go through two terminal implementations. Each stream is
 * built once, on first use, and both sides read the same string. The bench bodies take the stream
 * as a function pointer, so a further stream needs one more function and its registrations.
 */
#include "../tests/generated_stream.hpp"
#include "../tests/vterm_reference.hpp"
#include "term/terminal.hpp"

#include <benchmark/benchmark.h>

// The parser and the model against libvterm's screen with scrollback, on the same 100 MB, fed in 4 KiB
// chunks at 120×40.
namespace {

constexpr std::size_t STREAM_BYTES = 100u << 20;
constexpr std::size_t CHUNK = 4096;

const std::string& mixed_stream() {
    static const std::string stream = [] {
        std::string s;
        s.reserve(STREAM_BYTES + 4096);
        term::testing::StreamGenerator(20261214).append(s, STREAM_BYTES);
        return s;
    }();
    return stream;
}

const std::string& plain_lines() {
    static const std::string stream = [] {
        std::string s;
        // The loop stops after the first line that reaches STREAM_BYTES. A line is at most 77
        // bytes here, with seven digits of n, so the overshoot fits the spare 128 and the string
        // never reallocates.
        s.reserve(STREAM_BYTES + 128);
        std::size_t n = 0;
        while (s.size() < STREAM_BYTES) {
            s += "line " + std::to_string(n++) + " of plain output from a build, the way make and compilers print\r\n";
        }
        return s;
    }();
    return stream;
}

// Cuts at fixed offsets, so a chunk may end inside an escape sequence and the receiver must carry
// its state over. substr shortens the last chunk.
template <typename Feed> void feed_chunks(const std::string& stream, Feed&& feed) {
    for (std::size_t at = 0; at < stream.size(); at += CHUNK)
        feed(std::string_view(stream).substr(at, CHUNK));
}

void model(benchmark::State& state, const std::string& (*stream)()) {
    // Fetched before the loop, so building the stream is not timed.
    const std::string& bytes = stream();
    for (auto _ : state) {
        term::Terminal t(120, 40);
        feed_chunks(bytes, [&](std::string_view chunk) { t.feed(chunk); });
        benchmark::DoNotOptimize(t.grid.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void libvterm(benchmark::State& state, const std::string& (*stream)()) {
    const std::string& bytes = stream();
    for (auto _ : state) {
        term::testing::VtermReference ref(120, 40);
        feed_chunks(bytes, [&](std::string_view chunk) { ref.feed(chunk); });
        benchmark::DoNotOptimize(ref.scrollback.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK_CAPTURE(model, mixed_100MB, mixed_stream)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(libvterm, mixed_100MB, mixed_stream)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(model, plain_lines_100MB, plain_lines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(libvterm, plain_lines_100MB, plain_lines)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
