/*
 * Pins the byte format of the comparison messages. Values are encoded and compared with literal
 * bytes, sent through encode and decode and compared with themselves, or damaged at computed
 * offsets that the decoder must refuse. As the expected bytes show, a variant starts with its
 * index, a text or path with its length, a list with its count, and an optional with a presence
 * byte. The offsets in the malformed cases are sums of these parts, so a change to the field order
 * or to the sample values moves them.
 */
#include <editor/comparison/messages.hpp>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace editor::comparison;
namespace e = editor::comparison::compare_error;
using editor::fs_agent::WirePath;
using Raw = std::vector<std::uint8_t>;

// Copies into a plain byte vector, which can be compared with literal lists and edited before
// decoding.
Raw raw(const editor::fs_agent::Bytes& bytes) {
    return Raw(bytes.begin(), bytes.end());
}

// Encodes a nested value without a request or response around it, so the expected bytes start at
// the value's own index.
template <typename T> Raw side_bytes(const T& value) {
    editor::fs_agent::Bytes bytes;
    editor::fs_agent::BodyWriter out(bytes);
    put(out, value);
    return raw(bytes);
}

// The two hash lengths, 40 and 64 digits. An id travels as its digits with a length byte in front,
// so this one takes 41 bytes.
const CommitId sha1{"0123456789abcdef0123456789abcdef01234567"};
const CommitId sha256{"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};

// The root ends in 0xff, which is not valid UTF-8, so every message built on this baseline also
// checks that path bytes pass unchanged.
Baseline sample_baseline() {
    return Baseline{
        WirePath{"/r\xff"}, "main", "refs/heads/main", sha1, sha256, sha256, ComparisonMode::SinceCommonAncestor};
}

TEST(ComparisonWire, ByteExamples) {
    // Index 0 for the survey, then 0 for its empty candidate list.
    EXPECT_EQ(raw(encode(Request{request::Survey{}})), (Raw{0, 0}));
    auto resolve = raw(encode(Request{request::Resolve{WirePath{"/r"}, "v1", ComparisonMode::SinceCommonAncestor}}));
    EXPECT_EQ(resolve.back(), 1);
    resolve = raw(encode(Request{request::Resolve{WirePath{"/r"}, "v1", ComparisonMode::Direct}}));
    EXPECT_EQ(resolve.back(), 0);
    // The exit status is signed and zigzag coded: 128 becomes 256, written in groups of seven bits
    // as 128, 2. The 1 before it marks the status as present; the next case has a single 0 there.
    EXPECT_EQ(raw(encode(CompareError{e::GitFailed{"x", 128, "m"}})), (Raw{1, 1, 'x', 1, 128, 2, 1, 'm'}));
    EXPECT_EQ(raw(encode(CompareError{e::GitFailed{"x", std::nullopt, "m"}})), (Raw{1, 1, 'x', 0, 1, 'm'}));

    // The first number is 1 + 4 * 2^21 = 8388609, the size passed in. The second is 8388608, which
    // too_large adds itself.
    EXPECT_EQ(side_bytes(scan::Side{scan::side::Refused{scan::SideRefusal::too_large(8388609)}}),
              (Raw{0x06, 0x00, 0x81, 0x80, 0x80, 0x04, 0x80, 0x80, 0x80, 0x04}));
    EXPECT_EQ(side_bytes(scan::Side{scan::side::Content{true, scan::body::Binary{5}}}), (Raw{1, 1, 1, 5}));
    EXPECT_EQ(side_bytes(scan::Side{scan::side::Special{scan::SpecialKind::Device}}), (Raw{5, 2}));
    EXPECT_EQ(side_bytes(scan::Side{scan::side::Absent{}}), (Raw{0}));
    EXPECT_EQ(side_bytes(scan::Side{scan::side::Directory{}}), (Raw{4}));

    scan::ChangedFile file;
    file.path = WirePath{"a"};
    file.absolute = WirePath{"/r/a"};
    auto plain = side_bytes(file);
    EXPECT_EQ(Raw(plain.end() - 2, plain.end()), (Raw{0, 0}));
    file.kind = scan::ChangeKind::Renamed;
    file.score = 87;
    auto renamed = side_bytes(file);
    // A score is written last, as a presence byte and the value: 87 is 0x57. Without one the file
    // ends in a single 0 for it.
    EXPECT_EQ(Raw(renamed.end() - 2, renamed.end()), (Raw{1, 0x57}));
}

TEST(ComparisonWire, RoundTrips) {
    scan::ChangedFile file;
    file.path = WirePath{"dir/\xfe name"};
    file.absolute = WirePath{"/r/dir/\xfe name"};
    file.previous = WirePath{"old\\name"};
    file.kind = scan::ChangeKind::Renamed;
    file.old_side = scan::side::Symlink{WirePath{"\x80target"}};
    file.new_side = scan::side::Content{false, scan::body::Text{"text\n"}};
    file.current_source = scan::CurrentSource::Buffer;
    file.unsaved_only = true;
    file.live = scan::LiveDocument{WirePath{"/r/x"}, 3, 9};
    file.score = 100;

    const Request requests[] = {
        request::Survey{{RepoCandidate{WirePath{"/a"}, "a"}, RepoCandidate{WirePath{"/b\xff"}, std::nullopt}}},
        request::References{WirePath{"/r"}},
        request::Resolve{WirePath{"/r"}, "HEAD~2", ComparisonMode::Direct},
        request::Scan{sample_baseline(), {scan::LiveBuffer{WirePath{"/r/x"}, 1, 2, "hello"}}},
    };
    for (const Request& request : requests) {
        // A failed decode holds no value and so differs from the request, which makes this one
        // comparison cover both refusal and altered fields.
        EXPECT_EQ(decode_request(raw(encode(request))), request);
    }
    Repository repo{WirePath{"/r"},
                    WirePath{"/r/.git"},
                    WirePath{"/r/.git"},
                    RepositoryKind::Worktree,
                    head_state::Branch{"main", sha1},
                    {WirePath{"/r"}, WirePath{"/r/sub"}}};
    const Response responses[] = {
        response::Survey{{repo},
                         {CandidateFailure{WirePath{"/x"}, "x", CandidateRefusal::git_refused("no")},
                          CandidateFailure{WirePath{"/y"}, std::nullopt, CandidateRefusal::bare()}}},
        response::References{ReferenceListing{
            WirePath{"/r"},
            head_state::Detached{sha256},
            {Reference{"main", "refs/heads/main", ReferenceKind::Local, sha1, true, "origin/main"},
             Reference{"origin/main", "refs/remotes/origin/main", ReferenceKind::Remote, sha1, false, std::nullopt}},
            "main"}},
        response::Resolved{sample_baseline()},
        response::Scan{sample_baseline(),
                       {file},
                       {scan::LiveDocument{WirePath{"/r/x"}, 3, 9}},
                       {scan::SnapshotNote::general("g"), scan::SnapshotNote::for_path(WirePath{"p"}, "m")}},
    };
    for (const Response& response : responses) {
        EXPECT_EQ(decode_response(raw(encode(response))), response);
    }
    // The second field of PathNotRepresentable holds 0xff and must still come back, so it has to
    // travel as bytes, not as checked text.
    const CompareError errors[] = {
        e::GitUnavailable{"m"},
        e::GitOutputUnreadable{"o", "d"},
        e::PathNotRepresentable{"o", "\xff\x01"},
        e::NotARepository{WirePath{"/\xff"}},
        e::ReferenceAmbiguous{"main", {"refs/tags/main", "refs/heads/main"}},
        e::MultipleMergeBases{sha1, sha256, {sha1, sha256}},
        e::Io{"canonicalize", WirePath{"/x"}, "gone"},
    };
    for (const CompareError& error : errors) {
        EXPECT_EQ(decode_error(raw(encode(error))), error);
    }
}

TEST(ComparisonWire, RefusesMalformedBodies) {
    Reference ref{"main", "refs/heads/main", ReferenceKind::Local, sha1, true, std::nullopt};
    auto body = raw(encode(
        Response{response::References{ReferenceListing{WirePath{"/r"}, head_state::Unborn{}, {ref}, std::nullopt}}}));
    // root "/r" (3 bytes), HEAD tag, count, name, refname: then the kind byte.
    std::size_t kind_at = 1 + 3 + 1 + 1 + 5 + 16;
    ASSERT_EQ(body[kind_at], 0);
    auto bad_kind = body;
    // Local is 0, and 2 lies past the last reference kind.
    bad_kind[kind_at] = 2;
    EXPECT_FALSE(decode_response(bad_kind).has_value());
    auto bad_head = body;
    // The id takes 41 bytes after the kind, which puts the flag at 27 + 1 + 41 = 69. A flag of 2
    // is refused rather than read as true.
    bad_head[kind_at + 1 + 41] = 2; // the head flag after the commit id
    EXPECT_FALSE(decode_response(bad_head).has_value());

    // A text that is not UTF-8 fails; the same bytes in a path travel.
    EXPECT_FALSE(decode_request(Raw{1 + 1, 1, '/', 1, 0xff, 0}).has_value());
    // Index 1 is the references request, which holds just a path: length 2, then the two bytes.
    EXPECT_TRUE(decode_request(Raw{1, 2, '/', 0xff}).has_value());

    // A side of index 7 or a change kind of 8 spoils the whole answer.
    scan::ChangedFile file;
    file.path = WirePath{"a"};
    auto scan_body = raw(encode(Response{response::Scan{sample_baseline(), {file}, {}, {}}}));
    // A resolved answer is one index byte and the baseline, so its size less one is the baseline's
    // length.
    auto baseline_len = raw(encode(Response{response::Resolved{sample_baseline()}})).size() - 1;
    // Answer index, baseline, file count, path "a" with its length, the empty absolute path's
    // length, and the absent previous path come before the kind.
    std::size_t kind_pos = 1 + baseline_len + 1 + 2 + 1 + 1;
    ASSERT_EQ(scan_body[kind_pos], 2);
    scan_body[kind_pos] = 8;
    EXPECT_FALSE(decode_response(scan_body).has_value());
    // The valid kind goes back first, so the next refusal can come from the side index alone.
    scan_body[kind_pos] = 2;
    scan_body[kind_pos + 1] = 7;
    EXPECT_FALSE(decode_response(scan_body).has_value());

    // A list announcing 2^60 entries fails at the end of the input without reserving for them.
    Raw huge{0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x10};
    EXPECT_FALSE(decode_request(huge).has_value());
}

TEST(ComparisonWire, RandomBodiesNeverCrash) {
    // A fixed seed repeats the same 20000 bodies on every run, so a crash can be reproduced.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 64);
    auto seed = raw(encode(Response{response::Scan{sample_baseline(), {}, {}, {}}}));
    for (int n = 0; n < 20000; ++n) {
        Raw body;
        if (n % 2 == 0) {
            body = seed;
            // Changing one byte of a valid answer gets deeper into the decoder than noise does.
            // The position comes from a byte value, so a seed longer than 256 bytes would have a
            // tail that is never changed.
            body[static_cast<std::size_t>(byte(rng)) % body.size()] = static_cast<std::uint8_t>(byte(rng));
        } else {
            int len = length(rng);
            for (int i = 0; i < len; ++i) {
                body.push_back(static_cast<std::uint8_t>(byte(rng)));
            }
        }
        (void)decode_request(body);
        (void)decode_response(body);
        (void)decode_error(body);
    }
}

} // namespace
