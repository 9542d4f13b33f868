// A full D81 from 200 files: built, listed and validated here, and built by cc1541 in the same run.
#include <benchmark/benchmark.h>
#include <chrono>
#include <core/process.hpp>
#include <cstdlib>
#include <disk/cbm/build.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/image_service.hpp>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace disk::cbm;

constexpr int file_count = 200;
constexpr std::size_t file_size = 3800; // 15 blocks each: 3000 of the 3160 free blocks

struct Fixture {
    fs::path folder;
    BuildSpec spec;
    fs::path built;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "tamlore-disk-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::mt19937 generator(42);
        spec = {"BENCHMARK", "BM", {}, Format::D81};
        for (int i = 0; i < file_count; ++i) {
            auto path = folder / ("file" + std::to_string(i) + ".prg");
            std::vector<char> bytes(file_size);
            for (auto& byte : bytes)
                byte = static_cast<char>(generator());
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            spec.files.push_back({path, "FILE" + std::to_string(i), FileType::Prg});
        }
        built = folder / "full.d81";
        if (!build_atomic(spec, built))
            std::abort();
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BuildFullD81(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto summary = build_atomic(f.spec, f.folder / "ours.d81");
        if (!summary)
            state.SkipWithError(summary.error().to_string().c_str());
    }
}
BENCHMARK(BuildFullD81)->Unit(benchmark::kMillisecond);

void ListFullD81(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto image = open_image(f.built);
        if (!image || image->entries.size() != file_count)
            state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(ListFullD81)->Unit(benchmark::kMillisecond);

void ValidateFullD81(benchmark::State& state) {
    auto& f = fixture();
    auto disk = open(f.built, false);
    if (!disk) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) {
        auto findings = disk->validate();
        if (!findings || !findings->empty())
            state.SkipWithError("validation failed");
        benchmark::DoNotOptimize(findings);
    }
}
BENCHMARK(ValidateFullD81)->Unit(benchmark::kMillisecond);

// cc1541 writing the same 200 files into a new D81, started directly with its arguments.
void Cc1541BuildFullD81(benchmark::State& state) {
    auto& f = fixture();
    if (!core::process::find_program("cc1541")) {
        state.SkipWithError("cc1541 is not installed");
        return;
    }
    auto image = f.folder / "theirs.d81";
    core::process::Command command{.program = "cc1541", .args = {"-q", "-m", "-n", "BENCHMARK", "-i", "BM"}};
    for (const auto& file : f.spec.files)
        command.args.insert(command.args.end(), {"-f", file.name, "-w", file.source.string()});
    command.args.push_back(image.string());
    command.timeout = std::chrono::seconds(60);
    for (auto _ : state) {
        fs::remove(image);
        auto output = core::process::run(command);
        if (!output || !output->success())
            state.SkipWithError("cc1541 failed");
    }
}
BENCHMARK(Cc1541BuildFullD81)->Unit(benchmark::kMillisecond);

} // namespace
