/*
 * Pins down the wire format of requests and replies: the exact bytes that records become, the
 * bytes the decoder must refuse, and the equality of a record with its decoded copy. Most tests go
 * through body_of, which encodes into a BodyWriter, and decode_body, which decodes from a
 * BodyReader. Reader and writer both remember a failure, so the helpers process the whole record
 * first and ask ok() afterwards. encode_frame puts a length in front of the same body. The
 * TimeFact test at the end covers the conversion to clock time instead of bytes.
 */
#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace editor::fs_agent {
namespace {

// Takes any record that has an encode overload, so requests and replies share it. A failed write
// is reported as a test failure, yet the bytes written so far are still returned.
Bytes body_of(const auto& record) {
    Bytes out;
    BodyWriter writer(out);
    encode(writer, record);
    EXPECT_TRUE(writer.ok()) << writer.error();
    return out;
}

// The record is handed out only if the reader is still ok after the last field; a half-filled one
// is dropped in favour of the error text. Bytes left over are not looked at.
template <typename Record> std::expected<Record, std::string> decode_body(const Bytes& body) {
    BodyReader reader(body);
    Record record;
    decode(reader, record);
    if (!reader.ok()) {
        return std::unexpected(reader.error());
    }
    return record;
}

TEST(WireEncoding, RequestExampleHasTheDocumentedBytes) {
    const Request request{5, 0, {0, 3}, read_op::Read{{"/a"}}};
    // In order: id 5, epoch 0, the scope pair 0 and 3, operation index 1, path length 2, then
    // "/a".
    EXPECT_EQ(body_of(request), (Bytes{0x05, 0x00, 0x00, 0x03, 0x01, 0x02, 0x2F, 0x61}));
    auto frame = encode_frame(request);
    ASSERT_TRUE(frame);
    // The length prefix is four bytes, lowest first, and counts the body alone: 8, not 12.
    EXPECT_EQ(*frame, (Bytes{0x08, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x03, 0x01, 0x02, 0x2F, 0x61}));
    EXPECT_EQ(decode_body<Request>(body_of(request)), request);
}

TEST(WireEncoding, VarintsAndZigzagFollowTheLayout) {
    struct Case {
        std::uint64_t value;
        Bytes bytes;
    };
    // Seven bits go into each byte, lowest first, and the top bit says that more follow. 300 is 2
    // * 128 + 44, so it becomes 0x2c with the top bit set, 0xac, and then 0x02. The largest value
    // needs ten bytes: nine hold 63 bits and the last holds one.
    for (const auto& [value, bytes] :
         std::vector<Case>{{0, {0}},
                           {127, {0x7f}},
                           {128, {0x80, 0x01}},
                           {300, {0xac, 0x02}},
                           {~0ULL, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}}}) {
        Bytes out;
        BodyWriter(out).varint(value);
        EXPECT_EQ(out, bytes) << value;
        BodyReader reader(out);
        EXPECT_EQ(reader.u64(), value);
        EXPECT_TRUE(reader.ok());
    }
    struct Signed {
        std::int64_t value;
        std::uint8_t first;
    };
    // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small negative numbers stay short too.
    for (const auto& [value, first] : std::vector<Signed>{{0, 0}, {-1, 1}, {1, 2}, {-2, 3}}) {
        Bytes out;
        BodyWriter(out).i64(value);
        EXPECT_EQ(out.front(), first);
        EXPECT_EQ(BodyReader(out).i64(), value);
        Bytes out32;
        BodyWriter(out32).i32(static_cast<std::int32_t>(value));
        // Both widths give the same bytes for a value that fits in 32 bits.
        EXPECT_EQ(out32, out);
        EXPECT_EQ(BodyReader(out32).i32(), value);
    }
    // Both minimums share one buffer, so the second is read correctly only if the first consumed
    // exactly its own bytes.
    Bytes extremes;
    BodyWriter writer(extremes);
    writer.i32(INT32_MIN);
    writer.i64(INT64_MIN);
    BodyReader reader(extremes);
    EXPECT_EQ(reader.i32(), INT32_MIN);
    EXPECT_EQ(reader.i64(), INT64_MIN);
    EXPECT_TRUE(reader.ok());
}

