// Speed of the machine clients against loopback peers started for the run:
//   RunPrg/Curl: 200 uploads of a 38 KiB program to the same Python http.server, ours and curl's.
//   ApolloUpload/ApolloReference: 4 MiB to the Apollo stand-in, ours and a Python client written with it.
//   CardStandIn: one mega65_ftp run of a stand-in that exits at once, start to verdict.
#include "transfer/apollo/apollo.hpp"
#include <core/temp_folder.hpp>
#include "transfer/mega65ftp/card.hpp"
#include "transfer/ultimate/device.hpp"

#include <benchmark/benchmark.h>
#include <core/process.hpp>

#include <cstdio>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string peer_script(const char* name) {
    return std::string(TAMLORE_SOURCE_DIR) + "/transfer/tests/peers/" + name;
}

// The caller owns the folder and removes it at the end of its benchmark; a folder that cannot be
// made gives an empty path.
std::filesystem::path scratch_folder() {
    return core::temp::new_folder("tamlore-bench-").value_or(std::filesystem::path());
}

// A Python peer on the loopback network; it prints "LISTEN host port" once it listens.
struct Peer {
    std::optional<core::process::Child> child;
    std::string host;
    int port = 0;

    // Starts the script and blocks until it has announced its address, so a benchmark can connect
    // as soon as the constructor returns. If the start fails or no valid announcement comes, host
    // stays empty, which callers see only as failing requests.
    Peer(const char* script, std::vector<std::string> args) {
        core::process::Command command{.program = "/usr/bin/python3", .args = {peer_script(script)}};
        command.args.insert(command.args.end(), args.begin(), args.end());
        command.env.emplace("LC_ALL", std::optional<std::string>(std::in_place, 1, 'C'));
        command.own_process_group = true;
        // Only standard output is piped, because the announcement arrives there; the peer's error
        // output goes to the benchmark's own.
        auto started = core::process::Child::start(
            command, {core::process::Stdio::Null, core::process::Stdio::Pipe, core::process::Stdio::Inherit});
        if (!started)
            return;
        child.emplace(std::move(*started));
        std::string line;
        for (char c = 0;;) {
            // The 20000 ms limit applies to each byte, not to the whole line. A time-out, the end
            // of the stream or a line feed ends the loop, and whatever has been gathered is
            // parsed.
            pollfd entry{child->stdout_pipe().get(), POLLIN, 0};
            if (::poll(&entry, 1, 20000) <= 0 || ::read(child->stdout_pipe().get(), &c, 1) != 1 || c == '\n')
                break;
            line.push_back(c);
        }
        char name[64] = {};
        if (std::sscanf(line.c_str(), "LISTEN %63s %d", name, &port) == 2)
            host = name;
    }
};

// RunPrg and Curl send these same bytes, so their figures can be compared: 2 + 38 * 1024 = 38914
// bytes.
const std::string program = [] {
    std::string bytes("\x01\x08", 2);
    bytes.append(38 * 1024, '\xEA');
    return bytes;
}();

