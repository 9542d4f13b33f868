/*
 * Runs one comparison request and shapes its reply. The payload is decoded into a request variant,
 * execute passes it to the survey, references, resolve or scan code, and the result is encoded and
 * checked against the message limit. Errors from the comparison itself travel encoded inside a
 * Compare error, so the receiver can decode them.
 */
#include <editor/comparison/execute.hpp>

#include "baseline.hpp"
#include "repo.hpp"
#include "scan.hpp"

#include <editor/fs_agent/frame.hpp>

#include <fmt/format.h>

namespace editor::comparison {
namespace {

// Room the reply's own fields take around the payload.
constexpr std::uint64_t reply_headroom = 4096;

// Passes an error through unchanged and otherwise lets `wrap` turn the value into its response
// alternative, so the branches of execute share one error path.
template <typename T, typename F> std::expected<Response, CompareError> answer(plumbing::Result<T> result, F&& wrap) {
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return Response{wrap(std::move(*result))};
}

} // namespace

std::expected<Response, CompareError> execute(Request request) {
    if (auto* survey = std::get_if<request::Survey>(&request)) {
        return answer(repo::survey(survey->candidates), [](repo::SurveyResult r) {
            return response::Survey{std::move(r.repositories), std::move(r.failures)};
        });
    }
    if (auto* refs = std::get_if<request::References>(&request)) {
        return answer(repo::references(refs->path.path),
                      [](ReferenceListing listing) { return response::References{std::move(listing)}; });
    }
    if (auto* resolve = std::get_if<request::Resolve>(&request)) {
        return answer(baseline::resolve(resolve->path.path, resolve->revision, resolve->mode),
                      [](Baseline b) { return response::Resolved{std::move(b)}; });
    }
    // Scan is the last alternative, taken without a test. A new request kind needs its own branch
    // above, or std::get throws here.
    auto& scan_request = std::get<request::Scan>(request);
    return answer(scan::scan(scan_request.baseline, scan_request.buffers),
                  [](scan::Snapshot snapshot) { return snapshot; });
}

fs_agent::ReadResult execute_payload(const fs_agent::ComparePayload& payload) {
    auto request = decode_request(payload.bytes);
    if (!request) {
        // A request that cannot be decoded never reached the comparison, so it is reported as a
        // plain invalid-data error.
        return std::unexpected(fs_agent::FsError{fs_agent::OpKind::Compare, std::nullopt, fs_agent::IoKind::InvalidData,
                                                 std::nullopt,
                                                 "the comparison request cannot be read: " + request.error()});
    }
    auto result = execute(std::move(*request));
    if (!result) {
        return std::unexpected(fs_agent::read_error::Compare{fs_agent::ComparePayload{encode(result.error())}});
    }
    return fitted_reply(encode(*result), fs_agent::max_body_length);
}

fs_agent::ReadResult fitted_reply(fs_agent::Bytes answer, std::uint64_t body_limit) {
    // With a limit of 10000, an answer of 5904 bytes fits and one of 5905 is replaced by a short
    // error.
    if (answer.size() + reply_headroom > body_limit) {
        CompareError too_big = compare_error::Io{
            "comparison", std::nullopt,
            fmt::format("the answer of {} bytes is past the {}-byte message limit", answer.size(), body_limit)};
        return std::unexpected(fs_agent::read_error::Compare{fs_agent::ComparePayload{encode(too_big)}});
    }
    return fs_agent::read_value::Compare{fs_agent::ComparePayload{std::move(answer)}};
}

} // namespace editor::comparison
