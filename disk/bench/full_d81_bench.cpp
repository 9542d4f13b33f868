// A full D81 from 200 files: built, listed and validated here, and built by cc1541 in the same run. cc1541
// is timed as a process, from its start to its exit; the project's build is timed both in this process and
// as a process of its own (this program started again to build one image), so the two sides can be set
// side by side the same way. Every built image is checked: listed, validated and each file read back.
#include <benchmark/benchmark.h>
#include <core/temp_folder.hpp>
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
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace disk::cbm;

constexpr int file_count = 200;
constexpr std::size_t file_size = 3800; // 15 blocks each: 3000 of the 3160 free blocks
// Set in the environment of this program started again: the folder whose files it builds one image from.
constexpr const char* child_variable = "TAMLORE_DISK_BENCH_BUILD_FROM";

BuildSpec spec_for(const fs::path& folder) {
    BuildSpec spec{"BENCHMARK", "BM", {}, Format::D81};
    for (int i = 0; i < file_count; ++i)
        spec.files.push_back(
            {folder / ("file" + std::to_string(i) + ".prg"), "FILE" + std::to_string(i), FileType::Prg});
    return spec;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image lists the 200 files under their names, validates clean, and every file reads back as its source.
bool holds_the_files(const fs::path& image_path, const BuildSpec& spec) {
    auto image = open_image(image_path);
    if (!image || image->entries.size() != spec.files.size())
        return false;
    auto disk = open(image_path, false);
    if (!disk)
        return false;
    auto findings = disk->validate();
    if (!findings || !findings->empty())
        return false;
    for (std::size_t i = 0; i < spec.files.size(); ++i) {
        if (image->entries[i].name != spec.files[i].name)
            return false;
        auto reader = image->reader(image->entries[i].raw_name);
        if (!reader)
            return false;
        auto bytes = reader->read_all();
        if (!bytes || *bytes != file_bytes(spec.files[i].source))
            return false;
    }
    return true;
}

struct Fixture {
    fs::path folder;
    BuildSpec spec;
    fs::path built;

    Fixture() {
        const auto made = core::temp::new_folder("tamlore-disk-bench-");
        if (!made)
            std::abort();
        folder = made->string();
        std::mt19937 generator(42);
        spec = spec_for(folder);
        for (const auto& file : spec.files) {
            std::vector<char> bytes(file_size);
            for (auto& byte : bytes)
                byte = static_cast<char>(generator());
            std::ofstream(file.source, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        built = folder / "full.d81";
        if (!build_atomic(spec, built) || !holds_the_files(built, spec))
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
    auto image = f.folder / "ours.d81";
    for (auto _ : state) {
        auto summary = build_atomic(f.spec, image);
        if (!summary) {
            state.SkipWithError(summary.error().to_string().c_str());
            return;
        }
    }
    if (!holds_the_files(image, f.spec))
        state.SkipWithError("the built image does not hold the files");
}
BENCHMARK(BuildFullD81)->Unit(benchmark::kMillisecond);

// Times a process that writes `image` afresh each iteration, then checks that the last image holds the files.
void time_image_building_process(benchmark::State& state, core::process::Command command, const fs::path& image,
                                 const std::string& who) {
    command.timeout = std::chrono::seconds(60);
    for (auto _ : state) {
        fs::remove(image);
        auto output = core::process::run(command);
        if (!output || !output->success()) {
            state.SkipWithError((who + " failed").c_str());
            return;
        }
    }
    if (!holds_the_files(image, fixture().spec))
        state.SkipWithError(("the image " + who + " built does not hold the files").c_str());
}

// The same build in a process of its own: this program started again, building one image and exiting.
void BuildFullD81AsProcess(benchmark::State& state) {
    auto& f = fixture();
    auto self = fs::read_symlink("/proc/self/exe");
    core::process::Command command{.program = self.string(), .args = {"--benchmark_filter=^BuildOneD81/"}};
    command.env[child_variable] = f.folder.string();
    time_image_building_process(state, command, f.folder / "child.d81", "the build process");
}
BENCHMARK(BuildFullD81AsProcess)->Unit(benchmark::kMillisecond);

// This program started again to do nothing: the share of BuildFullD81AsProcess that is the start of a
// program linked with the project's core libraries rather than the build.
void StartOnlyAsProcess(benchmark::State& state) {
    core::process::Command command{.program = fs::read_symlink("/proc/self/exe").string(),
                                   .args = {"--benchmark_filter=^$"}};
    command.timeout = std::chrono::seconds(60);
    for (auto _ : state) {
        auto output = core::process::run(command);
        if (!output || output->timed_out || !output->status.code) {
            state.SkipWithError("the program did not start and exit");
            return;
        }
    }
}
BENCHMARK(StartOnlyAsProcess)->Unit(benchmark::kMillisecond);

// Registered only in the program started by BuildFullD81AsProcess: one build, its failure the exit status.
[[maybe_unused]] const bool child_registered = [] {
    if (std::getenv(child_variable) == nullptr)
        return false;
    benchmark::RegisterBenchmark("BuildOneD81", [](benchmark::State& state) {
        fs::path folder = std::getenv(child_variable);
        for (auto _ : state)
            if (!build_atomic(spec_for(folder), folder / "child.d81"))
                std::_Exit(1);
    })->Iterations(1);
    return true;
}();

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
    time_image_building_process(state, command, image, "cc1541");
}
BENCHMARK(Cc1541BuildFullD81)->Unit(benchmark::kMillisecond);

} // namespace