void RunPrg(benchmark::State& state) {
    const auto record = scratch_folder();
    // Port 0 leaves the choice to the system, so the device address below has to be built from the
    // port the peer announced.
    Peer peer("ultimate_peer.py", {"127.0.0.1", "0", record.string()});
    const transfer::ultimate::Device device(peer.host + ":" + std::to_string(peer.port));
    for (auto _ : state)
        for (int i = 0; i < 200; ++i)
            if (auto sent = device.run_prg(program); !sent)
                state.SkipWithError(sent.error().message().c_str());
    // Rate and invert together give seconds per request: 3 iterations are 600 requests, so 1.2 s
    // in total shows as 0.002. UseRealTime makes this wall-clock time, which matters because most
    // of a request is spent waiting, not computing.
    state.counters["per_request"] =
        benchmark::Counter(200.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(record);
}
BENCHMARK(RunPrg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Curl(benchmark::State& state) {
    const auto record = scratch_folder();
    Peer peer("ultimate_peer.py", {"127.0.0.1", "0", record.string()});
    const auto file = record / "program.prg";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // curl reads it.
    std::ofstream(file, std::ios::binary) << program;
    // curl would reuse one connection for all its URLs; the "Connection: close" header forces a
    // new one for each request, as Device does. --data-binary sends the file unaltered.
    core::process::Command curl{.program = "curl",
                                .args = {"-s", "-o", "/dev/null", "-X", "POST", "--data-binary",
                                         fmt::format("@{}", file.string()), "-H",
                                         "Content-Type: application/octet-stream", "-H", "Connection: close"}};
    const auto url = fmt::format("http://{}:{}/v1/runners:run_prg", peer.host, peer.port);
    // One curl process gets the URL 200 times, so its start-up cost is spread over 200 requests
    // and the time limit below covers the whole batch.
    for (int i = 0; i < 200; ++i)
        curl.args.push_back(url);
    curl.timeout = 120s;
    for (auto _ : state) {
        auto ran = core::process::run(curl);
        if (!ran || !ran->success())
            state.SkipWithError("curl failed");
    }
    state.counters["per_request"] =
        benchmark::Counter(200.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(record);
}
BENCHMARK(Curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// root must stay declared before peer, since members are initialised in that order and the peer's
// arguments are built from root. The Work folder is made once the peer is up, and is the volume
// that "Work:bench" names.
struct ApolloRig {
    std::filesystem::path root = scratch_folder();
    Peer peer{"apollo_peer.py", {(root / "volumes").string(), (root / "record.log").string(), "normal"}};
    ApolloRig() { std::filesystem::create_directories(root / "volumes" / "Work"); }
    ~ApolloRig() { std::filesystem::remove_all(root); }
};

void ApolloUpload(benchmark::State& state) {
    ApolloRig rig;
    std::string bytes(4 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    double best = 1e9;
    for (auto _ : state) {
        // Opening the connection is inside the measured time, and each round uses a fresh session.
        // open takes no port, so only the announced host is used here.
        const auto started = std::chrono::steady_clock::now();
        auto connection = transfer::apollo::Connection::open(rig.peer.host, {});
        if (!connection) {
            state.SkipWithError(connection.error().message().c_str());
            break;
        }
        if (auto sent = connection->put_file("Work:bench", bytes); !sent)
            state.SkipWithError(sent.error().message().c_str());
        best = std::min(best,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    // The reference client reports its best round, so this one does too.
    state.counters["best_ms"] = best;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ApolloUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void ApolloReference(benchmark::State& state) {
    ApolloRig rig;
    for (auto _ : state) {
        // The size argument, 4 << 20 = 4194304 bytes, has to match the upload in ApolloUpload for
        // the two results to be comparable.
        auto ran = core::process::run({.program = "/usr/bin/python3",
                                       .args = {peer_script("apollo_reference_client.py"), rig.peer.host, "Work:bench",
                                                std::to_string(4 << 20), "20"},
                                       .timeout = 120s});
        if (!ran || !ran->success()) {
            state.SkipWithError("the reference client failed");
            // Leaving the loop here keeps the code below from reading the output of a failed run;
            // std::stod throws on text that is not a number.
            break;
        }
        // The client prints seconds and that figure is the iteration's time, so Python's start-up
        // is not counted. An output of 0.05 becomes 50 in best_ms. This depends on UseManualTime
        // in the registration.
        state.SetIterationTime(std::stod(ran->out));
        state.counters["best_ms"] = std::stod(ran->out) * 1000;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (4 << 20));
}
BENCHMARK(ApolloReference)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void CardStandIn(benchmark::State& state) {
    const auto folder = scratch_folder();
    const auto tool = folder / "mega65_ftp";
    // The script must be closed before it is run, since Linux refuses to execute a file still open
    // for writing; the temporary stream sees to that. The permissions set next add the execute
    // bit.
    std::ofstream(tool) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const transfer::mega65ftp::Card card(transfer::mega65ftp::Ethernet{}, tool.string(), 10s);
    for (auto _ : state)
        if (auto done = card.make_directory("/", "NEW"); !done)
            state.SkipWithError(done.error().message().c_str());
    std::filesystem::remove_all(folder);
}
BENCHMARK(CardStandIn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
