// Copies and moves through the transfer queue against `cp -r` and `mv` in the same run: a tree of
// 20,000 files of 4 KiB and four of 256 MiB (1.1 GB) on one disk, disk → /dev/shm, and a move
// /dev/shm → disk. TAMLORE_FM_BENCH_SMALL=1 shrinks the tree to 2,000 files and four of 16 MiB.
// Both sides run as processes (the queue in fm_bench_copy, which, like cp and mv, loads no window
// toolkit), so both pay for starting; every result is compared with the original tree, byte for byte,
// outside the timing. What starting alone costs each side is timed apart, with a tree of one small file
// (QueueCopyOneFileTree, CpROneFileTree).

#include "bench_folders.hpp"
#include <core/temp_folder.hpp>

#include <benchmark/benchmark.h>
#include <core/process.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace file_manager;

fs::path fresh_folder(const fs::path& under, const char* stem) {
    auto made = core::temp::new_folder(std::string(stem) + "-", under);
    if (!made) {
        std::abort();
    }
    return std::move(*made);
}

bool small_tree() {
    const char* small = std::getenv("TAMLORE_FM_BENCH_SMALL");
    return small != nullptr && std::string(small) == "1";
}

void make_tree(const fs::path& root) {
    const int files = small_tree() ? 2000 : 20000;
    const std::size_t big = small_tree() ? (16u << 20) : (256u << 20);
    const std::string page(4096, 'p');
    for (int folder = 0; folder < 20; ++folder) {
        fs::create_directories(root / ("d" + std::to_string(folder)));
    }
    for (int i = 0; i < files; ++i) {
        std::ofstream(root / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i)), std::ios::binary) << page;
    }
    const std::string mebibyte(1u << 20, 'B');
    for (int i = 0; i < 4; ++i) {
        std::ofstream out(root / ("big" + std::to_string(i)), std::ios::binary);
        for (std::size_t written = 0; written < big; written += mebibyte.size()) {
            out << mebibyte;
        }
    }
}

struct Tree {
    fs::path disk = fresh_folder(fs::temp_directory_path(), "tamlore-fm-tree");
    fs::path shm = fresh_folder("/dev/shm", "tamlore-fm-tree");
    Tree() {
        make_tree(disk / "tree");
        ::sync(); // the first case must not pay for writing the tree back
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(disk, ignored);
        fs::remove_all(shm, ignored);
    }
};

Tree& tree() {
    static Tree instance;
    return instance;
}

bool run_tool(const std::string& program, std::vector<std::string> args) {
    core::process::Command command{.program = program, .args = std::move(args), .timeout = std::chrono::seconds(600)};
    command.env["LC_ALL"] = "C";
    auto out = core::process::run(command);
    return out && out->success();
}

// The program that copies and moves through the queue.
std::string copy_program() {
    return TAMLORE_FM_BENCH_COPY;
}

// One job through the queue, in a process of its own (`program`: the copy program or the baseline) as the
// outside program runs in its own.

bool through_queue(const std::string& program, const fs::path& source, const fs::path& into, bool is_move) {
    return run_tool(program, {is_move ? "move" : "copy", source.string(), into.string()});
}

// The last copy or move is checked against the original tree, byte for byte, outside the timing.
void check_tree(benchmark::State& state, const fs::path& copied) {
    if (!run_tool("diff", {"-rq", (tree().disk / "tree").string(), copied.string()})) {
        state.SkipWithError("the tree that arrived differs from the original");
    }
}

// `queue` names the program that copies through the queue; empty: `cp -r` copies.
void copy_case(benchmark::State& state, const fs::path& into, const std::string& queue, bool own_folder) {
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(into / "tree", ignored);
        state.ResumeTiming();
        const bool ok = !queue.empty() ? through_queue(queue, tree().disk / "tree", into, false)
                                       : run_tool("cp", {"-r", (tree().disk / "tree").string(), into.string()});
        if (!ok) {
            state.SkipWithError("copy failed");
        }
    }
    check_tree(state, into / "tree");
    std::error_code ignored;
    fs::remove_all(own_folder ? into : into / "tree", ignored);
}

