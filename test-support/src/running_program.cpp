/*
 * Builds the command for running a program, and keeps a started child that can be waited for or
 * given up. After a failed start child_ is empty and start_error_ holds the reason; wait then
 * gives nothing and release gives -1.
 */
#include <test_support/running_program.hpp>

namespace test_support {

core::process::Command command_for(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                   bool clear_env, const std::optional<std::filesystem::path>& cwd) {
    core::process::Command command;
    if (!argv.empty()) {
        command.program = argv.front();
        command.args.assign(argv.begin() + 1, argv.end());
    }
    command.cwd = cwd;
    command.clear_env = clear_env;
    for (const std::string& entry : env) {
        // Only the first '=' splits, so "A=b=c" sets A to "b=c"; an entry without one is skipped.
        const auto equals = entry.find('=');
        if (equals != std::string::npos)
            command.env[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // Ending the program also ends whatever it started.
    command.own_process_group = true;
    return command;
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const StartOptions& options) {
    if (argv.empty()) {
        start_error_ = "nothing to run";
        return;
    }
    auto started =
        core::process::Child::start(command_for(argv, options.env, options.clear_env, options.cwd), options.stdio);
    if (started)
        child_.emplace(std::move(*started));
    else
        start_error_ = started.error().message;
}

std::optional<int> RunningProgram::wait(std::chrono::milliseconds limit) {
    if (!child_)
        return std::nullopt;
    const auto status = child_->wait_for(limit);
    if (!status)
        return std::nullopt;
    // An exit code is given as it is and a signal as its negative, so exit 3 gives 3 and SIGKILL
    // gives -9. No value means the wait gave no status, or there is no child.
    return status->code ? *status->code : -status->signal.value_or(0);
}

pid_t RunningProgram::release() {
    if (!child_)
        return -1;
    const pid_t pid = child_->release().pid;
    // Once released, the child is no longer this object's: a later wait gives nothing and a second
    // release gives -1.
    child_.reset();
    return pid;
}

} // namespace test_support
