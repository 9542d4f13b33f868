// The workbench services beside their peers in the same run:
//   - the Source Control tab's status poll (the git service's read, off the interface thread, parsed) on a
//     repository of about 24,500 files with 200 changes, beside `git status --porcelain=v2` and beside the
//     exact git command the service runs: target within git's own time + 50 ms;
//   - a key typed into the Docs panel's field with 60 NDK autodoc pages in the catalog (search and tree):
//     target under 16 ms;
//   - the User's Manual built afresh: target under 50 ms.
// Each result carries its target as the counter target_ms.

#include <core/temp_folder.hpp>
#include <studio/app/source_control/source_control.hpp>
#include <studio/docs/autodocs.hpp>
#include <studio/docs/catalog.hpp>
#include <studio/docs/manual.hpp>

#include <core/git/git.hpp>
#include <core/process.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace studio;

constexpr int changed_files = 200;

void git_or_abort(const fs::path& folder, std::vector<std::string> args) {
    core::process::Command command = core::git::command(folder);
    command.args.insert(command.args.end(), args.begin(), args.end());
    auto ran = core::process::run(command);
    if (!ran || !ran->success())
        std::abort();
}

// A copy of /usr/include committed to a repository, then 200 of its files changed; made once for the run.
const fs::path& repository() {
    static const fs::path folder = [] {
        const auto made = core::temp::new_folder("tamlore-git-bench-");
        if (!made)
            std::abort();
        fs::path root(made->string());
        std::error_code ignored;
        fs::copy("/usr/include", root / "include", fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 ignored);
        git_or_abort(root, {"init", "-q", "-b", "main", "."});
        git_or_abort(root, {"config", "user.email", "bench@example.invalid"});
        git_or_abort(root, {"config", "user.name", "bench"});
        git_or_abort(root, {"add", "-A"});
        git_or_abort(root, {"commit", "-qm", "base"});
        int changed = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root / "include")) {
            if (changed == changed_files)
                break;
            if (entry.is_regular_file() && !entry.is_symlink()) {
                std::ofstream(entry.path(), std::ios::app) << "/* changed */\n";
                ++changed;
            }
        }
        std::atexit([] {
            std::error_code e;
            fs::remove_all(repository(), e);
        });
        return root;
    }();
    return folder;
}

std::size_t tracked_files() {
    core::process::Command command = core::git::command(repository());
    command.args.push_back("ls-files");
    auto out = core::process::run(command);
    return out ? static_cast<std::size_t>(std::ranges::count(out->out, '\n')) : 0;
}

void run_git(benchmark::State& state, std::vector<std::string> args) {
    core::process::Command command = core::git::command(repository());
    command.args.insert(command.args.end(), args.begin(), args.end());
    for (auto _ : state) {
        auto out = core::process::run(command);
        if (!out || !out->success())
            state.SkipWithError("git status failed");
        benchmark::DoNotOptimize(out);
    }
    state.counters["files"] = static_cast<double>(tracked_files());
}

void GitStatusPorcelainV2(benchmark::State& state) {
    run_git(state, {"status", "--porcelain=v2"});
}
BENCHMARK(GitStatusPorcelainV2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The very command the service runs, without its parsing and thread.
void GitStatusAsTheServiceRunsIt(benchmark::State& state) {
    run_git(state,
            {"-c", "core.fsmonitor=false", "status", "--porcelain=v1", "-z", "--branch", "--untracked-files=all"});
}
BENCHMARK(GitStatusAsTheServiceRunsIt)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void GitServiceStatusPoll(benchmark::State& state) {
    app::source_control::GitService service;
    service.set_folder(repository());
    for (auto _ : state) {
        if (!service.start(app::source_control::action::Refresh{}) || !service.wait(std::chrono::seconds(60))) {
            state.SkipWithError("the status read did not finish");
            break;
        }
        if (service.entries().size() != changed_files) {
            state.SkipWithError("the status lists the wrong changes");
            break;
        }
    }
    state.counters["target_ms"] = 50; // beyond git's own time
}
BENCHMARK(GitServiceStatusPoll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// An NDK-sized autodoc file: `functions` documented functions of about 30 lines each.
std::string autodoc_text(const std::string& library, int functions) {
    std::string text = "TABLE OF CONTENTS\n\n";
    for (int f = 0; f < functions; ++f)
        text += fmt::format("{0}/Function{1}\n", library, f);
    for (int f = 0; f < functions; ++f) {
        text += fmt::format("{0}/Function{1}{2:>40}{0}/Function{1}\n\n", library, f, "");
        text += fmt::format("   NAME\n\tFunction{} -- does one thing of {}\n\n   SYNOPSIS\n", f, library);
        text += fmt::format("\tresult = Function{}(argument, flags)\n\tD0              A0       D1\n\n", f);
        text += "   FUNCTION\n";
        for (int l = 0; l < 12; ++l)
            text += fmt::format("\tLine {} of the description, with memory, lists and signals.\n", l);
        text += "\n   INPUTS\n\targument - what it works on\n\tflags - how\n\n   RESULT\n\tresult - zero on "
                "failure\n\n   SEE ALSO\n\tOtherFunction()\n\n";
    }
    return text;
}

const std::shared_ptr<const docs::Catalog>& catalog_with_autodocs() {
    static const std::shared_ptr<const docs::Catalog> catalog = [] {
        docs::Catalog c = docs::catalog_for("amiga", "vasm");
        docs::autodocs::Load load;
        for (int i = 0; i < 60; ++i) {
            const std::string library = fmt::format("lib{:02}.library", i);
            load.pages.push_back(docs::autodocs::convert(autodoc_text(library, 40), library + ".doc"));
        }
        for (auto& entry : docs::autodocs::entries(std::move(load)))
            c.push_back(std::move(entry));
        return std::make_shared<const docs::Catalog>(std::move(c));
    }();
    return catalog;
}

void DocsKeystroke(benchmark::State& state) {
    const auto& catalog = catalog_with_autodocs();
    // The query grows and shrinks by one key, as typing and deleting do.
    const std::string queries[] = {"functio", "function1"};
    std::size_t n = 0;
    for (auto _ : state) {
        auto tree = docs::docs_tree(catalog, queries[n++ % 2]);
        benchmark::DoNotOptimize(tree);
    }
    state.counters["pages"] = static_cast<double>(catalog->size());
    state.counters["target_ms"] = 16;
}
BENCHMARK(DocsKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void ManualBuild(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = docs::manual::build_page();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["target_ms"] = 50;
}
BENCHMARK(ManualBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
