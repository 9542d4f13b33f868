// A full D81 from 200 files: built, listed and validated here, and built by cc1541 in the same run. cc1541
// is timed as a process, from its start to its exit; the project's build is timed both in this process and
// as a process of its own (disk_bench_peer, given the same command line), so the two sides can be set side
// by side the same way. Every built image is checked: listed, validated and each file read back.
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

// The disk's name, its ID and the files, in the order both builders take them on their command lines.
struct BuildArguments {
    std::vector<std::string> cc1541;
    std::vector<std::string> ours;
};

BuildArguments arguments_for(const BuildSpec& spec, const fs::path& image) {
    BuildArguments made{{"-q", "-m", "-n", spec.name, "-i", spec.id}, {image.string(), spec.name, spec.id}};
    for (const auto& file : spec.files) {
        made.cc1541.insert(made.cc1541.end(), {"-f", file.name, "-w", file.source.string()});
        made.ours.insert(made.ours.end(), {file.name, file.source.string()});
    }
    made.cc1541.push_back(image.string());
    return made;
}

// The same build in a process of its own (disk_bench_peer, a program that builds one image and exits),
// started with the disk's name, ID and files on its command line as cc1541 is.
void build_as_process(benchmark::State& state, const std::string& program) {
    auto& f = fixture();
    auto image = f.folder / "child.d81";
    core::process::Command command{.program = program, .args = arguments_for(f.spec, image).ours};
    time_image_building_process(state, command, image, "the build process");
}

void BuildFullD81AsProcess(benchmark::State& state) {
    build_as_process(state, TAMLORE_DISK_BENCH_PEER);
}
BENCHMARK(BuildFullD81AsProcess)->Unit(benchmark::kMillisecond);

// The build program started to do nothing (it refuses an empty command line): the share of
// BuildFullD81AsProcess that is starting a program linked with the disk library rather than the build.
void StartOnlyAsProcess(benchmark::State& state) {
    core::process::Command command{.program = TAMLORE_DISK_BENCH_PEER};
    command.timeout = std::chrono::seconds(60);
    for (auto _ : state) {
        auto output = core::process::run(command);
        if (!output || output->timed_out || output->status.code != 2) {
            state.SkipWithError("the program did not start and exit");
            return;
        }
    }
}
BENCHMARK(StartOnlyAsProcess)->Unit(benchmark::kMillisecond);

// Another build of that program (one made from an earlier commit, say), named by TAMLORE_DISK_BENCH_BASELINE:
// timed in the same run as BuildFullD81AsProcessBaseline.
[[maybe_unused]] const bool baseline_registered = [] {
    const char* baseline = std::getenv("TAMLORE_DISK_BENCH_BASELINE");
    if (baseline == nullptr || *baseline == 0)
        return false;
    benchmark::RegisterBenchmark("BuildFullD81AsProcessBaseline", [program =
                                                                       std::string(baseline)](benchmark::State& state) {
        build_as_process(state, program);
    })->Unit(benchmark::kMillisecond);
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
    core::process::Command command{.program = "cc1541", .args = arguments_for(f.spec, image).cc1541};
    time_image_building_process(state, command, image, "cc1541");
}
BENCHMARK(Cc1541BuildFullD81)->Unit(benchmark::kMillisecond);

} // namespace
