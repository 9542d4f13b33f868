/*
 * Hands back an outside program's exit status and standard output, or nullopt when it never
 * started or overran its limit.
 */
#include "support/peer.hpp"

#include <test_support/run_program.hpp>

namespace text::test {

std::optional<PeerResult> run_peer(const std::vector<std::string>& argv, int seconds) {
    auto ran = test_support::run_program(argv, {.limit = std::chrono::seconds(seconds)});
    if (!ran.started || ran.timed_out)
        return std::nullopt;
    return PeerResult{ran.exit_status, std::move(ran.out)};
}

} // namespace text::test
