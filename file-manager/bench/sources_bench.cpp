// The local provider's listing of 100,000 files against `find -printf`, and 100 PRGs copied one by one into
// a D64 against `cc1541 -w` adding one file, each peer in the same run.
#include <file_manager/disk_image/disk_image_provider.hpp>
#include <file_manager/sources/local_provider.hpp>

#include "bench_folders.hpp"

#include <benchmark/benchmark.h>
#include <core/process.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace file_manager;

using bench::fresh_folder;
using bench::many;

void LocalProviderList100k(benchmark::State& state) {
    LocalProvider provider;
    // many() is called before the loop, which keeps whatever it has to prepare out of the timing.
    const LocationId here = local_location_id(many().folder);
    for (auto _ : state) {
        auto listing = provider.list(here);
        if (!listing || listing->size() != 100000) {
            state.SkipWithError("listing failed");
        }
        benchmark::DoNotOptimize(listing);
    }
}
BENCHMARK(LocalProviderList100k)->Unit(benchmark::kMillisecond);

void FindPrintf100k(benchmark::State& state) {
    // The format asks for size, mode, modification time and name, so find must stat the files as
    // well as read the folder.
    core::process::Command find{.program = "find",
                                .args = {many().folder.string(), "-maxdepth", "1", "-printf", "%s %m %T@ %f\\n"}};
    find.env["LC_ALL"] = "C";
    for (auto _ : state) {
        auto out = core::process::run(find);
        if (!out || !out->success()) {
            state.SkipWithError("find failed");
        }
    }
}
BENCHMARK(FindPrintf100k)->Unit(benchmark::kMillisecond);

// Each iteration starts with a new, empty image made outside the timing, then adds 100 programs
// one at a time, each created, written and finished before the next.
void CopyPrgsIntoD64(benchmark::State& state) {
    const fs::path folder = fresh_folder("tamlore-fm-d64");
    DiskImageProvider provider;
    LocalProvider local;
    // A D64 sector has 256 bytes, two of them the link to the next sector, so 254 carry data and
    // this program fills exactly five. The 100 copies take 500 sectors, which fit in the 664 free
    // on an empty 35-track disk; its directory holds 144 names.
    const std::string program(254 * 5, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        // The last iteration's image must go first: it already holds p0.prg to p99.prg, the names
        // that are about to be created exclusively.
        fs::remove(folder / "bench.d64");
        auto made =
            local.create_image(local_location_id(folder), "bench.d64", NewImageFormat::D64, "BENCH", "BE", false);
        if (!made) {
            state.SkipWithError("image not made");
        }
        const LocationId image{ProviderId::make("cbm-image"), (folder / "bench.d64").string()};
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            auto file = provider.create_file_exclusive(image, "p" + std::to_string(i) + ".prg");
            // The checks run left to right and stop at the first failure: the sink is touched only
            // if the file was created, and finished only if the whole program was written.
            if (!file || !file->sink->write_all(program) || !file->sink->finish()) {
                state.SkipWithError("copy failed");
                break;
            }
        }
    }
    // 100 items an iteration here against one in Cc1541AddsOneFile, so the items per second of the
    // two cases can be compared directly.
    state.SetItemsProcessed(state.iterations() * 100);
    fs::remove_all(folder);
}
BENCHMARK(CopyPrgsIntoD64)->Unit(benchmark::kMillisecond)->Iterations(3);

void Cc1541AddsOneFile(benchmark::State& state) {
    const fs::path folder = fresh_folder("tamlore-fm-cc1541");
    std::ofstream(folder / "p.prg", std::ios::binary) << std::string(254 * 5, 'x');
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // True for serial 0, 100, 200 and so on, so an image never takes more than 100 files.
        // Nothing else here makes bench.d64, so the next cc1541 run starts it anew.
        if (serial % 100 == 0) {
            fs::remove(folder / "bench.d64");
        }
        state.ResumeTiming();
        // The working directory is the bench folder, which is where the relative names p.prg and
        // bench.d64 are found. serial++ gives each file in the image its own name.
        core::process::Command add{.program = "cc1541",
                                   .args = {"-q", "-f", "p" + std::to_string(serial++), "-w", "p.prg", "bench.d64"},
                                   .cwd = folder};
        if (auto out = core::process::run(add); !out || !out->success()) {
            state.SkipWithError("cc1541 failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(folder);
}
// 100 iterations fill one image from p0 to p99, the same number of files that CopyPrgsIntoD64 puts
// into each of its images.
BENCHMARK(Cc1541AddsOneFile)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
