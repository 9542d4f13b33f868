/*
 * Wraps the shared program runner with a five-minute limit and turns a failed start or a timeout
 * into an exception.
 */
#include "support/run_program.hpp"

#include <test_support/run_program.hpp>

#include <stdexcept>

namespace editor::testing {

ProgramResult run_program(const std::vector<std::string>& arguments, const std::string& input,
                          const std::vector<std::string>& extra_environment) {
    auto ran = test_support::run_program(arguments,
                                         {.input = input, .env = extra_environment, .limit = std::chrono::minutes(5)});
    if (!ran.started)
        throw std::runtime_error(ran.start_error);
    if (ran.timed_out)
        throw std::runtime_error(arguments.front() + " ran past its time limit");
    // A non-zero exit status or a signal is an ordinary result here, left for the caller to check.
    return {ran.exit_status, ran.signal, std::move(ran.out), std::move(ran.err)};
}

} // namespace editor::testing
