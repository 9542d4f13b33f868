/*
 * Runs a program until it ends or its time limit passes, and flattens the outcome into one result.
 * An empty argv or a failed run gives start_error instead, and the other fields are not filled.
 */
#include <test_support/run_program.hpp>
#include <test_support/running_program.hpp>

#include <core/process.hpp>

namespace test_support {

ProgramResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
    ProgramResult result;
    if (argv.empty()) {
        result.start_error = "nothing to run";
        return result;
    }
    core::process::Command command = command_for(argv, options.env, options.clear_env, options.cwd);
    if (!options.input.empty())
        command.stdin_data = options.input;
    command.timeout = options.limit;
    auto ran = core::process::run(command);
    if (!ran) {
        result.start_error = ran.error().message;
        return result;
    }
    result.started = true;
    result.timed_out = ran->timed_out;
    // Without an exit code the status is -1, and without a signal the signal is 0: a plain exit
    // with 3 gives 3 and 0.
    result.exit_status = ran->status.code.value_or(-1);
    result.signal = ran->status.signal.value_or(0);
    result.out = std::move(ran->out);
    result.err = std::move(ran->err);
    return result;
}

} // namespace test_support
