#pragma once

// Folders the file manager's benchmarks share: one folder of 100,000 empty files, made once per run.

#include <core/temp_folder.hpp>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace file_manager::bench {

namespace fs = std::filesystem;

inline fs::path fresh_folder(const char* stem) {
    auto made = core::temp::new_folder(std::string(stem) + "-");
    if (!made) {
        std::abort();
    }
    return std::move(*made);
}

struct ManyFiles {
    fs::path folder = fresh_folder("tamlore-fm-bench");
    ManyFiles() {
        for (int i = 0; i < 100000; ++i) {
            const std::string name = (folder / ("file" + std::to_string(i))).string();
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                std::abort();
            }
            ::close(fd);
        }
    }
    ~ManyFiles() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

inline ManyFiles& many() {
    static ManyFiles instance;
    return instance;
}

// The program that runs the file manager's side of a race against an outside program as a process.
inline std::string peer_program() {
    return TAMLORE_FM_BENCH_PEER;
}

// Another build of that program (one made from an earlier commit, say), named by TAMLORE_FM_BENCH_BASELINE:
// the races run it too, in the same run, as the cases ending in "Baseline". Empty when not given.
inline std::string baseline_program() {
    const char* given = std::getenv("TAMLORE_FM_BENCH_BASELINE");
    return given != nullptr ? std::string(given) : std::string();
}

} // namespace file_manager::bench
