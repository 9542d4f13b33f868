// The workspace explorer taking in the listing of a 20,000-entry folder (sorting it and rebuilding the
// rows, as one update does when the answer arrives), beside `ls -1 --group-directories-first`, which
// reads and sorts the same folder. The names mix cases, non-ASCII letters and bytes that are not UTF-8.
// A second case takes in the same listing again, as a refresh does; a third is the update that follows
// one expanded folder's listing when the big folder is shown above it.

#include "run_quietly.hpp"
#include <core/temp_folder.hpp>

#include <editor/workspace/explorer.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace editor;
namespace fs = std::filesystem;

constexpr int kEntries = 20'000;

// The folder every case lists, made once and removed at exit.
struct BigFolder {
    fs::path root;
    fs::path folder;
    fs_agent::Listing listing;

    BigFolder() {
        const auto made = core::temp::new_folder("tamlore-explorer-bench-");
        if (!made)
            throw std::runtime_error("no temporary folder");
        root = made->string();
        folder = root / "big";
        fs::create_directory(folder);
        const std::vector<std::string> stems{"alpha",
                                             "Alpha",
                                             "\xC3\x89t\xC3\xA9",
                                             "stra\xC3\x9F"
                                             "e",
                                             "\xCE\xA3\xCE\x9F\xCE\xA6",
                                             "\xE6\x97\xA5\xE6\x9C\xAC",
                                             "bad\xFF",
                                             "Zeta",
                                             "readme_",
                                             "main_"};
        for (int i = 0; i < kEntries; ++i) {
            const std::string& stem = stems[static_cast<std::size_t>(i) % stems.size()];
            const fs::path path = folder / (stem + std::to_string(i));
            if (i % 9 == 0)
                fs::create_directory(path);
            else
                std::ofstream(path) << i;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().native();
            const auto kind = entry.is_directory() ? fs_agent::EntryKind::folder() : fs_agent::EntryKind::file();
            listing.entries.push_back(
                fs_agent::DirEntryFact{fs_agent::WireName{name}, fs_agent::WirePath{entry.path().native()}, kind});
        }
    }
    ~BigFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const BigFolder& big_folder() {
    static const BigFolder data;
    return data;
}

// An explorer over the folder's parent with the folder expanded and its listing asked for.
workspace::ExplorerState explorer_waiting_for(const BigFolder& data) {
    workspace::ExplorerState explorer(1, {{data.folder, 1}}, {});
    (void)explorer.activate_id(explorer.rows().at(0).id);
    (void)explorer.take_wants();
    return explorer;
}

void BM_ExplorerTakesInListing(benchmark::State& state) {
    const BigFolder& data = big_folder();
    for (auto _ : state) {
        state.PauseTiming();
        workspace::ExplorerState explorer = explorer_waiting_for(data);
        fs_agent::Listing listing = data.listing;
        state.ResumeTiming();
        explorer.apply_listing(data.folder, std::move(listing));
        benchmark::DoNotOptimize(explorer.rows().size());
        state.PauseTiming();
        if (explorer.rows().size() != kEntries + 1)
            state.SkipWithError("the listing's rows are not all shown");
        // Dropping 20,000 rows is not part of the update.
        { workspace::ExplorerState dropped = std::move(explorer); }
        state.ResumeTiming();
    }
    state.counters["rows"] = kEntries + 1;
}
BENCHMARK(BM_ExplorerTakesInListing)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same listing answered again, its rows' keys already known.
void BM_ExplorerTakesInRefreshedListing(benchmark::State& state) {
    const BigFolder& data = big_folder();
    workspace::ExplorerState explorer = explorer_waiting_for(data);
    explorer.apply_listing(data.folder, data.listing);
    for (auto _ : state) {
        state.PauseTiming();
        explorer.refresh();
        (void)explorer.take_wants();
        fs_agent::Listing listing = data.listing;
        state.ResumeTiming();
        explorer.apply_listing(data.folder, std::move(listing));
    }
    state.counters["rows"] = static_cast<double>(explorer.rows().size());
}
BENCHMARK(BM_ExplorerTakesInRefreshedListing)->Unit(benchmark::kMillisecond);

// An empty subfolder's answer while the big folder's 20,000 rows are shown: the rows are built again.
void BM_ExplorerTakesInSmallListingBesideBigOne(benchmark::State& state) {
    const BigFolder& data = big_folder();
    workspace::ExplorerState explorer = explorer_waiting_for(data);
    explorer.apply_listing(data.folder, data.listing);
    std::string subfolder_id;
    for (const workspace::Row& row : explorer.rows())
        if (row.folder && row.depth == 1) {
            subfolder_id = row.id;
            break;
        }
    (void)explorer.activate_id(subfolder_id);
    const auto wants = explorer.take_wants();
    if (wants.size() != 1) {
        state.SkipWithError("the subfolder's listing was not asked for");
        return;
    }
    for (auto _ : state)
        explorer.apply_listing(wants.front().path, fs_agent::Listing{});
    state.counters["rows"] = static_cast<double>(explorer.rows().size());
}
BENCHMARK(BM_ExplorerTakesInSmallListingBesideBigOne)->Unit(benchmark::kMillisecond);

void BM_LsGroupDirectoriesFirst(benchmark::State& state) {
    const BigFolder& data = big_folder();
    for (auto _ : state)
        if (!editor::bench::run_quietly({"ls", "-1", "--group-directories-first", data.folder.native()}, state,
                                        {{"LC_ALL", "C"}}))
            return;
}
BENCHMARK(BM_LsGroupDirectoriesFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
