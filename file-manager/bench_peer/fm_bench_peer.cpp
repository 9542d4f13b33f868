// The file manager's side of the benchmarks that race outside programs, run as a process of its own so
// that it is timed as the peer is, start and exit included:
//   fm_bench_peer copy SOURCE INTO   copies SOURCE into the folder INTO through the transfer queue
//   fm_bench_peer move SOURCE INTO   moves it there the same way
//   fm_bench_peer list FOLDER        lists FOLDER into a pane through its background task and prints one
//                                    line per row as `find -printf '%s %m %T@ %f\n'` does
//   fm_bench_peer ftp-get PORT ITEM INTO     copies the item at the absolute path ITEM of the C64 Ultimate
//                                            answering on 127.0.0.1:PORT into the local folder INTO
//   fm_bench_peer ftp-put SOURCE PORT FOLDER copies the local SOURCE into the device's folder FOLDER
// Exit status 0 on success.
#include <file_manager/pane/pane_state.hpp>
#include <file_manager/pane/pane_tasks.hpp>
#include <file_manager/ultimate/ultimate_provider.hpp>

#include "queue_job.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace file_manager;

using bench_peer::through_queue;

// The device on 127.0.0.1:`port`, in a router as the file manager's own.
std::shared_ptr<UltimateProvider> device_in(ProviderRouter& router, const char* port) {
    auto device = UltimateProvider::connect("127.0.0.1", static_cast<std::uint16_t>(std::stoi(port)), std::nullopt);
    if (!device) {
        std::fprintf(stderr, "%s\n", device.error().message.c_str());
        return nullptr;
    }
    router.register_provider(*device);
    return *device;
}

int download(const char* port, const std::string& item, const fs::path& into) {
    auto router = std::make_shared<ProviderRouter>();
    auto device = device_in(*router, port);
    auto destination = LocalProvider::location(into);
    if (!device || !destination) {
        return 2;
    }
    // The item as its folder's listing gives it, as a pane shows it.
    const std::string folder = ultimate::parent_of(item);
    auto listed = device->list(device->location(folder).id);
    if (!listed) {
        std::fprintf(stderr, "%s\n", listed.error().message.c_str());
        return 1;
    }
    for (const Entry& entry : *listed) {
        if (entry.host_name == ultimate::name_of(item)) {
            return through_queue(router, entry, *destination, false);
        }
    }
    return 2;
}

int upload(const fs::path& source, const char* port, const std::string& folder) {
    auto router = std::make_shared<ProviderRouter>();
    auto device = device_in(*router, port);
    auto entry = LocalProvider::entry(local_location_id(source.parent_path()), source);
    if (!device || !entry) {
        return 2;
    }
    return through_queue(router, *entry, device->location(folder), false);
}

// Runs the task's blocking job here, as the toolkit's pool would.
Refreshed listed_now(const gui::Task<Refreshed>& task) {
    for (const auto& action : task.actions()) {
        if (const auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind)) {
            return std::any_cast<Refreshed>(job->job(job->token));
        }
    }
    std::abort();
}

int list_into_pane(const fs::path& folder) {
    auto router = std::make_shared<ProviderRouter>();
    auto place = LocalProvider::location(folder);
    if (!place) {
        return 2;
    }
    PaneState pane(*place);
    Refreshed refreshed = listed_now(list_task(PaneId::Left, router, *place, 1));
    if (!refreshed.result) {
        std::fprintf(stderr, "%s\n", refreshed.result.error().message.c_str());
        return 1;
    }
    pane.replace_entries(std::move(*refreshed.result));
    fmt::memory_buffer out;
    for (const Entry& entry : pane.entries) {
        const Timestamp modified = entry.modified.value_or(Timestamp{});
        fmt::format_to(std::back_inserter(out), "{} {:o} {}.{:09}0 {}\n", entry.size.value_or(0),
                       entry.permissions.value_or(0) & 07777, modified.seconds, modified.nanoseconds, entry.host_name);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if ((mode == "copy" || mode == "move") && argc == 4) {
        return through_queue(argv[2], argv[3], mode == "move");
    }
    if (mode == "list" && argc == 3) {
        return list_into_pane(argv[2]);
    }
    if (mode == "ftp-get" && argc == 5) {
        return download(argv[2], argv[3], argv[4]);
    }
    if (mode == "ftp-put" && argc == 5) {
        return upload(argv[2], argv[3], argv[4]);
    }
    std::fprintf(stderr, "usage: fm_bench_peer copy|move SOURCE INTO | list FOLDER | ftp-get PORT ITEM INTO | "
                         "ftp-put SOURCE PORT FOLDER\n");
    return 2;
}