TEST(WireEncoding, DecoderRefusesMalformedValues) {
    struct Case {
        const char* name;
        Bytes body;
        // Reads one value, drops it and returns ok(), because a refusal shows in the reader's
        // state. The lambdas capture nothing, which lets them convert to this plain pointer.
        bool (*read)(BodyReader&);
    };
    const std::vector<Case> cases = {
        {"32-bit varint with a fifth byte above 15",
         {0xff, 0xff, 0xff, 0xff, 0x10},
         [](BodyReader& r) {
             // Four bytes supply 28 bits, leaving room for four more; 0x10 in the fifth byte would
             // be bit 32.
             r.u32();
             return r.ok();
         }},
        {"64-bit varint of eleven bytes", Bytes(10, 0xff),
         [](BodyReader& r) {
             // Ten bytes are enough for 64 bits, but here the tenth still announces another.
             r.u64();
             return r.ok();
         }},
        {"16-bit varint too wide",
         {0xff, 0xff, 0x04},
         [](BodyReader& r) {
             // The third byte starts at bit 14, so 0x04 lands on bit 16, just outside the range.
             r.u16();
             return r.ok();
         }},
        {"varint past the end",
         {0x80},
         [](BodyReader& r) {
             r.u64();
             return r.ok();
         }},
        {"bool byte of 2",
         {0x02},
         [](BodyReader& r) {
             r.boolean();
             return r.ok();
         }},
        {"option byte of 2",
         {0x02},
         [](BodyReader& r) {
             r.present();
             return r.ok();
         }},
        {"length past the end",
         {0x05, 0x61},
         [](BodyReader& r) {
             r.bytes();
             return r.ok();
         }},
        {"text that is not UTF-8",
         {0x01, 0xff},
         [](BodyReader& r) {
             // The length of 1 is valid here, so only the content can be refused: 0xff never
             // occurs in UTF-8.
             r.text();
             return r.ok();
         }},
    };
    for (const auto& c : cases) {
        BodyReader reader(c.body);
        EXPECT_FALSE(c.read(reader)) << c.name;
        EXPECT_FALSE(reader.error().empty()) << c.name;
    }
    // The largest 32-bit value, with 0x0f as its fifth byte, must still pass; it is the neighbour
    // of the refused 0x10 above.
    Bytes ok_edge{0xff, 0xff, 0xff, 0xff, 0x0f};
    BodyReader reader(ok_edge);
    EXPECT_EQ(reader.u32(), 0xffffffffU);
    EXPECT_TRUE(reader.ok());
}

TEST(WireEncoding, RecordsOutOfRangeAreUndecodable) {
    // Request with ReadOp index 6.
    EXPECT_FALSE(decode_body<Request>({0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x2f}));
    // Reply whose path index is 2.
    EXPECT_FALSE(decode_body<Reply>({0x01, 0x00, 0x00, 0x00, 0x01, 0x02}));
    // Reply carrying an FsError whose IoKind is one past the last.
    Reply reply{1,
                0,
                {0, 0},
                OpKind::Read,
                WirePath{"/x"},
                std::unexpected(FsError{OpKind::Read, WirePath{"/x"}, IoKind::StorageFull, std::nullopt, "m"})};
    Bytes body = body_of(reply);
    // The untouched body must decode, so that the refusal below can only come from the one changed
    // byte.
    EXPECT_TRUE(decode_body<Reply>(body));
    // The IoKind sits after op, the option marker and the path bytes.
    const std::size_t kind_at = body.size() - 1 - 1 - 1 - 1;
    // Counted from the end, the letter "m", its length and the marker of the absent OS code follow
    // the kind. This check stops the test if the layout moves or StorageFull is no longer the last
    // kind.
    ASSERT_EQ(body[kind_at], io_kind_count - 1);
    body[kind_at] = static_cast<std::uint8_t>(io_kind_count);
    EXPECT_FALSE(decode_body<Reply>(body));
}

TEST(WireEncoding, ExtraBytesAfterARequestAreIgnored) {
    // The path has length 1 and ends at 0x2F; the two 0xEE bytes belong to no field.
    Bytes body{0x05, 0x00, 0x00, 0x03, 0x02, 0x01, 0x2F, 0xEE, 0xEE};
    auto request = decode_body<Request>(body);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->op, ReadOp(read_op::Metadata{{"/"}}));
}

