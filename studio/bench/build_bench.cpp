// The build pipeline against its peers in the same run: a template build through the service and by hand,
// reading acme's real output of 10,000 warnings, a 200-file D81 distribution against cc1541 building the
// same image, a poll that finds nothing yet and the poll that takes 10,000 warnings.
#include <core/temp_folder.hpp>
#include <studio/app/heap_policy.hpp>
#include <studio/build/build_service.hpp>
#include <studio/build/distribution.hpp>
#include <studio/build/toolchain.hpp>
#include <studio/project/project.hpp>

#include <run/credentials/memory_keychain.hpp>

#include <core/process.hpp>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace studio;

// The studio's process runs with this memory policy; so do its benchmarks.
const bool heap_policy_set = (app::retain_freed_heap(), true);

// Makes a new folder that the caller owns and has to remove. Without one there is nothing to
// measure, so failure ends the whole program.
fs::path fresh_folder() {
    const auto made = core::temp::new_folder("tamlore-build-bench-");
    if (!made)
        std::abort();
    return made->string();
}

// Creates the missing parent folders first. The stream is a temporary that closes within the
// statement, so tools started afterwards see the complete file.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The first element is the program and the rest its arguments: {"true"} runs true with none, and
// an empty list is not allowed. A run that gives no result aborts; whether the tool succeeded is
// left to the caller to ask.
core::process::Output run_tool(std::vector<std::string> argv, const fs::path& cwd) {
    core::process::Command command{.program = argv[0], .args = {argv.begin() + 1, argv.end()}};
    command.cwd = cwd;
    // The C locale keeps the tools' messages untranslated, whatever the language of the machine.
    command.env["LC_ALL"] = "C";
    command.timeout = std::chrono::seconds(60);
    auto ran = core::process::run(command);
    if (!ran)
        std::abort();
    return *ran;
}

// The C64 ACME starter project, made once.
struct TemplateProject {
    fs::path root = fresh_folder();
    project::Target target;
    TemplateProject() {
        for (const auto& row : project::templates) {
            if (row.id == "c64-acme") {
                auto made = project::Project::create_in(root, "Bench", row, false);
                if (!made)
                    std::abort();
                target = made->manifest.targets.front();
            }
        }
    }
    ~TemplateProject() { fs::remove_all(root); }
    // Each call makes a context with a new, empty keychain in memory, so no build depends on the
    // keychain of the desktop.
    build::BuildContext context() const {
        return build::BuildContext(root, target, std::make_shared<run::credentials::MemoryKeychain>(), {});
    }
};

TemplateProject& template_project() {
    // Made at the first call and removed when the program exits. The benchmarks call this ahead of
    // their timed loops, which keeps the making of the project out of the results.
    static TemplateProject instance;
    return instance;
}

void AcmeTemplateByHand(benchmark::State& state) {
    auto& project = template_project();
    const auto entry = (project.root / project.target.entry).string();
    for (auto _ : state) {
        // The same entry file as in the build through the service, but with its own output name,
        // so the difference between the two results is what the service adds.
        if (!run_tool({"acme", "-f", "cbm", "-o", (project.root / "build/hand.prg").string(), entry}, project.root)
                 .success())
            state.SkipWithError("acme failed");
    }
}
BENCHMARK(AcmeTemplateByHand)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

