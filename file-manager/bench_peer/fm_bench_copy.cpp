// The file manager's side of the copy and move races against `cp -r` and `mv`, run as a process of its own
// so that it is timed as they are, start and exit included:
//   fm_bench_copy copy SOURCE INTO   copies SOURCE into the folder INTO through the transfer queue
//   fm_bench_copy move SOURCE INTO   moves it there the same way
// It is built from the queue's, the transfers' and the sources' own code without the interface, so that,
// as `cp` does, it loads no window toolkit it never calls. Exit status 0 on success.
#include "queue_job.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if ((mode == "copy" || mode == "move") && argc == 4) {
        return file_manager::bench_peer::through_queue(argv[2], argv[3], mode == "move");
    }
    std::fprintf(stderr, "usage: fm_bench_copy copy|move SOURCE INTO\n");
    return 2;
}
