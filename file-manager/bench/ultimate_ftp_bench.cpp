// The C64 Ultimate's FTP source against lftp and curl in the same run, all through the same pyftpdlib
// peer answering like the device (tests/data/ftp_device.py) on 127.0.0.1: a listing of 2,000 entries
// against `lftp cls -1`, a 256 MiB download against `lftp get` and a 256 MiB upload against `curl -T`
// (the device's side in this process, the others as processes); the same download and upload through the
// transfer queue in a process of its own (fm_bench_peer), timed as lftp and curl are, the file that arrived
// compared byte for byte; and a tree of 200 files of 64 KiB and two of 32 MiB downloaded and uploaded
// through the queue in that process against `lftp mirror`, every tree that arrived compared with the
// original, byte for byte, outside the timing. (curl moves no tree by itself: given every file in one
// process it waited about a quarter of a second per download from this peer, which measures that wait.)
#include <file_manager/ultimate/ultimate_provider.hpp>

#include "bench_folders.hpp"

#include <benchmark/benchmark.h>
#include <core/process.hpp>

#include <fcntl.h>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace file_manager;

constexpr int listed_entries = 2000;
constexpr std::size_t big_bytes = std::size_t{256} << 20;

void write_big(const fs::path& path) {
    const std::string mebibyte(1u << 20, 'U');
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < big_bytes; written += mebibyte.size()) {
        out << mebibyte;
    }
}

// The tree the tree cases move: four folders of 50 files of 64 KiB, and two files of 32 MiB.
void write_tree(const fs::path& root) {
    const std::string small(64u << 10, 's');
    for (int folder = 0; folder < 4; ++folder) {
        const fs::path inside = root / fmt::format("d{}", folder);
        fs::create_directories(inside);
        for (int i = 0; i < 50; ++i) {
            std::ofstream(inside / fmt::format("f{}.prg", i), std::ios::binary) << small << folder << i;
        }
    }
    const std::string mebibyte(1u << 20, 'T');
    for (int i = 0; i < 2; ++i) {
        std::ofstream out(root / fmt::format("big{}.bin", i), std::ios::binary);
        for (int written = 0; written < 32; ++written) {
            out << mebibyte;
        }
    }
}

// The peer, its served folder ("many" with 2,000 files, "big.bin" of 256 MiB, "tree", an empty "up") and a
// local folder for what the clients download and upload, with the same "tree". Made once per run.
struct FtpPeer {
    fs::path folder = bench::fresh_folder("tamlore-fm-ftp");
    fs::path root = folder / "root";
    fs::path local = folder / "local";
    std::optional<core::process::Child> child;
    std::uint16_t port = 0;
    std::shared_ptr<UltimateProvider> provider;

    FtpPeer() {
        fs::create_directories(root / "many");
        fs::create_directories(root / "up");
        fs::create_directories(local);
        for (int i = 0; i < listed_entries; ++i) {
            std::ofstream(root / "many" / ("game" + std::to_string(i) + ".prg"), std::ios::binary) << "program";
        }
        write_big(root / "big.bin");
        write_big(local / "upload.bin");
        write_tree(root / "tree");
        write_tree(local / "tree");
        core::process::Command command{
            .program = "/usr/bin/python3",
            .args = {std::string(TAMLORE_SOURCE_DIR) + "/file-manager/tests/data/ftp_device.py", root.string()}};
        command.env["LC_ALL"] = "C";
        auto started = core::process::Child::start(
            command, {core::process::Stdio::Pipe, core::process::Stdio::Pipe, core::process::Stdio::Null});
        if (!started) {
            std::abort();
        }
        child.emplace(std::move(*started));
        std::string line;
        pollfd ready{child->stdout_pipe().get(), POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 20000) == 1) {
            char chunk[64];
            const ssize_t got = ::read(child->stdout_pipe().get(), chunk, sizeof chunk);
            if (got <= 0) {
                break;
            }
            line.append(chunk, static_cast<std::size_t>(got));
        }
        if (line.empty()) {
            std::abort(); // python3-pyftpdlib is missing: scripts/setup.sh installs it
        }
        port = static_cast<std::uint16_t>(std::stoi(line));
        auto connected = UltimateProvider::connect("127.0.0.1", port, std::nullopt);
        if (!connected) {
            std::abort();
        }
        provider = *connected;
    }
    ~FtpPeer() {
        provider.reset();
        child->stdin_pipe().reset(); // the peer exits when its input closes
        child->wait();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    LocationId at(std::string path) const { return LocationId{provider->id(), std::move(path)}; }
    std::string url(std::string_view path) const {
        return "ftp://127.0.0.1:" + std::to_string(port) + std::string(path);
    }
};