void AcmeTemplateThroughBuildService(benchmark::State& state) {
    auto& project = template_project();
    build::BuildService service;
    for (auto _ : state) {
        service.start(project.context());
        // Waiting in short sleeps, as the by-hand run waits in the kernel: a spinning poller takes a core
        // from the build and the tool on a loaded machine. A sleep adds at most about 0.1 ms.
        while (!service.poll())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        // A build that ended without success carries the tool's output as the reason for the skip.
        if (service.status() != build::BuildStatus::Succeeded)
            state.SkipWithError(service.output().c_str());
    }
}
BENCHMARK(AcmeTemplateThroughBuildService)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// The cost of starting a process that does nothing, which both template builds above include: a
// floor to read their times against.
void BareSpawnOfTrue(benchmark::State& state) {
    for (auto _ : state)
        run_tool({"true"}, fs::temp_directory_path());
}
BENCHMARK(BareSpawnOfTrue)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// acme's own output for a source of 10,000 warnings.
const std::string& warning_output() {
    // The lambda runs once, at the first call; later calls return the same string without starting
    // acme again.
    static const std::string output = [] {
        const auto folder = fresh_folder();
        std::string source = "\t*=$0801\n";
        // One directive per line with the numbers 0 to 9999 in the text, so the source yields
        // 10,000 distinct warnings.
        for (int i = 0; i < 10'000; ++i)
            source += "\t!warn \"value " + std::to_string(i) + " is larger than it should be\"\n";
        write(folder / "warn.asm", source);
        auto ran = run_tool({"acme", "-f", "cbm", "-o", "warn.prg", (folder / "warn.asm").string()}, folder);
        // The output is already held in memory, so the folder can go before the result is
        // returned.
        fs::remove_all(folder);
        // Both streams are joined, so it does not matter on which of them acme prints its
        // warnings.
        return ran.out + ran.err;
    }();
    return output;
}

void ParseTenThousandAcmeWarnings(benchmark::State& state) {
    const auto& output = warning_output();
    const auto* acme = build::toolchain("acme");
    for (auto _ : state) {
        auto found = acme->parse_diagnostics(output);
        // The count has to match exactly: a diagnostic too many means a misread line just as one
        // too few does.
        if (found.size() != 10'000)
            state.SkipWithError("not 10,000 warnings");
        benchmark::DoNotOptimize(found);
    }
    state.counters["bytes"] = static_cast<double>(output.size());
}
BENCHMARK(ParseTenThousandAcmeWarnings)->Unit(benchmark::kMillisecond);

// 200 files of 15 blocks each on a D81, as the distribution contents of a MEGA65 target.
struct D81Project {
    // The main program and 199 assets make the 200 files. A disk block holds 254 bytes of data, so
    // 3800 bytes need 15 blocks (14 hold 3556, 15 hold 3810). Together they take 3000 of the 3160
    // blocks free on an empty D81, so larger or more files soon stop fitting.
    fs::path root = fresh_folder();
    project::Target target;
    std::vector<std::string> cc1541_args;
    D81Project() {
        // The fixed seed gives the same bytes in every run, which keeps results comparable.
        std::mt19937 generator(42);
        auto random_bytes = [&](std::size_t size) {
            std::string bytes(size, '\0');
            for (auto& byte : bytes)
                byte = static_cast<char>(generator());
            return bytes;
        };
        write(root / "build/main.prg", random_bytes(3800));
        cc1541_args = {
            "cc1541", "-q", "-m", "-n", "BENCH", "-i", "ZK", "-f", "MAIN", "-w", (root / "build/main.prg").string()};
        for (int i = 1; i < 200; ++i) {
            // Counting from 1001 to 1199 keeps the names equally long, and their 12 characters fit
            // the 16 that a Commodore directory entry allows.
            const auto name = "file" + std::to_string(1000 + i) + ".prg";
            write(root / "assets" / name, random_bytes(3800));
            // The options go in pairs: -f names the file on the disk for the -w that follows it.
            cc1541_args.insert(cc1541_args.end(), {"-f", name, "-w", (root / "assets" / name).string()});
        }
        // cc1541 takes the image as its last argument, so this has to come after all the files.
        cc1541_args.push_back((root / "by-cc1541.d81").string());
        target.name = "Bench";
        target.machine = "mega65";
        target.distribution = project::Distribution{project::DistributionFormat::D81, "BENCH", "ZK", std::nullopt};
        // The contents of the folder stand for the 199 files that cc1541 gets one by one, so both
        // tools pack the same data.
        target.assets = {{"assets", project::AssetKind::FolderContents, std::nullopt}};
    }
    ~D81Project() { fs::remove_all(root); }
};

D81Project& d81_project() {
    static D81Project instance;
    return instance;
}

void DistributionCreate200FileD81(benchmark::State& state) {
    auto& project = d81_project();
    for (auto _ : state) {
        auto built =
            build::distribution::create(project.root, project.target, {project.root / "build/main.prg", "mega65-prg"});
        if (!built)
            state.SkipWithError(built.error().text.c_str());
    }
}
BENCHMARK(DistributionCreate200FileD81)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void Cc1541Builds200FileD81(benchmark::State& state) {
    auto& project = d81_project();
    for (auto _ : state) {
        // cc1541 adds to an image that already exists, so without this the later iterations would
        // not build from nothing. In the first iteration there is no file yet, and remove just
        // returns false.
        fs::remove(project.root / "by-cc1541.d81");
        if (!run_tool(project.cc1541_args, project.root).success())
            state.SkipWithError("cc1541 failed");
    }
}
BENCHMARK(Cc1541Builds200FileD81)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void PollWithNoOutcomeYet(benchmark::State& state) {
    const auto root = fresh_folder();
    // A copy, so that the new command does not reach the shared project the other benchmarks use.
    auto target = template_project().target;
    // The command outlasts the measuring, so each timed poll finds the build still running; should
    // it end early, the benchmark is skipped.
    target.command = "sleep 60";
    build::BuildService service;
    service.start(build::BuildContext(root, target, std::make_shared<run::credentials::MemoryKeychain>(), {}));
    for (auto _ : state) {
        if (service.poll())
            state.SkipWithError("the build ended");
    }
    service.cancel();
    // Cancelling alone does not finish the build here: polling goes on until the service reports
    // the end, and only then is its folder removed.
    while (!service.poll())
        std::this_thread::yield();
    fs::remove_all(root);
}
BENCHMARK(PollWithNoOutcomeYet)->Unit(benchmark::kMicrosecond);

// The one poll that takes a finished build of acme's 10,000 warnings: what the window waits for.
void PollTakingTenThousandWarnings(benchmark::State& state) {
    const auto root = fresh_folder();
    write(root / "warnings.txt", warning_output());
    auto target = template_project().target;
    // Printing the saved text gives the build acme's output without the time acme takes to make
    // it.
    target.command = "cat " + (root / "warnings.txt").string();
    build::BuildService service;
    for (auto _ : state) {
        service.start(build::BuildContext(root, target, std::make_shared<run::credentials::MemoryKeychain>(), {}));
        for (;;) {
            // Each poll is timed on its own and only the one that ends the build is reported. The
            // polls before it and the run of the command are left out.
            const auto before = std::chrono::steady_clock::now();
            const bool ended = service.poll();
            const auto took = std::chrono::steady_clock::now() - before;
            if (ended) {
                state.SetIterationTime(std::chrono::duration<double>(took).count());
                break;
            }
            std::this_thread::yield();
        }
        // More than 10,000 is accepted here, unlike in the parsing benchmark; only missing
        // warnings count as a failure.
        if (service.diagnostics().size() < 10'000)
            state.SkipWithError("the warnings were not read");
    }
    fs::remove_all(root);
}
// Manual time makes the library use the reported poll times, not the length of the whole loop,
// which includes starting the build.
BENCHMARK(PollTakingTenThousandWarnings)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
