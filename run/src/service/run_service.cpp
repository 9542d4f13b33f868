/*
 * Runs plans and keeps track of the one emulator and the one deploy that belong to the service.
 * start does the work on the calling thread, while launch does it on a thread of its own and
 * leaves the result for poll to collect. The slow part, carry_out, touches no member: it works on
 * a Carried value, which settle then merges into the members. The owner has to call poll
 * repeatedly, since ended emulators, finished launches and deploy results are noticed only there.
 */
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
#include <vector>

namespace run {

namespace {

// Compares device and inode, so two paths to one file match, links included. False when either
// file cannot be examined, as when the destination does not exist yet. start_emulator_deploy uses
// this to avoid copying an artifact onto itself.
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

namespace {

// Stops the tree and leaves the optional empty. It waits until the process is reaped, and does
// nothing when there is no tree.
void stop_tree(std::optional<tree::ProcessTree>& child) {
    if (!child)
        return;
    auto stopping = std::move(*child);
    child.reset();
    std::move(stopping).stop();
}

// The old emulator is stopped before the new one starts, so a failed start leaves neither running.
// deploy_dropped makes settle forget an earlier deploy in either case.
std::expected<void, std::string> start_process(const ProcessPlan& plan, Carried& carried) {
    stop_tree(carried.child);
    carried.deploy_dropped = true;
    auto started = tree::ProcessTree::start(
        plan, {core::process::Stdio::Inherit, core::process::Stdio::Null, core::process::Stdio::Null});
    if (!started)
        return std::unexpected(fmt::format("failed to start {}: {}", plan.program,
                                           io::error_text({started.error().code, std::generic_category()})));
    carried.child.emplace(std::move(*started));
    return {};
}

// Reads the artifact here and hands the bytes to a detached thread, so this returns before the
// deploy is done. A held emulator is stopped first, even if the artifact then turns out to be
// unreadable.
std::expected<void, std::string> start_deploy(const RunPlan::Deploy& plan, const Deployer& deployer, Carried& carried) {
    stop_tree(carried.child);
    carried.deploy_dropped = true;
    auto bytes = io::read_file(plan.artifact);
    if (!bytes)
        return std::unexpected(fmt::format("cannot read {}: {}", plan.artifact, io::error_text(bytes.error())));

    auto [sender, receiver] = core::channel<DeployResult>();
    try {
        // The thread owns copies of all it needs and uses no member of the service, so it can
        // outlive both the plan and the service.
        std::thread([sender = std::move(sender), deployer, device = plan.device, label = plan.label,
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
    carried.deploy.emplace(std::move(receiver));
    return {};
}

// Places the program and a marker in a directory that the emulator watches, then starts the
// emulator unless it already runs. The result is a Started when a running emulator is left to pick
// the program up, and nullopt when a new one was started. Until start_process is called the held
// emulator is left alone, so an earlier failure does not stop it.
std::expected<std::optional<Started>, std::string> start_emulator_deploy(const RunPlan::EmulatorDeploy& plan,
                                                                         Carried& carried) {
    const auto name = file_name_of(plan.artifact);
    if (!name)
        return std::unexpected(fmt::format("artifact has no file name: {}", plan.artifact));
    auto marker = TAMLORE_TRY(with_message(marker_contents(plan.command)));
    std::error_code error;
    if (!std::filesystem::is_directory(plan.deploy_dir, error))
        return std::unexpected(
            fmt::format("the deploy directory does not exist: {} — fix it in Settings ▸ Machine", plan.deploy_dir));

    // A missing emulator must not leave a program and marker behind for some later start to pick up.
    const auto& program = plan.process.program;
    // A program with a slash is checked as a file, a bare name is looked up in the search path, as
    // in existing_program.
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

    // The marker is written after the program, so whoever sees it finds the new program in place.
    const auto published = folder / "deploy.txt";
    if (auto written = core::write_file_atomically(published, marker); !written)
        return std::unexpected(
            fmt::format("cannot write {}: {}", text::lossy_path(published), file_error_text(written.error())));

    // Processes are matched by file name, so a path such as "/opt/bin/fs-uae" is looked up as
    // "fs-uae".
    const auto program_name = file_name_of(plan.process.program);
    const std::string process_name = program_name ? text::lossy(*program_name) : plan.process.program;
    if (program_running(process_name))
        return Started{process_name, text::lossy_path(destination)};

    TAMLORE_TRY_VOID(start_process(plan.process, carried));
    return std::nullopt;
}

// Everything of a start that waits on files and processes, from the emulator held before.
Carried carry_out(const RunPlan& plan, const Deployer& deployer, std::optional<tree::ProcessTree> held) {
    // Begins as a success with nothing to report, holding the old emulator. Each branch changes
    // only what applies to it, so an emulator that was not stopped comes back to the service in
    // child.
    Carried carried{std::nullopt, std::move(held), std::nullopt, false};
    if (const auto* process = std::get_if<RunPlan::Process>(&plan.value)) {
        if (auto started = start_process(process->process, carried); !started)
            carried.started = std::unexpected(std::move(started.error()));
    } else if (const auto* deploy = std::get_if<RunPlan::Deploy>(&plan.value)) {
        if (auto started = start_deploy(*deploy, deployer, carried); !started)
            carried.started = std::unexpected(std::move(started.error()));
    } else {
        carried.started = start_emulator_deploy(std::get<RunPlan::EmulatorDeploy>(plan.value), carried);
    }
    return carried;
}

} // namespace

// Moves the emulator out and leaves child_ empty. The reset is needed because a moved-from
// optional still holds a value.
std::optional<tree::ProcessTree> RunService::take_child() {
    std::optional<tree::ProcessTree> taken;
    if (child_)
        taken.emplace(std::move(*child_));
    child_.reset();
    return taken;
}

// Merges the result of a start into the members. An absent child or deploy leaves the present one
// alone, except that deploy_dropped clears the old deploy. A new deploy also clears the last
// outcome, so that an old message is not taken for its result.
void RunService::settle(Carried carried) {
    // An emulator started by `start` while a launch was under way gives way to the launch's.
    if (carried.child && child_)
        stop_child();
    if (carried.child) {
        child_.reset();
        child_.emplace(std::move(*carried.child));
    }
    if (carried.deploy_dropped)
        deploy_.reset();
    if (carried.deploy) {
        deploy_.emplace(std::move(*carried.deploy));
        outcome_.reset();
    }
}

std::expected<std::optional<Started>, std::string> RunService::start(const RunPlan& plan) {
    Carried carried = carry_out(plan, deployer_, take_child());
    // Taken out first, because settle consumes the whole value.
    auto started = std::move(carried.started);
    settle(std::move(carried));
    return started;
}

// Only one launch runs at a time, and only the newest waiting plan is kept: if A is under way and
// B and then C arrive, C follows A and B is dropped.
void RunService::launch(RunPlan plan) {
    if (starting_) {
        next_ = std::move(plan);
        return;
    }
    begin(std::move(plan));
}

// Gives the emulator to the worker thread, so emulator_pid returns nothing until poll has settled
// the result.
void RunService::begin(RunPlan plan) {
    auto [sender, receiver] = core::channel<Carried>();
    auto launching = std::make_shared<Launching>();
    // Shared with the worker so that the emulator can be taken back if the thread cannot be
    // created. The kind of plan is noted below for the same case, since the plan itself has been
    // moved away by then.
    auto held = std::make_shared<std::optional<tree::ProcessTree>>(take_child());
    const bool deploy = std::holds_alternative<RunPlan::Deploy>(plan.value);
    try {
        std::thread([plan = std::move(plan), deployer = deployer_, held, launching, sender = std::move(sender)] {
            Carried carried = carry_out(plan, deployer, std::move(*held));
            // The lock is taken only after the slow work, so stopping need not wait for that.
            // Checking the flag and sending under one lock leaves two cases: either the result is
            // already in the channel when stopping looks, or the worker sees the flag and stops
            // the emulator itself.
            const std::lock_guard lock(launching->mutex);
            if (launching->abandoned) {
                stop_tree(carried.child);
                return;
            }
            sender.send(std::move(carried));
        }).detach();
    } catch (const std::system_error& error) {
        // Without a thread nothing has been stopped or started, so the old emulator goes back into
        // its place.
        if (*held)
            child_.emplace(std::move(**held));
        outcome_ = std::unexpected(fmt::format("cannot start the {}: {}", deploy ? "deploy" : "run", error.what()));
        return;
    }
    // starting_ and launching_ are set and cleared together; stopping relies on this when it locks
    // the mutex.
    starting_.emplace(std::move(receiver));
    launching_ = std::move(launching);
}

void RunService::stop_child() {
    stop_tree(child_);
}

// Does not wait for a launch or deploy: a channel that is still empty is left for the next call. A
// closed channel without a value means that the thread ended without a result, and that is
// reported as a failure.
void RunService::poll() {
    if (child_ && child_->exited())
        child_.reset();
    if (starting_) {
        auto received = starting_->try_recv();
        if (received || received.error() == core::RecvError::Disconnected) {
            starting_.reset();
            launching_.reset();
            if (!received) {
                outcome_ = std::unexpected(std::string("the run ended without a result"));
            } else {
                auto started = std::move(received->started);
                // Settled before the outcome is set, because settle may clear outcome_. A plain
                // success sets no outcome of its own.
                settle(std::move(*received));
                if (!started)
                    outcome_ = std::unexpected(std::move(started.error()));
                else if (*started)
                    outcome_ = fmt::format("{} picked up {}", (*started)->emulator, (*started)->copied);
            }
            // Begun only after the finished launch is settled, so the next one takes over the
            // emulator that was just stored and can stop it.
            if (next_) {
                auto plan = std::move(*next_);
                next_.reset();
                begin(std::move(plan));
            }
        }
    }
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
    if (auto wait = stopping())
        wait();
}

// Detaches everything at once and returns the part that waits, so the caller can run it wherever
// waiting is acceptable. The result is empty when there is nothing to stop, hence the test in
// stop. If a returned function is not called, its emulators keep running, since dropping a
// ProcessTree does not stop it.
std::function<void()> RunService::stopping() {
    next_.reset();
    // std::function needs a callable that can be copied, while a ProcessTree can only be moved, so
    // the trees are shared through a pointer.
    auto trees = std::make_shared<std::vector<std::optional<tree::ProcessTree>>>();
    if (starting_) {
        {
            // Held just long enough to set the flag. A launch still at work then stops its own
            // emulator when it gets to the lock.
            const std::lock_guard lock(launching_->mutex);
            launching_->abandoned = true;
        }
        // Handed over before the flag was seen: stopped here.
        if (auto received = starting_->try_recv(); received && received->child)
            trees->push_back(std::move(received->child));
        starting_.reset();
        launching_.reset();
    }
    if (child_) {
        trees->push_back(std::move(child_));
        child_.reset();
    }
    // Only the receiver is dropped: the deploy thread runs on to its end and its result is lost.
    deploy_.reset();
    if (trees->empty())
        return {};
    return [trees] {
        for (auto& tree : *trees)
            stop_tree(tree);
    };
}

// Asks pgrep for an exact match of the name. If pgrep is missing, fails or takes longer than five
// seconds, the answer is false, and the caller then starts an emulator of its own.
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
