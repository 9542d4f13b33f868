// The read helper through the reader client, beside the system's own tools on the same data, each
// pair timed the same way:
// - a running helper reading a 100 MB file against two loops run in this process: cat's (128 KiB
//   reads into one small buffer, written to /dev/null) and a read of the whole file into a fresh
//   buffer of its size from the same allocator, which is what the editor must end with; and the
//   helper's read and cat's loop in turns, pair by pair, for their ratio under the same load;
// - a fresh helper's first read, its start included, against `cat file >/dev/null` and
//   `dd bs=<file size> count=1` (the whole file in one buffer) started as processes;
// - listing a 20,000-entry folder against `ls -f`;
// - Metadata one request at a time against a pipe ping-pong with a running child that does one
//   lstat per request (both warmed by one round trip first), plus 10,000 Metadata requests kept in
//   flight together.
// Every answer and byte count is checked, the same sampled bytes on both sides of a read pair; each
// side reads the file once before its timing, so the file is in the page cache for both and first
// runs are reported apart. An anchor that cannot run fails its benchmark. Times are wall-clock, and
// per-request figures give mean, median and p99.

#include "run_quietly.hpp"
#include <core/temp_folder.hpp>

#include <editor/fs_agent/byte_allocator.hpp>
#include <editor/fs_agent/fs_client.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using editor::bench::run_quietly;

using namespace editor::fs_agent;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t big_file_size = 100 * 1000 * 1000;
constexpr int folder_entries = 20'000;
constexpr int metadata_requests = 10'000;
constexpr int one_at_a_time_requests = 2'000;

std::uint8_t byte_at(std::size_t i) {
    return static_cast<std::uint8_t>((i % (1 << 20)) * 131 + 7);
}

// The data every benchmark uses, made once and removed at exit.
struct Data {
    std::string root;
    std::string big_file;
    std::string big_folder;

    Data() {
        const auto made = core::temp::new_folder("tamlore-editor-bench-");
        if (!made) {
            throw std::runtime_error("no temporary folder");
        }
        root = made->string();
        big_file = root + "/big.bin";
        std::ofstream out(big_file, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>(byte_at(i));
        }
        for (std::size_t written = 0; written < big_file_size; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), big_file_size - written)));
        }
        out.close();
        big_folder = root + "/many";
        fs::create_directory(big_folder);
        for (int i = 0; i < folder_entries; ++i) {
            std::ofstream(big_folder + "/entry-" + std::to_string(i) + ".s");
        }
    }
    ~Data() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Data& data() {
    static Data instance;
    return instance;
}

FsClient& client() {
    static FsClient instance(TAMLORE_CORVANA_EXE);
    return instance;
}

// Resident memory of a process, without the pages it released with MADV_FREE (which the system
// takes back whenever it needs them) unless `lazily_freed_too`.
double resident_mb(pid_t pid, bool lazily_freed_too = false) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    double total = 0;
    while (std::getline(maps, line)) {
        if (line.starts_with("Rss:")) {
            total += std::stod(line.substr(4)) / 1000;
        } else if (line.starts_with("LazyFree:") && !lazily_freed_too) {
            total -= std::stod(line.substr(9)) / 1000;
        }
    }
    return total;
}

