#pragma once

#include <core/process.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace core::process {

// How a waited-for child answered.
struct Answer {
    std::optional<ExitStatus> status; // none: it still ran at the time limit
    std::string err;                  // the start of what it wrote on its standard error
};

// Waits at most `limit` for the child to end, reading its standard-error pipe all the while so that it
// never stalls on a full pipe; the first `keep` bytes are kept, the rest read and dropped. A child still
// running at the limit is left running. Without a standard-error pipe it only waits.
std::expected<Answer, Error> wait_reading_errors(Child& child, std::chrono::milliseconds limit, std::size_t keep);

} // namespace core::process
