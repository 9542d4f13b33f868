#pragma once

// The read helper's entry point for comparison requests.

#include <editor/comparison/messages.hpp>
#include <editor/fs_agent/protocol.hpp>

namespace editor::comparison {

// Answers one request from the repository as it is now; keeps nothing between calls.
std::expected<Response, CompareError> execute(Request request);

// Decodes an encoded request, runs it and encodes the answer for the helper's reply.
fs_agent::ReadResult execute_payload(const fs_agent::ComparePayload& payload);

} // namespace editor::comparison
