// The file manager's side of the copy and move races against `cp -r` and `mv`, run as a process of its own
// so that it is timed as they are, start and exit included:
//   fm_bench_copy copy SOURCE INTO   copies SOURCE into the folder INTO through the transfer queue
//   fm_bench_copy move SOURCE INTO   moves it there the same way
// It is built from the queue's, the transfers' and the sources' own code without the interface, so that,
// as `cp` does, it loads no window toolkit it never calls. Exit status 0 on success.
#include <file_manager/queue/transfer_queue.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace file_manager;

// One job through the queue, polled as the interface's tick would, only faster.
int through_queue(const fs::path& source, const fs::path& into, bool is_move) {
    auto router = std::make_shared<ProviderRouter>();
    auto entry = LocalProvider::entry(local_location_id(source.parent_path()), source);
    auto destination = LocalProvider::location(into);
    if (!entry || !destination) {
        return 2;
    }
    queue::TransferQueue transfers(router, MutationGate());
    transfers.enqueue({*entry}, *destination, 0, is_move);
    while (true) {
        if (auto outcome = transfers.poll()) {
            if (!outcome->result) {
                std::fprintf(stderr, "%s\n", outcome->result.error().message.c_str());
                return 1;
            }
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if ((mode == "copy" || mode == "move") && argc == 4) {
        return through_queue(argv[2], argv[3], mode == "move");
    }
    std::fprintf(stderr, "usage: fm_bench_copy copy|move SOURCE INTO\n");
    return 2;
}
