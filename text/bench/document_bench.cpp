// The text layer on a generated 10 MB, 200,000-line document: one-character edits, offset and line
// conversions, loading from bytes (next to reading the same bytes from a file, and next to loading on the
// calling thread alone), on an idle machine and on one whose every core is busy, and the memory a history
// of 100,000 single-character edits holds. Times are wall-clock: loading may use several threads.

#include "parallel_split.hpp"
#include <core/temp_folder.hpp>

#include <text/codec.hpp>
#include <text/text_document.hpp>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<long long> live_bytes{0};

} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    live_bytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void operator delete(void* p) noexcept {
    if (p == nullptr)
        return;
    live_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using namespace text;

constexpr std::size_t kLines = 200000;
constexpr std::size_t kBytes = 10 * 1000 * 1000;

// Code-like lines of words, punctuation and, now and then, accented letters.
const std::string& generated_text() {
    static const std::string text = [] {
        std::mt19937 rng(42);
        const char* words[] = {"lda", "sta", "#$20", "loop:", "jsr", "print",  "x",  "value", "café",    "(",
                               ")",   "{",   "}",    "=",     "+",   "return", "if", "ñame",  "counter", ";"};
        std::string out;
        out.reserve(kBytes + 200);
        std::size_t per_line = kBytes / kLines;
        for (std::size_t l = 0; l < kLines; ++l) {
            std::size_t start = out.size();
            if (l % 3 == 0)
                out += "    ";
            while (out.size() - start + 8 < per_line) {
                out += words[rng() % std::size(words)];
                out += ' ';
            }
            while (out.size() - start < per_line - 1)
                out += ' ';
            out += '\n';
        }
        return out;
    }();
    return text;
}

TextDocument loaded_document() {
    return TextDocument::from_decoded(codec::decode(std::string_view(generated_text())));
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Each edit timed on its own, with the history growing as it does in the editor (every edit one undo step).
void edits_with_history(benchmark::State& state, bool typing) {
    for (auto _ : state) {
        state.PauseTiming();
        TextDocument doc = loaded_document();
        std::mt19937 rng(7);
        std::vector<double> micros;
        micros.reserve(100000);
        long long before = live_bytes.load();
        std::size_t at = doc.buffer().len_chars() / 2;
        state.ResumeTiming();
        for (int i = 0; i < 100000; ++i) {
            std::size_t offset = typing ? at + static_cast<std::size_t>(i) : rng() % (doc.buffer().len_chars() + 1);
            auto t0 = std::chrono::steady_clock::now();
            auto outcome = doc.replace(CharRange::empty_at(CharOffset(offset)), "q");
            auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(outcome);
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        state.PauseTiming();
        long long held = live_bytes.load() - before;
        double total = 0;
        for (double m : micros)
            total += m;
        state.counters["mean_us"] = total / static_cast<double>(micros.size());
        state.counters["median_us"] = percentile(micros, 0.5);
        state.counters["p99_us"] = percentile(micros, 0.99);
        state.counters["history_MB"] = static_cast<double>(held) / 1e6;
        state.counters["undo_steps"] = static_cast<double>(doc.buffer().undo_depth());
        state.counters["depth"] = static_cast<double>(doc.buffer().text().depth());
        RopeShape shape = doc.buffer().text().shape();
        state.counters["leaves"] = static_cast<double>(shape.leaves);
        state.counters["inner_nodes"] = static_cast<double>(shape.inner_nodes);
        state.ResumeTiming();
    }
}

void BM_RandomEdits100k(benchmark::State& state) {
    edits_with_history(state, false);
}
void BM_TypingEdits100k(benchmark::State& state) {
    edits_with_history(state, true);
}
BENCHMARK(BM_RandomEdits100k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypingEdits100k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::size_t> random_values(std::size_t count, std::size_t below) {
    std::mt19937 rng(3);
    std::vector<std::size_t> out(count);
    for (auto& v : out)
        v = rng() % below;
    return out;
}

void BM_CharToLine(benchmark::State& state) {
    TextDocument doc = loaded_document();
    const TextBuffer& buffer = doc.buffer();
    auto offsets = random_values(4096, buffer.len_chars() + 1);
    std::size_t i = 0;
    for (auto _ : state) {
        auto position = buffer.position_at(CharOffset(offsets[i++ & 4095]));
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_CharToLine);

void BM_LineToChar(benchmark::State& state) {
    TextDocument doc = loaded_document();
    const TextBuffer& buffer = doc.buffer();
    auto lines = random_values(4096, buffer.len_lines());
    std::size_t i = 0;
    for (auto _ : state) {
        auto offset = buffer.offset_at(LineNo(lines[i++ & 4095]), 0);
        benchmark::DoNotOptimize(offset);
    }
}
BENCHMARK(BM_LineToChar);

void BM_LineExtent(benchmark::State& state) {
    TextDocument doc = loaded_document();
    const TextBuffer& buffer = doc.buffer();
    auto lines = random_values(4096, buffer.len_lines());
    std::size_t i = 0;
    for (auto _ : state) {
        auto extent = buffer.line_extent(LineNo(lines[i++ & 4095]));
        benchmark::DoNotOptimize(extent);
    }
}
BENCHMARK(BM_LineExtent);

void BM_CharToByte(benchmark::State& state) {
    TextDocument doc = loaded_document();
    const Rope& rope = doc.buffer().text();
    auto offsets = random_values(4096, rope.len_chars() + 1);
    std::size_t i = 0;
    for (auto _ : state) {
        auto byte = rope.char_to_byte(CharOffset(offsets[i++ & 4095]));
        benchmark::DoNotOptimize(byte);
    }
}
BENCHMARK(BM_CharToByte);

std::filesystem::path written_file() {
    static const std::filesystem::path path = [] {
        auto p = core::temp::new_folder("text-bench-").value_or(std::filesystem::temp_directory_path()) / "bench.txt";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(generated_text().data(), 1, generated_text().size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

std::string read_whole(const std::filesystem::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    fstat(fd, &st);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    return bytes;
}

// Keeps every core of the machine busy while it lives, as other programs would.
class BusyMachine {
  public:
    BusyMachine() {
        const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
        for (unsigned i = 0; i < cores; ++i) {
            spinners_.emplace_back([this] {
                unsigned long long n = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(++n);
            });
        }
    }
    ~BusyMachine() {
        stop_.store(true);
        for (auto& spinner : spinners_)
            spinner.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

void read_file(benchmark::State& state) {
    auto path = written_file();
    for (auto _ : state) {
        std::string bytes = read_whole(path);
        if (bytes.size() != generated_text().size()) {
            state.SkipWithError("the file was not read whole");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * generated_text().size()));
}

// Loading is decoding plus building the document; releasing the document afterwards is not timed.
void release_untimed(benchmark::State& state, TextDocument& doc) {
    state.PauseTiming();
    { TextDocument released = std::move(doc); }
    state.ResumeTiming();
}

// From bytes the caller keeps (decoding copies them). Every load is checked for its line count.
void load_from_bytes(benchmark::State& state, bool workers) {
    const std::string& bytes = generated_text();
    text::detail::use_workers(workers);
    for (auto _ : state) {
        TextDocument doc = TextDocument::from_decoded(codec::decode(std::string_view(bytes)));
        if (doc.buffer().len_lines() != kLines + 1) {
            state.SkipWithError("the document did not load whole");
            break;
        }
        release_untimed(state, doc);
    }
    text::detail::use_workers(true);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadFile(benchmark::State& state) {
    read_file(state);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFromBytes(benchmark::State& state) {
    load_from_bytes(state, true);
}
BENCHMARK(BM_LoadFromBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor loading must never fall behind: the same work on the calling thread alone.
void BM_LoadFromBytesSingleThreaded(benchmark::State& state) {
    load_from_bytes(state, false);
}
BENCHMARK(BM_LoadFromBytesSingleThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFileBusyMachine(benchmark::State& state) {
    BusyMachine busy;
    read_file(state);
}
BENCHMARK(BM_ReadFileBusyMachine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFromBytesBusyMachine(benchmark::State& state) {
    BusyMachine busy;
    load_from_bytes(state, true);
}
BENCHMARK(BM_LoadFromBytesBusyMachine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFromBytesSingleThreadedBusyMachine(benchmark::State& state) {
    BusyMachine busy;
    load_from_bytes(state, false);
}
BENCHMARK(BM_LoadFromBytesSingleThreadedBusyMachine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The counts of a text taken one byte at a time, with none of loading's code: what every load is checked
// against.
TextSummary counted_byte_by_byte(const std::string& text) {
    TextSummary sum;
    sum.bytes = text.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        sum.chars += (p[i] & 0xC0) != 0x80;
        sum.line_feeds += p[i] == '\n';
        const bool one_byte = p[i] >= 0x0A && p[i] <= 0x0D;
        const bool nel = p[i] == 0x85 && i >= 1 && p[i - 1] == 0xC2;
        const bool separator = (p[i] == 0xA8 || p[i] == 0xA9) && i >= 2 && p[i - 1] == 0x80 && p[i - 2] == 0xE2;
        sum.breaks += one_byte || nel || separator;
    }
    return sum;
}

// From bytes handed over, as the file reader does: plain UTF-8 is kept without a copy, checked and counted
// in one pass (TextDocument::from_bytes), or decoded first and counted after (`decoded_first`, the way
// loading went before, kept beside it). The first load of each run is reported apart (first_load_ms): it
// also starts the workers and touches fresh memory.
void load_owned(benchmark::State& state, bool decoded_first, bool workers = true) {
    text::detail::use_workers(workers);
    const TextSummary expected = counted_byte_by_byte(generated_text());
    double first_ms = -1;
    for (auto _ : state) {
        state.PauseTiming();
        std::string bytes = generated_text();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        TextDocument doc = decoded_first ? TextDocument::from_decoded(codec::decode(std::move(bytes)))
                                         : TextDocument::from_bytes(std::move(bytes));
        if (first_ms < 0)
            first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (doc.buffer().len_lines() != kLines + 1 || doc.buffer().text().summary() != expected ||
            doc.format().encoding != Encoding::Utf8) {
            state.SkipWithError("the document did not load whole");
            break;
        }
        release_untimed(state, doc);
    }
    text::detail::use_workers(true);
    state.counters["first_load_ms"] = first_ms;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * generated_text().size()));
}

void BM_LoadFromOwnedBytes(benchmark::State& state) {
    load_owned(state, false);
}
BENCHMARK(BM_LoadFromOwnedBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFromOwnedBytesDecodedFirst(benchmark::State& state) {
    load_owned(state, true);
}
BENCHMARK(BM_LoadFromOwnedBytesDecodedFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

// On the calling thread alone, as loading runs when every core is busy.
void BM_LoadFromOwnedBytesSingleThreaded(benchmark::State& state) {
    load_owned(state, false, false);
}
BENCHMARK(BM_LoadFromOwnedBytesSingleThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file's bytes as the editor opens them (TextDocument::from_file_bytes): handed over with their owner,
// read in place, and told from binary bytes in the same pass that checks and counts them.
void load_file_bytes(benchmark::State& state, bool workers, const std::string& content = generated_text()) {
    text::detail::use_workers(workers);
    const TextSummary expected = counted_byte_by_byte(content);
    double first_ms = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto owner = std::make_shared<const std::string>(content);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::optional<TextDocument> doc = TextDocument::from_file_bytes(HandedBytes{*owner, owner});
        if (first_ms < 0)
            first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!doc || doc->buffer().len_lines() != kLines + 1 || doc->buffer().text().summary() != expected ||
            doc->format().encoding != Encoding::Utf8) {
            state.SkipWithError("the document did not load whole");
            break;
        }
        state.PauseTiming();
        doc.reset();
        owner.reset();
        state.ResumeTiming();
    }
    text::detail::use_workers(true);
    state.counters["first_load_ms"] = first_ms;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void BM_LoadFileBytes(benchmark::State& state) {
    load_file_bytes(state, true);
}
BENCHMARK(BM_LoadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFileBytesSingleThreaded(benchmark::State& state) {
    load_file_bytes(state, false);
}
BENCHMARK(BM_LoadFileBytesSingleThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same text with every byte above 0x7F made an 'e': pure ASCII, as much source code is.
const std::string& ascii_text() {
    static const std::string text = [] {
        std::string out = generated_text();
        for (char& byte : out)
            if (static_cast<unsigned char>(byte) >= 0x80)
                byte = 'e';
        return out;
    }();
    return text;
}

void BM_LoadFileBytesAscii(benchmark::State& state) {
    load_file_bytes(state, true, ascii_text());
}
BENCHMARK(BM_LoadFileBytesAscii)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFileBytesAsciiSingleThreaded(benchmark::State& state) {
    load_file_bytes(state, false, ascii_text());
}
BENCHMARK(BM_LoadFileBytesAsciiSingleThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ASCII text indented with tabs where it had four spaces, as much assembly source is.
const std::string& tabbed_text() {
    static const std::string text = [] {
        std::string out = ascii_text();
        for (std::size_t at = out.find("\n    "); at != std::string::npos; at = out.find("\n    ", at + 1))
            out[at + 1] = '\t';
        return out;
    }();
    return text;
}

void BM_LoadFileBytesTabbedSingleThreaded(benchmark::State& state) {
    load_file_bytes(state, false, tabbed_text());
}
BENCHMARK(BM_LoadFileBytesTabbedSingleThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
