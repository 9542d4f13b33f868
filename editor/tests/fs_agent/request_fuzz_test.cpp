// Request bodies changed at random from valid ones, with a fixed seed: decoding never crashes, and a request
// that decodes carries a comparison request that decodes too (the helper never runs a half-read one). The
// number of rounds is small in CI; TAMLORE_FUZZ_ROUNDS asks for a longer run.

#include <editor/comparison/messages.hpp>
#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace editor::fs_agent {
namespace {

// A set variable wins over the given default. Text that is not a number counts as 0 rounds, and
// the check on decoded at the end of the test then fails.
int fuzz_rounds(int in_ci) {
    const char* asked = std::getenv("TAMLORE_FUZZ_ROUNDS");
    return asked ? std::atoi(asked) : in_ci;
}

// Drops the four length bytes in front, since the changes are meant for the body. The request must
// be encodable, because the result is used unchecked.
Bytes body_of(const Request& request) {
    Bytes frame = *encode_frame(request);
    return Bytes(frame.begin() + 4, frame.end());
}

TEST(HelperRequestFuzz, ChangedBodiesDecodeWholeOrNotAtAll) {
    namespace cmp = comparison;
    const cmp::CommitId commit{std::string(40, 'a')};
    const cmp::Baseline baseline{
        WirePath{"/r"}, "main", "refs/heads/main", commit, commit, commit, cmp::ComparisonMode::SinceCommonAncestor};
    // The comparison seeds hold an encoded request inside the outer one, so a change can damage
    // either layer.
    const std::vector<Bytes> seeds = {
        body_of(Request{1, 2, {3, 4}, read_op::Read{WirePath{"/a/b"}}}),
        body_of(Request{5, 0, {0, 0}, read_op::List{WirePath{"/"}}}),
        body_of(Request{7,
                        1,
                        {1, 1},
                        read_op::Compare{{cmp::encode(cmp::Request{
                            cmp::request::Survey{{{WirePath{"/w"}, "w"}, {WirePath{"/x\xff"}, std::nullopt}}}})}}}),
        body_of(Request{8,
                        1,
                        {1, 1},
                        read_op::Compare{{cmp::encode(cmp::Request{
                            cmp::request::Resolve{WirePath{"/r"}, "v1.0", cmp::ComparisonMode::Direct}})}}}),
        body_of(Request{9,
                        1,
                        {1, 1},
                        read_op::Compare{{cmp::encode(
                            cmp::Request{cmp::request::Scan{baseline, {{WirePath{"/r/a.asm"}, 3, 4, "lda #1\n"}}}})}}}),
    };
    // The standard fixes this generator's sequence for a given seed, and plain remainders avoid
    // the library's distributions, whose results may differ between implementations.
    std::mt19937 random(56);
    int decoded = 0;
    for (int round = 0; round < fuzz_rounds(20000); ++round) {
        Bytes body = seeds[random() % seeds.size()];
        const int changes = 1 + static_cast<int>(random() % 3);
        // Cutting at position 0 empties the body, and a remainder by size 0 must not be taken
        // after that.
        for (int i = 0; i < changes && !body.empty(); ++i) {
            const std::size_t at = random() % body.size();
            switch (random() % 4) {
            case 0:
                body[at] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                // The position is below the size, so this removes at least one byte.
                body.resize(at);
                break;
            case 2:
                body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
                break;
            default:
                body.push_back(static_cast<std::uint8_t>(random()));
            }
        }
        BodyReader reader(std::span<const std::uint8_t>(body.data(), body.size()));
        Request request;
        decode(reader, request);
        // A refusal is a valid outcome for a changed body; only bodies that decode are checked
        // further.
        if (!reader.ok()) {
            continue;
        }
        ++decoded;
        if (const auto* compare = std::get_if<read_op::Compare>(&request.op)) {
            // Decoding the outer request must already have refused damaged inner bytes.
            EXPECT_TRUE(cmp::decode_request(compare->request.bytes));
        }
    }
    // Without this, a decoder that refused everything would pass, as the check above would never
    // run.
    EXPECT_GT(decoded, 0);
}

} // namespace
} // namespace editor::fs_agent
