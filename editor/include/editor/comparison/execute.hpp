#pragma once

// The read helper's entry point for comparison requests.

#include <editor/comparison/messages.hpp>
#include <editor/fs_agent/protocol.hpp>

namespace editor::comparison {

// Answers one request from the repository as it is now; keeps nothing between calls.
std::expected<Response, CompareError> execute(Request request);

// Decodes an encoded request, runs it and encodes the answer for the helper's reply.
fs_agent::ReadResult execute_payload(const fs_agent::ComparePayload& payload);

// An encoded answer as the reply's value, or one Io error in its place when the reply would pass
// `body_limit`: a reply over the frame limit would be dropped and leave the editor waiting for it.
fs_agent::ReadResult fitted_reply(fs_agent::Bytes answer, std::uint64_t body_limit);

} // namespace editor::comparison