FtpPeer& peer() {
    static FtpPeer instance;
    return instance;
}

bool run_peer(const std::string& program, std::vector<std::string> args) {
    core::process::Command command{.program = program, .args = std::move(args), .timeout = std::chrono::seconds(120)};
    command.env["LC_ALL"] = "C";
    auto out = core::process::run(command);
    return out && out->success();
}

std::string lftp_script(std::string_view then) {
    return "set cmd:at-exit ''; open -u anonymous,bench -p " + std::to_string(peer().port) + " 127.0.0.1; " +
           std::string(then);
}

void UltimateList2000(benchmark::State& state) {
    const LocationId many = peer().at("/many"); // the peer is made before the clock starts
    for (auto _ : state) {
        auto listing = peer().provider->list(many);
        if (!listing || listing->size() != listed_entries) {
            state.SkipWithError("listing failed");
            break;
        }
        benchmark::DoNotOptimize(listing);
    }
}
BENCHMARK(UltimateList2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void LftpCls2000(benchmark::State& state) {
    const std::string script = lftp_script("cls -1 /many > /dev/null");
    for (auto _ : state) {
        if (!run_peer("lftp", {"-c", script})) {
            state.SkipWithError("lftp cls failed");
            break;
        }
    }
}
BENCHMARK(LftpCls2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void UltimateDownload256M(benchmark::State& state) {
    const fs::path into = peer().local / "ours.bin";
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    for (auto _ : state) {
        auto reader = peer().provider->open_read(EntryId{peer().at("/"), "/big.bin"});
        const int fd = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t total = 0;
        while (reader && fd >= 0) {
            auto got = (*reader)->read(buffer);
            if (!got || *got == 0 || ::write(fd, buffer.data(), *got) != static_cast<ssize_t>(*got)) {
                break;
            }
            total += *got;
        }
        ::close(fd);
        if (total != big_bytes) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_bytes));
}
BENCHMARK(UltimateDownload256M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void LftpGet256M(benchmark::State& state) {
    const fs::path into = peer().local / "lftp.bin";
    const std::string script = lftp_script("get /big.bin -o " + into.string());
    for (auto _ : state) {
        if (!run_peer("lftp", {"-c", script}) || fs::file_size(into) != big_bytes) {
            state.SkipWithError("lftp get failed");
            break;
        }
        fs::remove(into);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_bytes));
}
BENCHMARK(LftpGet256M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void UltimateUpload256M(benchmark::State& state) {
    (void)peer(); // made before the clock starts
    std::vector<char> buffer(std::size_t{1} << 20);
    int serial = 0;
    for (auto _ : state) {
        const std::string name = "ours" + std::to_string(serial++) + ".bin";
        auto upload = peer().provider->create_file_exclusive(peer().at("/up"), name);
        std::ifstream in(peer().local / "upload.bin", std::ios::binary);
        bool written = upload.has_value();
        while (written && in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
            written = upload->sink->write_all(std::string_view(buffer.data(), buffer.size())).has_value();
        }
        if (!written || !upload->sink->finish() || fs::file_size(peer().root / "up" / name) != big_bytes) {
            state.SkipWithError("upload failed");
            break;
        }
        state.PauseTiming();
        fs::remove(peer().root / "up" / name);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_bytes));
}
BENCHMARK(UltimateUpload256M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void CurlUpload256M(benchmark::State& state) {
    (void)peer(); // made before the clock starts
    int serial = 0;
    for (auto _ : state) {
        const std::string name = "curl" + std::to_string(serial++) + ".bin";
        if (!run_peer("curl", {"-s", "-S", "-T", (peer().local / "upload.bin").string(), peer().url("/up/" + name)}) ||
            fs::file_size(peer().root / "up" / name) != big_bytes) {
            state.SkipWithError("curl -T failed");
            break;
        }
        state.PauseTiming();
        fs::remove(peer().root / "up" / name);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_bytes));
}
BENCHMARK(CurlUpload256M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

namespace tree_cases {

const std::string peer_program = bench::peer_program();

// Whether the tree at `arrived` holds exactly the original's files, byte for byte.
bool same_tree(const fs::path& arrived) {
    return run_peer("diff", {"-r", (peer().local / "tree").string(), arrived.string()});
}

// Each case copies into a fresh folder `into` (local, or under the served root); `copy` runs the client.
void tree_case(benchmark::State& state, const fs::path& under, const std::string& stem,
               const std::function<bool(const fs::path& into, const std::string& remote)>& copy) {
    (void)peer(); // made before the clock starts
    int serial = 0;
    fs::path into;
    for (auto _ : state) {
        state.PauseTiming();
        if (!into.empty()) {
            fs::remove_all(into);
        }
        const std::string name = stem + std::to_string(serial++);
        into = under / name;
        fs::create_directories(into);
        state.ResumeTiming();
        if (!copy(into, "/up/" + name)) {
            state.SkipWithError("the copy failed");
            break;
        }
        state.PauseTiming();
        const bool same = same_tree(into / "tree");
        state.ResumeTiming();
        if (!same) {
            state.SkipWithError("the tree that arrived differs from the original");
            break;
        }
    }
    if (!into.empty()) {
        fs::remove_all(into);
    }
}

// The single 256 MiB file through the queue as a process, beside `lftp get` and `curl -T`.
void QueueDownload256M(benchmark::State& state) {
    (void)peer();
    const fs::path into = peer().local / "queue-get";
    fs::create_directories(into);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(into / "big.bin");
        state.ResumeTiming();
        if (!run_peer(peer_program, {"ftp-get", std::to_string(peer().port), "/big.bin", into.string()})) {
            state.SkipWithError("the download failed");
            break;
        }
    }
    if (!run_peer("cmp", {(peer().root / "big.bin").string(), (into / "big.bin").string()})) {
        state.SkipWithError("the file that arrived differs from the original");
    }
    fs::remove_all(into);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_bytes));
}
BENCHMARK(QueueDownload256M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void QueueUpload256M(benchmark::State& state) {
    (void)peer();
    int serial = 0;
    fs::path arrived;
    for (auto _ : state) {
        state.PauseTiming();
        if (!arrived.empty()) {
            fs::remove_all(arrived.parent_path());
        }
        const std::string folder = "queue-put" + std::to_string(serial++);
        fs::create_directories(peer().root / "up" / folder);
        arrived = peer().root / "up" / folder / "upload.bin";
        state.ResumeTiming();
        if (!run_peer(peer_program, {"ftp-put", (peer().local / "upload.bin").string(), std::to_string(peer().port),
                                     "/up/" + folder})) {
            state.SkipWithError("the upload failed");
            break;
        }
    }
    if (!run_peer("cmp", {(peer().local / "upload.bin").string(), arrived.string()})) {
        state.SkipWithError("the file that arrived differs from the original");
    }
    fs::remove_all(arrived.parent_path());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_bytes));
}
BENCHMARK(QueueUpload256M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void QueueDownloadTree(benchmark::State& state) {
    tree_case(state, peer().local, "queue-get", [](const fs::path& into, const std::string&) {
        return run_peer(peer_program, {"ftp-get", std::to_string(peer().port), "/tree", into.string()});
    });
}
BENCHMARK(QueueDownloadTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void LftpMirrorDownloadTree(benchmark::State& state) {
    tree_case(state, peer().local, "lftp-get", [](const fs::path& into, const std::string&) {
        return run_peer("lftp", {"-c", lftp_script("mirror --no-perms /tree " + (into / "tree").string())});
    });
}
BENCHMARK(LftpMirrorDownloadTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void QueueUploadTree(benchmark::State& state) {
    tree_case(state, peer().root / "up", "queue-put", [](const fs::path&, const std::string& remote) {
        return run_peer(peer_program,
                        {"ftp-put", (peer().local / "tree").string(), std::to_string(peer().port), remote});
    });
}
BENCHMARK(QueueUploadTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void LftpMirrorUploadTree(benchmark::State& state) {
    tree_case(state, peer().root / "up", "lftp-put", [](const fs::path&, const std::string& remote) {
        return run_peer("lftp", {"-c", lftp_script("mirror -R --no-perms " + (peer().local / "tree").string() + " " +
                                                   remote + "/tree")});
    });
}
BENCHMARK(LftpMirrorUploadTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace tree_cases

} // namespace
