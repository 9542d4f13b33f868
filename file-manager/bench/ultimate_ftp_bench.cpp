// The C64 Ultimate's FTP source against lftp and curl in the same run, all through the same pyftpdlib
// peer answering like the device (tests/data/ftp_device.py) on 127.0.0.1: a listing of 2,000 entries
// against `lftp cls -1`, a 256 MiB download against `lftp get` and a 256 MiB upload against `curl -T`.
#include <file_manager/ultimate/ultimate_provider.hpp>

#include "bench_folders.hpp"

#include <benchmark/benchmark.h>
#include <core/process.hpp>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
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

// The peer, its served folder ("many" with 2,000 files, "big.bin" of 256 MiB, an empty "up") and a local
// folder for what the clients download and upload. Made once per run.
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

} // namespace
