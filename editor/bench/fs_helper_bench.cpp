// The read helper through the reader client, beside the system's own tools on the same data:
// reading a 100 MB file against `cat file >/dev/null`, listing a 20,000-entry folder against
// `ls -f`, and 10,000 small Metadata requests.

#include <editor/fs_agent/fs_client.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace editor::fs_agent;
namespace fs = std::filesystem;

constexpr std::size_t big_file_size = 100 * 1000 * 1000;
constexpr int folder_entries = 20'000;
constexpr int metadata_requests = 10'000;

// The data every benchmark uses, made once and removed at exit.
struct Data {
    std::string root;
    std::string big_file;
    std::string big_folder;

    Data() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tamlore-editor-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root = pattern;
        big_file = root + "/big.bin";
        std::ofstream out(big_file, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>(i * 131 + 7);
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

std::vector<protocol::Completion> wait_for(FsClient& reader, std::size_t count) {
    std::vector<protocol::Completion> all;
    while (all.size() < count) {
        auto more = reader.poll();
        if (more.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        for (auto& completion : more) {
            all.push_back(std::move(completion));
        }
    }
    return all;
}

void ask_one(FsClient& reader, ReadOp op, benchmark::State& state) {
    if (!reader.submit({1, 0}, std::move(op))) {
        state.SkipWithError("the read was refused");
        return;
    }
    const auto done = wait_for(reader, 1);
    if (!done[0].result) {
        state.SkipWithError("the helper answered with an error");
    }
}

// Runs a program directly with its standard output sent to /dev/null.
void run_quietly(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void HelperRead100MB(benchmark::State& state) {
    const std::string path = data().big_file;
    ask_one(client(), read_op::Read{{path}}, state); // starts the helper and warms the cache
    for (auto _ : state) {
        ask_one(client(), read_op::Read{{path}}, state);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(HelperRead100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void CatRead100MB(benchmark::State& state) {
    const std::string path = data().big_file;
    for (auto _ : state) {
        run_quietly({"cat", path});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_file_size));
}
BENCHMARK(CatRead100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void HelperList20000(benchmark::State& state) {
    const std::string path = data().big_folder;
    ask_one(client(), read_op::List{{path}}, state);
    for (auto _ : state) {
        ask_one(client(), read_op::List{{path}}, state);
    }
    state.SetItemsProcessed(state.iterations() * folder_entries);
}
BENCHMARK(HelperList20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void LsList20000(benchmark::State& state) {
    const std::string path = data().big_folder;
    for (auto _ : state) {
        run_quietly({"ls", "-f", path});
    }
    state.SetItemsProcessed(state.iterations() * folder_entries);
}
BENCHMARK(LsList20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void HelperMetadata10000(benchmark::State& state) {
    FsClient& reader = client();
    const std::string path = data().big_file;
    ask_one(reader, read_op::Metadata{{path}}, state);
    for (auto _ : state) {
        int submitted = 0;
        std::size_t answered = 0;
        while (answered < static_cast<std::size_t>(metadata_requests)) {
            // Keep the client's queues full: several scopes, so more reads are in the helper at once.
            while (submitted < metadata_requests &&
                   reader.submit({static_cast<std::uint64_t>(submitted % 16), 0}, read_op::Metadata{{path}})) {
                ++submitted;
            }
            auto done = reader.poll();
            if (done.empty()) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            answered += done.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * metadata_requests);
}
BENCHMARK(HelperMetadata10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