void QueueCopyOneDisk(benchmark::State& state) {
    copy_case(state, fresh_folder(tree().disk, "into"), copy_program(), true);
}
void CpROneDisk(benchmark::State& state) {
    copy_case(state, fresh_folder(tree().disk, "into"), {}, true);
}
void QueueCopyDiskToShm(benchmark::State& state) {
    copy_case(state, tree().shm, copy_program(), false);
}
void CpRDiskToShm(benchmark::State& state) {
    copy_case(state, tree().shm, {}, false);
}

// A tree of one small file: each side's start and exit with next to nothing to copy.
struct OneFileTree {
    fs::path root = fresh_folder(fs::temp_directory_path(), "tamlore-fm-one");
    OneFileTree() {
        fs::create_directories(root / "tree");
        std::ofstream(root / "tree" / "only", std::ios::binary) << "one small file";
        fs::create_directories(root / "into");
    }
    ~OneFileTree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void one_file_case(benchmark::State& state, const std::string& queue) {
    static OneFileTree one;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(one.root / "into" / "tree", ignored);
        state.ResumeTiming();
        const bool ok = !queue.empty()
                            ? through_queue(queue, one.root / "tree", one.root / "into", false)
                            : run_tool("cp", {"-r", (one.root / "tree").string(), (one.root / "into").string()});
        if (!ok) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    if (!run_tool("diff", {"-rq", (one.root / "tree").string(), (one.root / "into" / "tree").string()})) {
        state.SkipWithError("the tree that arrived differs from the original");
    }
}

void QueueCopyOneFileTree(benchmark::State& state) {
    one_file_case(state, copy_program());
}
void CpROneFileTree(benchmark::State& state) {
    one_file_case(state, {});
}
BENCHMARK(QueueCopyOneFileTree)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(CpROneFileTree)->Unit(benchmark::kMillisecond)->Iterations(20);

void move_case(benchmark::State& state, const std::string& queue) {
    const fs::path into = fresh_folder(tree().disk, "moved");
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(into / "tree", ignored);
        fs::remove_all(tree().shm / "tree", ignored);
        if (!run_tool("cp", {"-r", (tree().disk / "tree").string(), tree().shm.string()})) {
            state.SkipWithError("could not prepare the source");
        }
        state.ResumeTiming();
        const bool ok = !queue.empty() ? through_queue(queue, tree().shm / "tree", into, true)
                                       : run_tool("mv", {(tree().shm / "tree").string(), into.string()});
        if (!ok) {
            state.SkipWithError("move failed");
        }
    }
    check_tree(state, into / "tree");
    std::error_code ignored;
    fs::remove_all(into, ignored);
    fs::remove_all(tree().shm / "tree", ignored);
}

void QueueMoveShmToDisk(benchmark::State& state) {
    move_case(state, copy_program());
}
void MvShmToDisk(benchmark::State& state) {
    move_case(state, {});
}

BENCHMARK(QueueCopyOneDisk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CpROneDisk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueCopyDiskToShm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CpRDiskToShm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueMoveShmToDisk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MvShmToDisk)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same copies through the baseline program, when one is given: fm_bench_copy, or fm_bench_peer, built
// from another commit (both take the same command line).
const bool baseline_registered = [] {
    const std::string baseline = bench::baseline_program();
    if (baseline.empty()) {
        return false;
    }
    benchmark::RegisterBenchmark(
        "QueueCopyOneDiskBaseline",
        [baseline](benchmark::State& state) { copy_case(state, fresh_folder(tree().disk, "into"), baseline, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("QueueCopyDiskToShmBaseline",
                                 [baseline](benchmark::State& state) { copy_case(state, tree().shm, baseline, false); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("QueueCopyOneFileTreeBaseline",
                                 [baseline](benchmark::State& state) { one_file_case(state, baseline); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    return true;
}();

} // namespace