TEST(WireEncoding, CompareReplyCarriesNoPath) {
    const Reply reply{7,
                      9,
                      {1, 2},
                      OpKind::Compare,
                      std::nullopt,
                      std::unexpected(FsError{OpKind::Compare, std::nullopt, IoKind::Internal, std::nullopt, "x"})};
    const Bytes body = body_of(reply);
    // id, epoch, scope, op 5, then the path alternative 1 with nothing after it.
    EXPECT_EQ((Bytes(body.begin(), body.begin() + 6)), (Bytes{7, 9, 1, 2, 5, 1}));
    EXPECT_EQ(decode_body<Reply>(body), reply);

    const Request request{3, 0, {4, 4}, read_op::Compare{{{0x00, 0x00}}}};
    // The two bytes of the comparison request follow operation index 5 directly, with no length
    // between them.
    EXPECT_EQ(body_of(request), (Bytes{3, 0, 4, 4, 5, 0, 0}));
    EXPECT_EQ(decode_body<Request>(body_of(request)), request);
}

TEST(WireEncoding, EveryAnswerSurvivesARoundTrip) {
    // Names and paths are raw bytes, unlike message text, so a name that is not UTF-8 must come
    // back unchanged. The length 7 counts the two escaped bytes, the space and "name".
    const std::string raw_name("\xff\xfe name", 7);
    const FileFacts facts{EntryKind::link(LinkTarget::Folder), 1234, TimeFact{-1, 750'000'000}, true};
    const std::vector<ReadValue> values = {
        Listing{{{WireName{raw_name}, WirePath{"/d/" + raw_name}, EntryKind::link(LinkTarget::Missing)},
                 {WireName{"f"}, WirePath{"/d/f"}, EntryKind::file()}},
                {{std::nullopt, WirePath{"/d"}, IoKind::PermissionDenied, 13, "Permission denied (os error 13)"}}},
        FileRead{WirePath{"/d/f"}, {EntryKind::file(), 3, std::nullopt, false}, Bytes{0, 1, 255}},
        read_value::Metadata{facts, FileFacts{EntryKind::folder(), 4096, TimeFact{1'700'000'000, 5}, false}},
        read_value::Canonical{WirePath{raw_name}},
        read_value::RepoRoot{},
        read_value::RepoRoot{WirePath{"/repo"}},
        read_value::Compare{{{1, 2, 3}}},
    };
    for (const auto& value : values) {
        // The operation stays List for each value, which shows that the decoder chooses the value
        // type from the result's own bytes and not from the operation.
        const Reply reply{~0ULL, 42, {~0ULL, 1}, OpKind::List, WirePath{raw_name}, value};
        EXPECT_EQ(decode_body<Reply>(body_of(reply)), reply) << value.index();
    }
    // A comparison can also fail with its own encoded error, the other alternative beside FsError.
    const Reply compare_error{
        1, 0, {0, 0}, OpKind::Compare, std::nullopt, std::unexpected(read_error::Compare{{{0, 5, 1}}})};
    EXPECT_EQ(decode_body<Reply>(body_of(compare_error)), compare_error);
}

TEST(WireEncoding, TextThatIsNotUtf8CannotBeEncoded) {
    const Reply reply{1,
                      0,
                      {0, 0},
                      OpKind::Read,
                      WirePath{"/x"},
                      std::unexpected(FsError{OpKind::Read, WirePath{"/x"}, IoKind::Other, std::nullopt, "bad \xff"})};
    auto frame = encode_frame(reply);
    ASSERT_FALSE(frame);
    // A message that cannot be encoded is reported with the same kind and wording as one that
    // cannot be decoded.
    EXPECT_EQ(frame.error().kind, FrameError::Kind::Undecodable);
    EXPECT_TRUE(frame.error().text().starts_with("the message could not be decoded: "));
}

TEST(TimeFactTest, TimesBefore1970AreFloorWise) {
    using namespace std::chrono;
    // The fraction counts forward from the whole second: -1 s + 0.75 s is -0.25 s.
    const TimeFact quarter_before{-1, 750'000'000};
    const auto instant = quarter_before.as_system_time();
    ASSERT_TRUE(instant);
    EXPECT_EQ(duration_cast<nanoseconds>(instant->time_since_epoch()).count(), -250'000'000);
    EXPECT_EQ(TimeFact::from_unix_time(-1, 750'000'000), quarter_before);
    // Nanoseconds of a second or more carry into whole seconds.
    EXPECT_EQ((TimeFact{1, 2'500'000'000U}.as_system_time()->time_since_epoch()), nanoseconds(3'500'000'000));
    // So many seconds do not fit into the system clock's range, and the result is empty instead of
    // a wrapped time.
    EXPECT_FALSE((TimeFact{INT64_MAX, 0}.as_system_time()));
}

} // namespace
} // namespace editor::fs_agent
