#pragma once

// The comparison requests the editor sends to the read helper, the answers, and their body encoding.

#include <editor/comparison/compare_error.hpp>
#include <editor/comparison/records.hpp>
#include <editor/comparison/scan_records.hpp>
#include <editor/fs_agent/body_codec.hpp>

#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace editor::comparison {

namespace request {
struct Survey {
    std::vector<RepoCandidate> candidates;
    friend bool operator==(const Survey&, const Survey&) = default;
};
struct References {
    WirePath path;
    friend bool operator==(const References&, const References&) = default;
};
struct Resolve {
    WirePath path;
    std::string revision;
    ComparisonMode mode = ComparisonMode::Direct;
    friend bool operator==(const Resolve&, const Resolve&) = default;
};
struct Scan {
    Baseline baseline;
    std::vector<scan::LiveBuffer> buffers;
    friend bool operator==(const Scan&, const Scan&) = default;
};
} // namespace request
using Request = std::variant<request::Survey, request::References, request::Resolve, request::Scan>;

namespace response {
struct Survey {
    std::vector<Repository> repositories;
    std::vector<CandidateFailure> failures;
    friend bool operator==(const Survey&, const Survey&) = default;
};
struct References {
    ReferenceListing listing;
    friend bool operator==(const References&, const References&) = default;
};
struct Resolved {
    Baseline baseline;
    friend bool operator==(const Resolved&, const Resolved&) = default;
};
struct Scan {
    Baseline baseline;
    std::vector<scan::ChangedFile> changed;
    std::vector<scan::LiveDocument> documents;
    std::vector<scan::SnapshotNote> notes;
    friend bool operator==(const Scan&, const Scan&) = default;
};
} // namespace response
using Response = std::variant<response::Survey, response::References, response::Resolved, response::Scan>;

// Encoding never fails; decoding fails on a malformed body, with the reason, and reads the whole input.
fs_agent::Bytes encode(const Request& request);
fs_agent::Bytes encode(const Response& response);
fs_agent::Bytes encode(const CompareError& error);
std::expected<Request, std::string> decode_request(std::span<const std::uint8_t> body);
// How many bytes at the start of `body` one request takes (what follows it is not looked at), or why they
// are no request.
std::expected<std::size_t, std::string> request_length(std::span<const std::uint8_t> body);
std::expected<Response, std::string> decode_response(std::span<const std::uint8_t> body);
std::expected<CompareError, std::string> decode_error(std::span<const std::uint8_t> body);

// The pieces, for records that travel inside other bodies.
void put(fs_agent::BodyWriter& out, const scan::Side& side);
void put(fs_agent::BodyWriter& out, const scan::ChangedFile& file);
void put(fs_agent::BodyWriter& out, const Baseline& baseline);
void get(fs_agent::BodyReader& in, scan::Side& side);
void get(fs_agent::BodyReader& in, scan::ChangedFile& file);
void get(fs_agent::BodyReader& in, Baseline& baseline);

} // namespace editor::comparison
