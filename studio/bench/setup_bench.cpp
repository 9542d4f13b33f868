// The toolchain set-up's heavy steps beside the programs a user would run for the same work:
//   - the SHA-256 of a 200,073,404-byte download against coreutils' sha256sum: target not slower;
//   - extracting a jlha archive of 822 files (about 11.7 MB) against lhasa's `lha x`: target not slower;
//   - `tamlore-corvana --discover` (its whole report, with a fresh HOME and PATH=/usr/bin:/bin) against the
//     probes of the tools it finds run directly one after another: target within 100 ms of them. Two peers:
//     acme, /usr/bin/java and FS-UAE; and the probes the report has to run on this machine, where the
//     Java runtime on PATH may be older than 21 and the search goes on to the next runtime.
// Peers run with LC_ALL=C; each result carries the bytes or files it handled.

#include <core/temp_folder.hpp>
#include <studio/discovery/discovery.hpp>
#include <studio/lha/extract.hpp>
#include <studio/manifest/install.hpp>

#include <core/process.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace studio;

constexpr std::uintmax_t download_bytes = 200'073'404;
constexpr int archive_members = 822;

// A folder under the system's temporary folder that lives as long as the bench binary.
struct Scratch {
    Scratch() {
        const auto made = core::temp::new_folder("setup-bench-");
        root = made.value_or(std::filesystem::path()).string();
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

Scratch& scratch() {
    static Scratch made;
    return made;
}

core::process::Output run_peer(std::vector<std::string> argv, std::optional<fs::path> cwd = std::nullopt) {
    core::process::Command command{.program = argv.front(),
                                   .args = {argv.begin() + 1, argv.end()},
                                   .cwd = std::move(cwd),
                                   .env = {{"LC_ALL", std::string("C")}}};
    auto ran = core::process::run(command);
    return ran ? *ran : core::process::Output{};
}

// Incompressible bytes, as a download is.
void write_random(const fs::path& path, std::uintmax_t bytes, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(8192);
    while (bytes > 0) {
        for (auto& word : block)
            word = random();
        const auto n = std::min<std::uintmax_t>(bytes, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        bytes -= n;
    }
}

const fs::path& download() {
    static const fs::path file = [] {
        const auto path = scratch().root / "download.bin";
        write_random(path, download_bytes, 1);
        return path;
    }();
    return file;
}

void Sha256OfDownload(benchmark::State& state) {
    std::string digest;
    for (auto _ : state) {
        auto hashed = manifest::digest(download());
        if (!hashed) {
            state.SkipWithError(hashed.error().sentence.c_str());
            return;
        }
        digest = *hashed;
    }
    const auto peer = run_peer({"sha256sum", download().string()});
    if (!peer.success() || peer.out.substr(0, 64) != digest)
        state.SkipWithError("sha256sum disagrees");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * download_bytes));
}
BENCHMARK(Sha256OfDownload)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void Sha256sumOfDownload(benchmark::State& state) {
    for (auto _ : state) {
        const auto peer = run_peer({"sha256sum", download().string()});
        if (!peer.success()) {
            state.SkipWithError("sha256sum failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * download_bytes));
}
BENCHMARK(Sha256sumOfDownload)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// 822 members in nested folders, mostly text-like (so the archiver compresses them) with some random ones;
// about 11.7 MB in all, packed by jlha.
const fs::path& archive() {
    static const fs::path file = [] {
        const auto source = scratch().root / "source";
        std::mt19937_64 random(7);
        const std::string words[] = {"lda", "sta", "jsr", "rts", "bne", "ldx", "inx", "cpx", "$d020", "#$00"};
        for (int i = 0; i < archive_members; ++i) {
            const auto dir = source / ("drawer" + std::to_string(i % 20)) / ("sub" + std::to_string(i % 7));
            fs::create_directories(dir);
            const auto path = dir / ("member" + std::to_string(i) + (i % 5 == 0 ? ".bin" : ".s"));
            const std::size_t size = 4'000 + static_cast<std::size_t>(random() % 24'000);
            if (i % 5 == 0) {
                write_random(path, size, static_cast<std::uint64_t>(i));
                continue;
            }
            std::string text;
            while (text.size() < size) {
                text += "    " + words[random() % 10] + " " + words[random() % 10] + "\n";
            }
            std::ofstream(path, std::ios::binary) << text;
        }
        const auto packed = scratch().root / "tools.lha";
        std::vector<std::string> argv{"jlha", "a", packed.string()};
        for (int d = 0; d < 20; ++d)
            argv.push_back("drawer" + std::to_string(d));
        run_peer(argv, source);
        return packed;
    }();
    return file;
}

std::string archive_bytes() {
    std::ifstream in(archive(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void fresh(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

void LhaExtractInProcess(benchmark::State& state) {
    const auto out = scratch().root / "ours";
    std::size_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh(out);
        state.ResumeTiming();
        // Reading the archive is part of the work, as it is for lha.
        const std::string bytes = archive_bytes();
        auto written = lha::extract(bytes, out);
        if (!written) {
            state.SkipWithError(written.error().text().c_str());
            return;
        }
        files = written->size();
    }
    state.counters["files"] = static_cast<double>(files);
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(archive())) / 1e6;
}
BENCHMARK(LhaExtractInProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void LhaXPeer(benchmark::State& state) {
    const auto out = scratch().root / "peer";
    for (auto _ : state) {
        state.PauseTiming();
        fresh(out);
        state.ResumeTiming();
        const auto peer = run_peer({"lha", "x", archive().string()}, out);
        if (!peer.success()) {
            state.SkipWithError("lha x failed");
            return;
        }
    }
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        files += entry.is_regular_file();
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(LhaXPeer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The studio's executable beside this bench.
std::string studio_program() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "tamlore-corvana").string();
}

core::process::Output discover_report() {
    static const fs::path home = [] {
        const auto path = scratch().root / "home";
        fs::create_directories(path);
        return path;
    }();
    core::process::Command command{.program = studio_program(), .args = {"--discover"}};
    command.clear_env = true;
    command.env = {{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}};
    auto ran = core::process::run(command);
    return ran ? *ran : core::process::Output{};
}

void DiscoverReport(benchmark::State& state) {
    for (auto _ : state) {
        const auto report = discover_report();
        if (!report.success() || report.out.empty()) {
            state.SkipWithError("--discover failed");
            return;
        }
    }
}
BENCHMARK(DiscoverReport)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What --discover runs for the tools Debian has on PATH, run directly: acme, java and FS-UAE.
void DiscoverProbesDirectly(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& probe : {std::vector<std::string>{"/usr/bin/acme", "--version"},
                                  std::vector<std::string>{"/usr/bin/java", "-version"},
                                  std::vector<std::string>{"/usr/bin/fs-uae", "--help"}}) {
            const auto ran = run_peer(probe);
            benchmark::DoNotOptimize(ran.out.size());
        }
    }
}
BENCHMARK(DiscoverProbesDirectly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The Java runtimes --discover starts here, in its order (the runtimes' folders, then /usr/bin): each program
// once however many names lead to it, up to the first of version 21 or newer.
const std::vector<std::string>& javas_discover_starts() {
    static const std::vector<std::string> javas = [] {
        std::vector<fs::path> candidates;
        std::error_code ec;
        for (fs::directory_iterator it("/usr/lib/jvm", ec), end; !ec && it != end; it.increment(ec))
            if (fs::is_regular_file(it->path() / "bin" / "java"))
                candidates.push_back(it->path() / "bin" / "java");
        std::sort(candidates.begin(), candidates.end());
        candidates.emplace_back("/usr/bin/java");
        std::vector<fs::path> programs;
        std::vector<std::string> starts;
        for (const auto& candidate : candidates) {
            const auto program = fs::canonical(candidate, ec);
            if (ec || std::find(programs.begin(), programs.end(), program) != programs.end())
                continue;
            programs.push_back(program);
            starts.push_back(candidate.string());
            const auto said = run_peer({candidate.string(), "-version"});
            const auto text = said.out + said.err;
            const auto at = text.find("version \"");
            if (at == std::string::npos)
                continue;
            const auto version = text.substr(at + 9, text.find('"', at + 9) - (at + 9));
            if (discovery::java::major(version).value_or(0) >= discovery::java::minimum)
                break;
        }
        return starts;
    }();
    return javas;
}

void DiscoverProbesItRunsDirectly(benchmark::State& state) {
    std::vector<std::vector<std::string>> probes;
    for (const auto& java : javas_discover_starts())
        probes.push_back({java, "-version"});
    probes.push_back({"/usr/bin/acme", "--version"});
    probes.push_back({"/usr/bin/fs-uae", "--help"});
    for (auto _ : state) {
        for (const auto& probe : probes) {
            const auto ran = run_peer(probe);
            benchmark::DoNotOptimize(ran.out.size());
        }
    }
    state.counters["javas"] = static_cast<double>(javas_discover_starts().size());
}
BENCHMARK(DiscoverProbesItRunsDirectly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
