/*
 * Runs a small file server as a child process and manages its mount: the constructor returns once
 * the mount is up or has failed, and the destructor kills the server and detaches the folder. A
 * control file beside the mount tells the server to stall.
 */
#include "support/stalling_mount.hpp"

#include "support/processes.hpp"
#include "support/run_program.hpp"

#include <test_support/mounts.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace editor::testing {

StallingMount::StallingMount(const std::string& folder) : point_(folder + "/mnt"), control_(folder + "/stall") {
    std::filesystem::create_directories(point_);
    // Its own process group keeps signals sent to the test's group from reaching the server.
    core::process::Command command{.program = "/usr/bin/python3",
                                   .args = {std::string(TAMLORE_TEST_DATA_DIR) + "/stalling_fs.py", point_, control_},
                                   .own_process_group = true};
    auto child = core::process::Child::start(
        command, {core::process::Stdio::Null, core::process::Stdio::Null, core::process::Stdio::Inherit});
    if (!child) {
        ADD_FAILURE() << child.error().message;
        return;
    }
    server_.emplace(std::move(*child));
    // Also ends when the server exits, so a failed start doesn't use up the whole wait. The next
    // line then tells the two cases apart.
    mounted_ = eventually([&] { return test_support::is_mount_point(point_) || server_->try_wait(); });
    mounted_ = mounted_ && test_support::is_mount_point(point_);
    if (!mounted_)
        ADD_FAILURE() << "the FUSE folder did not mount (python3-fusepy missing? run scripts/setup.sh)";
}

StallingMount::~StallingMount() {
    stop();
}

void StallingMount::stall() {
    // The control file lies outside the mount, so writing it can't get stuck in the stall.
    std::ofstream(control_) << "stall\n";
}

void StallingMount::kill_server() {
    if (server_) {
        // Killed rather than asked: its threads are stuck in the stall. The kernel then fails every
        // call still waiting on the mount.
        ::kill(server_->pid(), SIGKILL);
        server_->wait();
        server_.reset();
    }
}

void StallingMount::stop() {
    kill_server();
    // Killing the server leaves the mount point behind. The lazy unmount detaches it even while
    // something still holds it open.
    if (test_support::is_mount_point(point_))
        run_program({"umount", "-l", point_});
    mounted_ = false;
}

} // namespace editor::testing