// The read helper this process started last: a child whose first argument is the helper flag.
pid_t helper_child() {
    pid_t found = -1;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t pid = 0;
        while (children >> pid) {
            std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline");
            const std::string line((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
            if (line.find("--qvl-fs-helper") != std::string::npos) {
                found = std::max(found, pid);
            }
        }
    }
    return found;
}

// Waits for the answer to one read, without polling in a sleep loop.
std::optional<protocol::Completion> answer_of(FsClient& reader, std::uint64_t id) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        for (auto& completion : reader.poll()) {
            if (completion.id == id) {
                return std::move(completion);
            }
        }
        reader.wait(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// Asks one read and gives its value; an error, a refusal or no answer fails the benchmark.
std::optional<ReadValue> ask_one(FsClient& reader, ReadOp op, benchmark::State& state) {
    auto id = reader.submit({1, 0}, std::move(op));
    if (!id) {
        state.SkipWithError(("the read was refused: " + id.error().text()).c_str());
        return std::nullopt;
    }
    auto done = answer_of(reader, *id);
    if (!done) {
        state.SkipWithError("the helper never answered");
        return std::nullopt;
    }
    if (!done->result) {
        state.SkipWithError("the helper answered with an error");
        return std::nullopt;
    }
    return std::move(*done->result);
}

// The bytes every read of the big file is checked at, whoever reads it.
constexpr std::size_t sampled_offsets[] = {0, big_file_size / 2 + 12345, big_file_size - 1};

// Whether the sampled bytes that fall in `piece`, which holds the file's bytes from `offset`, are right.
bool samples_match(std::span<const std::uint8_t> piece, std::size_t offset) {
    for (const std::size_t i : sampled_offsets) {
        if (i >= offset && i - offset < piece.size() && piece[i - offset] != byte_at(i)) {
            return false;
        }
    }
    return true;
}

bool read_is_whole(const std::optional<ReadValue>& value, benchmark::State& state) {
    if (!value) {
        return false;
    }
    const auto* file = std::get_if<FileRead>(&*value);
    if (file == nullptr || file->bytes.size() != big_file_size) {
        state.SkipWithError("the read did not bring the whole file");
        return false;
    }
    if (!samples_match(file->bytes, 0)) {
        state.SkipWithError("the read brought wrong bytes");
        return false;
    }
    return true;
}

// Per-request latencies as mean, median and p99 counters.
void report_latencies(benchmark::State& state, std::vector<double> micros) {
    if (micros.empty()) {
        return;
    }
    double total = 0;
    for (double m : micros) {
        total += m;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["mean_us"] = total / static_cast<double>(micros.size());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[static_cast<std::size_t>(0.99 * static_cast<double>(micros.size() - 1))];
}

double micros_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The first 100 MB read of a new client, the start of its helper included, as cat's run below
// includes cat's start, into fresh memory as a new process's first read is. What the client and the helper still hold
// once the result is dropped is measured after the timing: the helper's resident memory against a helper that answered
// one Metadata request only, and the client's growth over the read.
void HelperRead100MBFirst(benchmark::State& state) {
    byte_allocator::keep_released_ranges(false);
    const std::string path = data().big_file;
    double client_growth = 0;
    double helper_growth = 0;
    double client_growth_rss = 0;
    double helper_growth_rss = 0;
    double helper_base_rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double client_before = resident_mb(::getpid());
        const double client_before_rss = resident_mb(::getpid(), true);
        {
            FsClient fresh(TAMLORE_CORVANA_EXE);
            if (!ask_one(fresh, read_op::Metadata{{path}}, state)) {
                break;
            }
            if (const pid_t helper = helper_child(); helper > 0) {
                helper_base_rss = resident_mb(helper, true);
            }
        }
        auto reader = std::make_unique<FsClient>(TAMLORE_CORVANA_EXE);
        state.ResumeTiming();
        const bool whole = read_is_whole(ask_one(*reader, read_op::Read{{path}}, state), state);
        state.PauseTiming();
        if (!whole || !ask_one(*reader, read_op::Metadata{{path}}, state)) {
            break;
        }
        client_growth = std::max(client_growth, resident_mb(::getpid()) - client_before);
        client_growth_rss = std::max(client_growth_rss, resident_mb(::getpid(), true) - client_before_rss);
        if (const pid_t helper = helper_child(); helper > 0) {
            helper_growth = std::max(helper_growth, resident_mb(helper) - helper_base_rss);
            helper_growth_rss = std::max(helper_growth_rss, resident_mb(helper, true) - helper_base_rss);
        }
        reader.reset();
        state.ResumeTiming();
    }
    // Memory still held once the result is dropped: without, and with, the pages released lazily.
    state.counters["client_kept_MB"] = client_growth;
    state.counters["helper_kept_MB"] = helper_growth;
    state.counters["client_rss_MB"] = client_growth_rss;
    state.counters["helper_rss_MB"] = helper_growth_rss;
    state.counters["helper_base_rss_MB"] = helper_base_rss;
    byte_allocator::keep_released_ranges(true);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(HelperRead100MBFirst)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// cat started as a process, its start included, beside the helper's first read.
void CatProcessRead100MB(benchmark::State& state) {
    const std::string path = data().big_file;
    for (auto _ : state) {
        if (!run_quietly({"cat", path}, state)) {
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(CatProcessRead100MB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// dd started as a process, reading the whole file into one buffer of its size, as the editor must.
void DdProcessRead100MB(benchmark::State& state) {
    const std::string path = data().big_file;
    for (auto _ : state) {
        if (!run_quietly({"dd", "if=" + path, "of=/dev/null", fmt::format("bs={}", big_file_size), "count=1",
                          "iflag=fullblock", "status=none"},
                         state)) {
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(DdProcessRead100MB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whether released large buffers are kept for the next read (argument 1, the editor's way), or every
// read gets fresh memory (0), for the project and for the loop beside it alike.
class KeptBuffers {
  public:
    explicit KeptBuffers(const benchmark::State& state) { byte_allocator::keep_released_ranges(state.range(0) != 0); }
    KeptBuffers(const KeptBuffers&) = delete;
    KeptBuffers& operator=(const KeptBuffers&) = delete;
    ~KeptBuffers() { byte_allocator::keep_released_ranges(true); }
};

// Later reads of the same file by a helper that has read it before. The client's memory still
// held after the last read, and what of it was released lazily, are measured after the timing.
void HelperRead100MB(benchmark::State& state) {
    const KeptBuffers kept(state);
    const std::string path = data().big_file;
    const double before = resident_mb(::getpid());
    if (!read_is_whole(ask_one(client(), read_op::Read{{path}}, state), state)) {
        return;
    }
    for (auto _ : state) {
        if (!read_is_whole(ask_one(client(), read_op::Read{{path}}, state), state)) {
            break;
        }
    }
    state.counters["client_kept_MB"] = resident_mb(::getpid()) - before;
    state.counters["client_lazily_freed_MB"] = resident_mb(::getpid(), true) - resident_mb(::getpid());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(HelperRead100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What cat does for `cat file >/dev/null`, run in this process as the running helper is: open,
// read 128 KiB at a time into one buffer, write each piece to /dev/null. The sampled bytes are
// checked as they pass.
bool cat_loop(const std::string& path, int sink, std::vector<std::uint8_t>& buffer) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t total = 0;
    bool right = file >= 0;
    for (ssize_t got = 0; right && (got = ::read(file, buffer.data(), buffer.size())) > 0;) {
        const auto piece = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(got));
        right = samples_match(piece, total) && ::write(sink, buffer.data(), piece.size()) == got;
        total += piece.size();
    }
    if (file >= 0) {
        ::close(file);
    }
    return right && total == big_file_size;
}

void CatRead100MB(benchmark::State& state) {
    const std::string path = data().big_file;
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<std::uint8_t> buffer(std::size_t{128} << 10);
    if (!cat_loop(path, sink, buffer)) {
        state.SkipWithError("cat's loop did not read the whole file");
    }
    for (auto _ : state) {
        if (!cat_loop(path, sink, buffer)) {
            state.SkipWithError("cat's loop did not read the whole file");
            break;
        }
    }
    ::close(sink);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(CatRead100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole file read into a fresh buffer of its size from the allocator the helper's answers
// use, and dropped after the check: the least a read must do to leave the editor holding the file.
bool read_into_file_sized_buffer(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0) {
        if (file >= 0) {
            ::close(file);
        }
        return false;
    }
    Bytes bytes(static_cast<std::size_t>(status.st_size));
    std::size_t have = 0;
    for (ssize_t got = 0; have < bytes.size() && (got = ::read(file, bytes.data() + have, bytes.size() - have)) > 0;) {
        have += static_cast<std::size_t>(got);
    }
    ::close(file);
    return have == big_file_size && samples_match(bytes, 0);
}

void ReadIntoFileSizedBuffer100MB(benchmark::State& state) {
    const KeptBuffers kept(state);
    const std::string path = data().big_file;
    if (!read_into_file_sized_buffer(path)) {
        state.SkipWithError("the read did not bring the whole file");
    }
    for (auto _ : state) {
        if (!read_into_file_sized_buffer(path)) {
            state.SkipWithError("the read did not bring the whole file");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(ReadIntoFileSizedBuffer100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The running helper's read and cat's loop taken in turns, pair by pair, so that both sides of each
// ratio see the same load on a shared machine: the time is the helper's, and the counters give the
// median and the 10th and 90th percentiles of the helper's time over cat's in the same pair (their
// order alternates), and each side's median.
void HelperReadBesideCat100MB(benchmark::State& state) {
    const std::string path = data().big_file;
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<std::uint8_t> buffer(std::size_t{128} << 10);
    if (!read_is_whole(ask_one(client(), read_op::Read{{path}}, state), state)) {
        ::close(sink);
        return;
    }
    std::vector<double> helper_ms;
    std::vector<double> cat_ms;
    std::vector<double> ratios;
    for (auto _ : state) {
        double helper = 0;
        double cat = 0;
        for (int side = 0; side < 2; ++side) {
            const bool helper_turn = (side == 0) == (ratios.size() % 2 == 0);
            const auto start = Clock::now();
            if (helper_turn ? !read_is_whole(ask_one(client(), read_op::Read{{path}}, state), state)
                            : !cat_loop(path, sink, buffer)) {
                if (!helper_turn) {
                    state.SkipWithError("cat's loop did not read the whole file");
                }
                ::close(sink);
                return;
            }
            (helper_turn ? helper : cat) = micros_since(start) / 1000;
        }
        state.SetIterationTime(helper / 1000);
        helper_ms.push_back(helper);
        cat_ms.push_back(cat);
        ratios.push_back(helper / cat);
    }
    ::close(sink);
    const auto at = [](std::vector<double> values, double share) {
        std::sort(values.begin(), values.end());
        return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
    };
    state.counters["ratio_median"] = at(ratios, 0.5);
    state.counters["ratio_p10"] = at(ratios, 0.1);
    state.counters["ratio_p90"] = at(ratios, 0.9);
    state.counters["helper_median_ms"] = at(helper_ms, 0.5);
    state.counters["cat_median_ms"] = at(cat_ms, 0.5);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(HelperReadBesideCat100MB)->Iterations(60)->Unit(benchmark::kMillisecond)->UseManualTime();

void HelperList20000(benchmark::State& state) {
    const std::string path = data().big_folder;
    ask_one(client(), read_op::List{{path}}, state);
    for (auto _ : state) {
        auto value = ask_one(client(), read_op::List{{path}}, state);
        const auto* listing = value ? std::get_if<Listing>(&*value) : nullptr;
        if (listing == nullptr || listing->entries.size() != static_cast<std::size_t>(folder_entries) ||
            !listing->failures.empty()) {
            state.SkipWithError("the listing did not hold every entry");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * folder_entries);
}
BENCHMARK(HelperList20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void LsList20000(benchmark::State& state) {
    const std::string path = data().big_folder;
    for (auto _ : state) {
        if (!run_quietly({"ls", "-f", path}, state)) {
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * folder_entries);
}
BENCHMARK(LsList20000)->Unit(benchmark::kMillisecond)->UseRealTime();

bool metadata_is_right(const std::optional<ReadValue>& value, benchmark::State& state) {
    const auto* metadata = value ? std::get_if<read_value::Metadata>(&*value) : nullptr;
    if (metadata == nullptr || metadata->facts.size != big_file_size || metadata->target) {
        state.SkipWithError("a Metadata answer was wrong");
        return false;
    }
    return true;
}

// One Metadata request at a time: submit, wait for its answer, check it, then the next.
void HelperMetadataOneAtATime(benchmark::State& state) {
    FsClient& reader = client();
    const std::string path = data().big_file;
    if (!metadata_is_right(ask_one(reader, read_op::Metadata{{path}}, state), state)) {
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        for (int i = 0; i < one_at_a_time_requests; ++i) {
            const auto start = Clock::now();
            auto value = ask_one(reader, read_op::Metadata{{path}}, state);
            micros.push_back(micros_since(start));
            if (!metadata_is_right(value, state)) {
                return;
            }
        }
    }
    report_latencies(state, std::move(micros));
    state.SetItemsProcessed(state.iterations() * one_at_a_time_requests);
}
BENCHMARK(HelperMetadataOneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: a forked child reads a path from a pipe, does one lstat and writes the result back.
class LstatChild {
  public:
    LstatChild() {
        int to_child[2];
        int from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(to_child[1]);
            ::close(from_child[0]);
            char path[4097];
            for (;;) {
                const ssize_t got = ::read(to_child[0], path, sizeof path - 1);
                if (got <= 0) {
                    ::_exit(0);
                }
                path[got] = '\0';
                struct stat status {};
                if (::lstat(path, &status) != 0) {
                    status.st_size = -1;
                }
                if (::write(from_child[1], &status, sizeof status) != static_cast<ssize_t>(sizeof status)) {
                    ::_exit(1);
                }
            }
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        out_ = to_child[1];
        in_ = from_child[0];
    }
    ~LstatChild() {
        if (out_ >= 0) {
            ::close(out_);
        }
        if (in_ >= 0) {
            ::close(in_);
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // The size the child found, or nothing when the round trip failed.
    std::optional<std::int64_t> ask(const std::string& path) {
        if (pid_ <= 0 || ::write(out_, path.data(), path.size()) != static_cast<ssize_t>(path.size())) {
            return std::nullopt;
        }
        struct stat status {};
        auto* into = reinterpret_cast<char*>(&status);
        std::size_t have = 0;
        while (have < sizeof status) {
            const ssize_t got = ::read(in_, into + have, sizeof status - have);
            if (got <= 0) {
                return std::nullopt;
            }
            have += static_cast<std::size_t>(got);
        }
        return status.st_size;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

void PipePingPongLstat(benchmark::State& state) {
    const std::string path = data().big_file;
    LstatChild child;
    // One round trip first, as the helper's side answers one request before its timing.
    if (child.ask(path) != static_cast<std::int64_t>(big_file_size)) {
        state.SkipWithError("the lstat child could not answer");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        for (int i = 0; i < one_at_a_time_requests; ++i) {
            const auto start = Clock::now();
            const auto size = child.ask(path);
            micros.push_back(micros_since(start));
            if (!size || *size != static_cast<std::int64_t>(big_file_size)) {
                state.SkipWithError("the lstat child could not answer");
                return;
            }
        }
    }
    report_latencies(state, std::move(micros));
    state.SetItemsProcessed(state.iterations() * one_at_a_time_requests);
}
BENCHMARK(PipePingPongLstat)->Unit(benchmark::kMillisecond)->UseRealTime();

// Throughput, not round-trip time: many scopes keep the client's queues full.
void HelperMetadata10000InFlight(benchmark::State& state) {
    FsClient& reader = client();
    const std::string path = data().big_file;
    if (!metadata_is_right(ask_one(reader, read_op::Metadata{{path}}, state), state)) {
        return;
    }
    for (auto _ : state) {
        int submitted = 0;
        int answered = 0;
        while (answered < metadata_requests) {
            while (submitted < metadata_requests &&
                   reader.submit({static_cast<std::uint64_t>(submitted % 16), 0}, read_op::Metadata{{path}})) {
                ++submitted;
            }
            auto done = reader.poll();
            if (done.empty()) {
                reader.wait(std::chrono::milliseconds(100));
            }
            for (const auto& completion : done) {
                if (!completion.result || !metadata_is_right(*completion.result, state)) {
                    if (!completion.result) {
                        state.SkipWithError("a Metadata request failed");
                    }
                    return;
                }
            }
            answered += static_cast<int>(done.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * metadata_requests);
}
BENCHMARK(HelperMetadata10000InFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
