#include "run/service/run_service.hpp"
#include <core/try.hpp>

#include "run/deploy_command.hpp"
#include "run/io.hpp"
#include "run/service/run_bounded.hpp"
#include "run/text.hpp"

#include <core/atomic_file.hpp>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace run {

namespace {

bool same_file(const std::string& a, const std::filesystem::path& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string file_error_text(const core::FileError& error) {
    return error.code != 0 ? io::error_text({error.code, std::generic_category()}) : error.message;
}

} // namespace

std::optional<pid_t> RunService::emulator_pid() const {
    if (!child_)
        return std::nullopt;
    return child_->pid();
}

std::expected<std::optional<Started>, std::string> RunService::start(const RunPlan& plan) {
    if (const auto* process = std::get_if<RunPlan::Process>(&plan.value)) {
        TAMLORE_TRY_VOID(start_process(process->process));
        return std::nullopt;
    }
    if (const auto* deploy = std::get_if<RunPlan::Deploy>(&plan.value)) {
        TAMLORE_TRY_VOID(start_deploy(*deploy));
        return std::nullopt;
    }
    return start_emulator_deploy(std::get<RunPlan::EmulatorDeploy>(plan.value));
}

void RunService::stop_child() {
    if (!child_)
        return;
    auto child = std::move(*child_);
    child_.reset();
    std::move(child).stop();
}

std::expected<void, std::string> RunService::start_process(const ProcessPlan& plan) {
    stop_child();
    deploy_.reset();
    auto started = tree::ProcessTree::start(
        plan, {core::process::Stdio::Inherit, core::process::Stdio::Null, core::process::Stdio::Null});
    if (!started)
        return std::unexpected(fmt::format("failed to start {}: {}", plan.program,
                                           io::error_text({started.error().code, std::generic_category()})));
    child_.emplace(std::move(*started));
    return {};
}

std::expected<void, std::string> RunService::start_deploy(const RunPlan::Deploy& plan) {
    stop_child();
    deploy_.reset();
    auto bytes = io::read_file(plan.artifact);
    if (!bytes)
        return std::unexpected(fmt::format("cannot read {}: {}", plan.artifact, io::error_text(bytes.error())));

    auto [sender, receiver] = core::channel<DeployResult>();
    try {
        std::thread([sender = std::move(sender), deployer = deployer_, device = plan.device, label = plan.label,
                     bytes = std::move(*bytes)] {
            // A deploy that fails without a result drops the sender; poll reports that as its outcome.
            try {
                sender.send(deployer(device, bytes, label));
            } catch (...) {
            }
        }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(fmt::format("cannot start the deploy: {}", error.what()));
    }
    deploy_.emplace(std::move(receiver));
    outcome_.reset();
    return {};
}

std::expected<std::optional<Started>, std::string>
RunService::start_emulator_deploy(const RunPlan::EmulatorDeploy& plan) {
    const auto name = file_name_of(plan.artifact);
    if (!name)
        return std::unexpected(fmt::format("artifact has no file name: {}", plan.artifact));
    auto marker = TAMLORE_TRY(marker_contents(plan.command));
    std::error_code error;
    if (!std::filesystem::is_directory(plan.deploy_dir, error))
        return std::unexpected(
            fmt::format("the deploy directory does not exist: {} — fix it in Settings ▸ Machine", plan.deploy_dir));

    // A missing emulator must not leave a program and marker behind for some later start to pick up.
    const auto& program = plan.process.program;
    const bool found = program.find('/') != std::string::npos ? std::filesystem::is_regular_file(program, error)
                                                              : core::process::find_program(program).has_value();
    if (!found)
        return std::unexpected(fmt::format("failed to start {}: {}", program,
                                           io::error_text(std::make_error_code(std::errc::no_such_file_or_directory))));

    const std::filesystem::path folder(plan.deploy_dir);
    const auto destination = folder / *name;
    // Both files are replaced whole through temporaries of their own: an emulator that reads either at
    // any moment sees the old or the new bytes, and a failure leaves nothing behind.
    if (!same_file(plan.artifact, destination)) {
        if (auto copied = core::copy_file_atomically(plan.artifact, destination); !copied)
            return std::unexpected(fmt::format("cannot copy {} to {}: {}", plan.artifact, text::lossy_path(destination),
                                               file_error_text(copied.error())));
    }

    const auto published = folder / "deploy.txt";
    if (auto written = core::write_file_atomically(published, marker); !written)
        return std::unexpected(
            fmt::format("cannot write {}: {}", text::lossy_path(published), file_error_text(written.error())));

    const auto program_name = file_name_of(plan.process.program);
    const std::string process_name = program_name ? text::lossy(*program_name) : plan.process.program;
    if (program_running(process_name))
        return Started{process_name, text::lossy_path(destination)};

    TAMLORE_TRY_VOID(start_process(plan.process));
    return std::nullopt;
}

void RunService::poll() {
    if (child_ && child_->exited())
        child_.reset();
    if (deploy_) {
        auto received = deploy_->try_recv();
        if (received) {
            outcome_ = std::move(*received);
            deploy_.reset();
        } else if (received.error() == core::RecvError::Disconnected) {
            outcome_ = std::unexpected(std::string("the deploy ended without a result"));
            deploy_.reset();
        }
    }
}

void RunService::stop() {
    stop_child();
    deploy_.reset();
}

bool program_running(const std::string& name) {
    core::process::Command command;
    command.program = "pgrep";
    // Only this user's processes count: another user's emulator cannot pick up our deploy marker.
    command.args = {"-x", "-u", std::to_string(::geteuid()), name};
    command.timeout = std::chrono::seconds(5);
    auto output = core::process::run(command);
    return output && output->success() && !last_lines(output->out).empty();
}

} // namespace run
