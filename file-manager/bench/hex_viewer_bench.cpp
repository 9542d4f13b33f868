// The hex viewer's read of a 16 MiB file through the router, against `cat` of the same file to /dev/null,
// each in the same run (the target: within twice cat's time).
#include <core/temp_folder.hpp>
#include <file_manager/app/hex/hex_viewer.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <benchmark/benchmark.h>
#include <core/process.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace file_manager;

// Holds a new temporary folder with one file of hex::read_cap bytes for as long as the object
// lives; both cases read this same file. If the folder can't be made the process aborts, since
// neither case has anything to read without it.
struct SixteenMebibytes {
    fs::path folder;
    fs::path file;
    SixteenMebibytes() {
        const auto made = core::temp::new_folder("tamlore-hex-bench-");
        if (!made)
            std::abort();
        folder = made->string();
        file = folder / "big.bin";
        std::string bytes(hex::read_cap, '\0');
        // 31 is odd, so a run of 256 bytes holds each byte value once and then the pattern
        // repeats: i = 8 gives 248, and i = 9 gives 279, which the cast cuts to 23.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 31);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a case opens the file.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    ~SixteenMebibytes() {
        std::error_code error;
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        fs::remove_all(folder, error);
    }
};

SixteenMebibytes& shared_file() {
    static SixteenMebibytes file;
    return file;
}

void HexReadSixteenMebibytes(benchmark::State& state) {
    ProviderRouter router;
    auto location = LocalProvider::location(shared_file().folder);
    auto entry = LocalProvider::entry(location->id, shared_file().file);
    for (auto _ : state) {
        auto read = hex::read_entry(router, *entry);
        // A short read counts as a failure, so a fast time can't come from reading fewer bytes.
        if (!read || read->bytes.size() != hex::read_cap)
            state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(HexReadSixteenMebibytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void CatSixteenMebibytes(benchmark::State& state) {
    for (auto _ : state) {
        auto cat = core::process::Child::start({.program = "/bin/cat", .args = {shared_file().file.string()}},
                                               core::process::ChildStdio{});
        if (!cat || !cat->wait().success())
            state.SkipWithError("cat failed");
    }
}
BENCHMARK(CatSixteenMebibytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
