// A folder of 10,000 files over SSHFS (a real sshd on 127.0.0.1 with key login) listed by the local
// provider against `find -maxdepth 1 -printf` on the same mount in the same run: cold, each run on a new
// mount, and warm, with sshfs's caches filled.
#include <file_manager/sources/local_provider.hpp>
#include <file_manager/sshfs/sshfs.hpp>

#include "bench_folders.hpp"

#include <benchmark/benchmark.h>
#include <core/process.hpp>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace file_manager;

constexpr std::size_t remote_entries = 10000;

// The zeroed address leaves the port at 0, which makes bind choose a free one; getsockname then
// reads the choice back. The socket is closed before returning so that sshd can bind the same
// port.
std::uint16_t unused_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Connects once to the loopback port and closes again. On loopback a port without a listener
// refuses at once, so this is cheap to poll while sshd starts.
bool listening(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return up;
}

// The first element is the program and the rest its arguments, so argv must not be empty. False
// means that the program could not be run or that it failed.
bool run_quietly(std::vector<std::string> argv) {
    core::process::Command command{.program = argv.front(), .args = {argv.begin() + 1, argv.end()}};
    command.env["LC_ALL"] = "C";
    auto out = core::process::run(command);
    return out && out->success();
}

// sshd with a host key and a user key made for the run, and an sshfs wrapper that hands ssh the run's
// configuration (ssh reads its own from the passwd home, not $HOME).
struct SshfsPeer {
    // Members are initialised in the order they are declared, so folder has to stay ahead of
    // remote and point, which are built from it.
    fs::path folder = bench::fresh_folder("tamlore-fm-sshfs");
    fs::path remote = folder / "remote";
    fs::path point = folder / "mnt";
    // Optional because the child starts partway through the constructor, once the keys and
    // configuration exist, and because the destructor must stop it at a chosen moment.
    std::optional<core::process::Child> server;
    sshfs::Programs programs;

    SshfsPeer() {
        for (const char* key : {"hostkey", "userkey"}) {
            if (!run_quietly({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (folder / key).string()})) {
                std::abort();
            }
        }
        // The user's public key becomes the list of accepted keys, under the name that sshd_config
        // gives below.
        fs::copy_file(folder / "userkey.pub", folder / "authorized_keys");
        const std::uint16_t port = unused_port();
        // StrictModes no stops sshd from refusing the key file over the ownership or modes of the
        // folders above it. The temporary stream closes with the statement, so the file is
        // complete before sshd reads it.
        std::ofstream(folder / "sshd_config") << fmt::format(
            "Port {}\nListenAddress 127.0.0.1\nHostKey {}\nAuthorizedKeysFile {}\nPasswordAuthentication no\n"
            "StrictModes no\nUsePAM no\nPidFile {}\nSubsystem sftp internal-sftp\n",
            port, (folder / "hostkey").string(), (folder / "authorized_keys").string(), (folder / "sshd.pid").string());
        // mount() names only the alias benchhost; the port, user and key come from here. The host
        // key is new for each run, so it is accepted without a question, and /dev/null keeps it
        // out of the user's own known hosts.
        std::ofstream(folder / "ssh_config")
            << fmt::format("Host benchhost\n  HostName 127.0.0.1\n  Port {}\n  User {}\n  IdentityFile {}\n"
                           "  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n  LogLevel ERROR\n",
                           port, std::getenv("USER") ? std::getenv("USER") : "root", (folder / "userkey").string());
        // sshd on Debian-like systems uses this folder for privilege separation and won't start
        // without it.
        fs::create_directories("/run/sshd");
        // -D keeps sshd in the foreground, so the child started here is the server itself and not
        // a parent that exits after forking.
        core::process::Command sshd{
            .program = "/usr/sbin/sshd",
            .args = {"-D", "-f", (folder / "sshd_config").string(), "-E", (folder / "sshd.log").string()},
            .own_process_group = true};
        auto started = core::process::Child::start(sshd, {});
        if (!started) {
            std::abort();
        }
        server.emplace(std::move(*started));
        // Starting the process doesn't mean that it accepts connections yet, so the port is
        // polled: up to 200 tries with 50 ms between them, about ten seconds. If it never opens,
        // the loop just ends and mount() aborts when it can't connect.
        for (int i = 0; i < 200 && !listening(port); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const fs::path wrapper = folder / "sshfs";
        // exec replaces the shell, so the exit status the caller sees is that of sshfs, and the
        // quoted "$@" keeps arguments with spaces whole.
        std::ofstream(wrapper) << fmt::format("#!/bin/sh\nexec /usr/bin/sshfs -F {} \"$@\"\n",
                                              (folder / "ssh_config").string());
        ::chmod(wrapper.c_str(), 0755);
        programs.mount = {wrapper.string()};
        fs::create_directories(remote);
        fs::create_directories(point);
        // The files are written straight into the folder that sshd serves, not through the mount,
        // which doesn't exist yet.
        for (std::size_t i = 0; i < remote_entries; ++i) {
            std::ofstream(remote / ("file" + std::to_string(i))) << "remote";
        }
        mount();
    }
    // The order matters: the mount goes first, while the server can still answer, since a mount
    // whose server has gone may hang. It must also be gone before remove_all, which would
    // otherwise walk into it and delete the remote files over SSH.
    ~SshfsPeer() {
        (void)sshfs::disconnect(point, programs);
        server.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void mount() const {
        if (!sshfs::connect("benchhost:" + remote.string(), point, programs)) {
            std::abort();
        }
    }
    // A new mount means a new sshfs process with empty caches, which is what makes a run cold.
    // sshd keeps running, so its start is not part of this.
    void remount() const {
        if (!sshfs::disconnect(point, programs)) {
            std::abort();
        }
        mount();
    }
};

SshfsPeer& peer() {
    static SshfsPeer instance;
    return instance;
}

// peer() is first called before the loop, so making the keys, the server and the files isn't
// timed. A cold run remounts with the clock stopped, and the time covers the listing alone.
void provider_listing(benchmark::State& state, bool cold) {
    LocalProvider provider;
    const LocationId mounted = local_location_id(peer().point);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            peer().remount();
            state.ResumeTiming();
        }
        auto listing = provider.list(mounted);
        if (!listing || listing->size() != remote_entries) {
            state.SkipWithError("listing failed");
            break;
        }
        benchmark::DoNotOptimize(listing);
    }
}

// The same pattern as provider_listing, with the remount outside the timing, but here the time
// includes starting find as a process.
void find_listing(benchmark::State& state, bool cold) {
    core::process::Command find{.program = "find",
                                .args = {peer().point.string(), "-maxdepth", "1", "-printf", "%s %m %T@ %f\\n"}};
    find.env["LC_ALL"] = "C";
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            peer().remount();
            state.ResumeTiming();
        }
        auto out = core::process::run(find);
        if (!out || !out->success()) {
            state.SkipWithError("find failed");
            break;
        }
    }
}

void SshfsList10kCold(benchmark::State& state) {
    provider_listing(state, true);
}
void FindPrintfSshfs10kCold(benchmark::State& state) {
    find_listing(state, true);
}
void SshfsList10kWarm(benchmark::State& state) {
    provider_listing(state, false);
}
void FindPrintfSshfs10kWarm(benchmark::State& state) {
    find_listing(state, false);
}
// Wall-clock time is used because much of the work happens in sshfs, sshd and find, whose
// processor time isn't counted for this process. The cold cases are held to three iterations, as
// each one also pays for an untimed remount.
BENCHMARK(SshfsList10kCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FindPrintfSshfs10kCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SshfsList10kWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindPrintfSshfs10kWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
