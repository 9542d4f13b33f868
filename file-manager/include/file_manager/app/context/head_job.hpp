#pragma once

// The background look at a right-clicked file: its first bytes and everything the menu's rows need
// that could wait on the disk, a network mount, the shared set-up or the keychain.

#include <file_manager/app/bounded_job.hpp>
#include <file_manager/app/message.hpp>
#include <file_manager/pane/pane_tasks.hpp>
#include <file_manager/sources/router.hpp>

#include <run/credentials/keychain.hpp>
#include <run/setup/setup_file.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace file_manager::app::context {

struct HeadJob {
    SharedRouter router;
    Entry entry;
    std::optional<std::filesystem::path> local;
    run::setup::SetupFile setup_file;
    std::shared_ptr<const run::credentials::Keychain> keychain;
    std::optional<std::string> amiga_choice; // the settings' remembered emulators
    std::optional<std::string> floppy_choice;
    std::size_t cap = 8192;
    // How long the shared set-up may take to answer for the run rows.
    std::chrono::milliseconds set_up_limit = background::Limits{}.set_up;
};

// The `HeadLoaded` message for the job; runs on the blocking pool.
Message run_head_job(const HeadJob& job);

// The `OpenerChecked` message for an entry that is not read; runs on the blocking pool.
Message run_opener_check(const SharedRouter& router, const EntryId& entry, const std::filesystem::path& local);

} // namespace file_manager::app::context
