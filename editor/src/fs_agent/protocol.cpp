/*
 * Turns requests and replies into bytes and back. encode and decode handle the outer message and
 * rely on overloads of put and get, which call one another for nested fields. The fields are not
 * named in the body, so a get must read in the order its put wrote. Tags come from variant indexes
 * and enum values, which makes their order part of the format. Decoding returns no status: the
 * reader carries the failure, and callers check it before using the result.
 */
#include <editor/fs_agent/protocol.hpp>

#include <editor/comparison/messages.hpp>

#include <limits>

namespace editor::fs_agent {

// The variant's index serves as the kind, so the alternatives of ReadOp and the values of OpKind
// must stay in the same order.
OpKind kind_of(const ReadOp& op) {
    return static_cast<OpKind>(op.index());
}

// An alternative without a path member gives null, which put takes to mean Compare. The pointer
// leads into op itself, so it must not outlive op or be used after op is assigned a new value.
const WirePath* path_of(const ReadOp& op) {
    return std::visit(
        [](const auto& alternative) -> const WirePath* {
            if constexpr (requires { alternative.path; }) {
                return &alternative.path;
            } else {
                return nullptr;
            }
        },
        op);
}

// Half a second before the epoch is secs -1 and nanos 500000000, not a negative fraction.
TimeFact TimeFact::from_unix_time(std::int64_t seconds, std::int64_t nanoseconds) {
    // The system gives times floor-wise already: the nanoseconds are never negative.
    return {seconds, static_cast<std::uint32_t>(nanoseconds)};
}

std::optional<std::chrono::system_clock::time_point> TimeFact::as_system_time() const {
    using Duration = std::chrono::system_clock::duration;
    // The type of nanos leaves room for more than a second: 1500000000 becomes a carry of 1 with
    // 500000000 left.
    const std::int64_t carry = nanos / 1'000'000'000;
    const std::int64_t nanos_left = nanos % 1'000'000'000;
    std::int64_t total_secs = 0;
    if (__builtin_add_overflow(secs, carry, &total_secs)) {
        return std::nullopt;
    }
    // system_clock counts nanoseconds in 64 bits here.
    constexpr std::int64_t per_second = Duration::period::den / Duration::period::num;
    std::int64_t ticks = 0;
    // With nanosecond ticks, 10000000000 seconds would need 10^19, more than the 9.2 x 10^18 that
    // 64 bits hold, so the result is empty instead of wrapped. The product nanos_left * per_second
    // stays below 10^18 and cannot overflow.
    if (__builtin_mul_overflow(total_secs, per_second, &ticks) ||
        __builtin_add_overflow(ticks, nanos_left * per_second / 1'000'000'000, &ticks)) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(Duration(ticks));
}

FsError FsError::io(OpKind op, const WirePath* path, const IoError& error) {
    return {op, path ? std::optional<WirePath>(*path) : std::nullopt, error.kind, error.os_code, error.message};
}

FsError FsError::io(OpKind op, const std::optional<WirePath>& path, const IoError& error) {
    return {op, path, error.kind, error.os_code, error.message};
}

namespace {

// Declared first so that the optional and list templates find every overload.
void put(BodyWriter& out, const TimeFact& time);
void put(BodyWriter& out, const EntryKind& kind);
void put(BodyWriter& out, const FileFacts& facts);
void put(BodyWriter& out, const DirEntryFact& entry);
void put(BodyWriter& out, const EntryFailure& failure);
void get(BodyReader& in, TimeFact& time);
void get(BodyReader& in, EntryKind& kind);
void get(BodyReader& in, FileFacts& facts);
void get(BodyReader& in, DirEntryFact& entry);
void get(BodyReader& in, EntryFailure& failure);

void put(BodyWriter& out, const WirePath& path) {
    out.bytes(path.path);
}
void put(BodyWriter& out, const WireName& name) {
    out.bytes(name.name);
}
void put(BodyWriter& out, const FsScope& scope) {
    out.varint(scope.first);
    out.varint(scope.second);
}
void put(BodyWriter& out, OpKind kind) {
    out.tag(static_cast<std::uint32_t>(kind));
}
void put(BodyWriter& out, IoKind kind) {
    out.tag(static_cast<std::uint32_t>(kind));
}
// Written without a length, so the payload must come last in the body: the reader takes whatever
// is left.
void put(BodyWriter& out, const ComparePayload& payload) {
    out.raw(payload.bytes);
}
void put(BodyWriter& out, std::int32_t value) {
    out.i32(value);
}

template <typename T> void put(BodyWriter& out, const std::optional<T>& value) {
    out.boolean(value.has_value());
    if (value) {
        put(out, *value);
    }
}

template <typename T> void put(BodyWriter& out, const std::vector<T>& values) {
    out.varint(values.size());
    for (const auto& value : values) {
        put(out, value);
    }
}

void put(BodyWriter& out, const TimeFact& time) {
    out.i64(time.secs);
    out.varint(time.nanos);
}

// The target is written for links alone, so a folder takes one tag and a link two.
void put(BodyWriter& out, const EntryKind& kind) {
    out.tag(static_cast<std::uint32_t>(kind.tag));
    if (kind.tag == EntryKind::Tag::Link) {
        out.tag(static_cast<std::uint32_t>(kind.target));
    }
}

void put(BodyWriter& out, const FileFacts& facts) {
    put(out, facts.kind);
    out.varint(facts.size);
    put(out, facts.modified);
    out.boolean(facts.readonly);
}

void put(BodyWriter& out, const DirEntryFact& entry) {
    put(out, entry.name);
    put(out, entry.path);
    put(out, entry.kind);
}

// The name is optional because a failure of the folder itself, such as a broken-off listing,
// belongs to no entry.
void put(BodyWriter& out, const EntryFailure& failure) {
    put(out, failure.name);
    put(out, failure.path);
    put(out, failure.kind);
    put(out, failure.os_code);
    out.text(failure.message);
}

void put(BodyWriter& out, const FsError& error) {
    put(out, error.op);
    put(out, error.path);
    put(out, error.kind);
    put(out, error.os_code);
    out.text(error.message);
}

// The index is the tag that get switches on: 0 to 4 for the operations with a path, then Compare.
// An operation without a path must be Compare, or std::get throws.
void put(BodyWriter& out, const ReadOp& op) {
    out.tag(static_cast<std::uint32_t>(op.index()));
    if (const WirePath* path = path_of(op)) {
        put(out, *path);
    } else {
        put(out, std::get<read_op::Compare>(op).request);
    }
}

// A new alternative needs a branch here and a case in the matching get under its index, since the
// last branch expects Compare.
void put(BodyWriter& out, const ReadValue& value) {
    out.tag(static_cast<std::uint32_t>(value.index()));
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Listing>) {
                put(out, v.entries);
                put(out, v.failures);
            } else if constexpr (std::is_same_v<T, FileRead>) {
                put(out, v.path);
                put(out, v.facts);
                out.bytes(v.bytes);
            } else if constexpr (std::is_same_v<T, read_value::Metadata>) {
                put(out, v.facts);
                put(out, v.target);
            } else if constexpr (std::is_same_v<T, read_value::Canonical>) {
                put(out, v.path);
            } else if constexpr (std::is_same_v<T, read_value::RepoRoot>) {
                put(out, v.root);
            } else {
                put(out, v.response);
            }
        },
        value);
}

void put(BodyWriter& out, const ReadError& error) {
    out.tag(static_cast<std::uint32_t>(error.index()));
    if (const auto* fs = std::get_if<FsError>(&error)) {
        put(out, *fs);
    } else {
        put(out, std::get<read_error::Compare>(error).error);
    }
}

void get(BodyReader& in, WirePath& path) {
    path.path = in.bytes_as_string();
}
void get(BodyReader& in, WireName& name) {
    name.name = in.bytes_as_string();
}
void get(BodyReader& in, FsScope& scope) {
    scope.first = in.u64();
    scope.second = in.u64();
}
void get(BodyReader& in, OpKind& kind) {
    kind = static_cast<OpKind>(in.tag(op_kind_count, "an operation kind"));
}
void get(BodyReader& in, IoKind& kind) {
    kind = static_cast<IoKind>(in.tag(io_kind_count, "a failure category"));
}
void get(BodyReader& in, std::int32_t& value) {
    value = in.i32();
}
void get(BodyReader& in, ComparePayload& payload) {
    payload.bytes = in.rest();
}

// The old value is dropped first, so an absent one leaves the option empty even when the object is
// reused.
template <typename T> void get(BodyReader& in, std::optional<T>& value) {
    value.reset();
    if (in.present()) {
        get(in, value.emplace());
    }
}

template <typename T> void get(BodyReader& in, std::vector<T>& values) {
    const std::uint64_t count = in.count();
    values.clear();
    values.reserve(in.reservation(count, sizeof(T)));
    // Stopping at the first failed read keeps a count larger than the body holds from adding that
    // many elements. The last element may then be incomplete.
    for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
        get(in, values.emplace_back());
    }
}

void get(BodyReader& in, TimeFact& time) {
    time.secs = in.i64();
    time.nanos = in.u32();
}

void get(BodyReader& in, EntryKind& kind) {
    kind.tag = static_cast<EntryKind::Tag>(in.tag(4, "an entry kind"));
    // Other kinds carry no target, and one left from an earlier use of the object must not remain.
    kind.target = LinkTarget::Missing;
    if (kind.tag == EntryKind::Tag::Link) {
        kind.target = static_cast<LinkTarget>(in.tag(4, "a link target"));
    }
}

void get(BodyReader& in, FileFacts& facts) {
    get(in, facts.kind);
    facts.size = in.u64();
    get(in, facts.modified);
    facts.readonly = in.boolean();
}

void get(BodyReader& in, DirEntryFact& entry) {
    get(in, entry.name);
    get(in, entry.path);
    get(in, entry.kind);
}

void get(BodyReader& in, EntryFailure& failure) {
    get(in, failure.name);
    get(in, failure.path);
    get(in, failure.kind);
    get(in, failure.os_code);
    failure.message = in.text();
}

void get(BodyReader& in, FsError& error) {
    get(in, error.op);
    get(in, error.path);
    get(in, error.kind);
    get(in, error.os_code);
    error.message = in.text();
}

// Decodes into a fresh alternative and then assigns it, which also switches the variant to that
// type, whatever it held before.
template <typename Alternative, typename Variant, typename... Fields>
void emplace_path_op(BodyReader& in, Variant& target) {
    Alternative alternative;
    get(in, alternative.path);
    target = std::move(alternative);
}

void get(BodyReader& in, ReadOp& op) {
    switch (in.tag(op_kind_count, "an operation")) {
    case 0:
        emplace_path_op<read_op::List>(in, op);
        break;
    case 1:
        emplace_path_op<read_op::Read>(in, op);
        break;
    case 2:
        emplace_path_op<read_op::Metadata>(in, op);
        break;
    case 3:
        emplace_path_op<read_op::Canonicalize>(in, op);
        break;
    case 4:
        emplace_path_op<read_op::RepoRoot>(in, op);
        break;
    default: {
        // The comparison request is decoded here, where the frame is read, so that a body that is no request
        // ends the helper like any other undecodable frame; bytes after the request are ignored.
        read_op::Compare compare;
        get(in, compare.request);
        // The payload took the whole rest of the body, so the surplus is cut here: with 100 bytes
        // left and a request length of 80, 80 are kept. After an earlier failure there is nothing
        // to measure, and that failure stands.
        if (in.ok()) {
            if (auto length = comparison::request_length(compare.request.bytes)) {
                compare.request.bytes.resize(*length);
            } else {
                in.fail(std::move(length.error()));
            }
        }
        op = std::move(compare);
    }
    }
}

void get(BodyReader& in, ReadValue& value) {
    // The case numbers are the indexes that put wrote. Each alternative is built locally and moved
    // in, so a file's bytes need no second copy.
    switch (in.tag(6, "an answer")) {
    case 0: {
        Listing listing;
        get(in, listing.entries);
        get(in, listing.failures);
        value = std::move(listing);
        break;
    }
    case 1: {
        FileRead file;
        get(in, file.path);
        get(in, file.facts);
        file.bytes = in.bytes();
        value = std::move(file);
        break;
    }
    case 2: {
        read_value::Metadata metadata;
        get(in, metadata.facts);
        get(in, metadata.target);
        value = std::move(metadata);
        break;
    }
    case 3: {
        read_value::Canonical canonical;
        get(in, canonical.path);
        value = std::move(canonical);
        break;
    }
    case 4: {
        read_value::RepoRoot root;
        get(in, root.root);
        value = std::move(root);
        break;
    }
    default: {
        read_value::Compare compare;
        get(in, compare.response);
        value = std::move(compare);
    }
    }
}

void get(BodyReader& in, ReadError& error) {
    // 0 is a file system failure, 1 a comparison failure, as in the variant's order.
    if (in.tag(2, "a failure") == 0) {
        FsError fs;
        get(in, fs);
        error = std::move(fs);
    } else {
        read_error::Compare compare;
        get(in, compare.error);
        error = std::move(compare);
    }
}

} // namespace

// The operation comes last because a compare payload has no length of its own and runs to the end
// of the body.
void encode(BodyWriter& out, const Request& request) {
    out.varint(request.id);
    out.varint(request.epoch);
    put(out, request.scope);
    put(out, request.op);
}

void encode(BodyWriter& out, const Reply& reply) {
    out.varint(reply.id);
    out.varint(reply.epoch);
    put(out, reply.scope);
    put(out, reply.op);
    // An alternative, not an option byte: 0 means a path follows, 1 means none.
    if (reply.path) {
        out.tag(0);
        put(out, *reply.path);
    } else {
        out.tag(1);
    }
    // 0 marks a value and 1 an error. The result must close the body, since a compare response
    // runs to its end.
    if (reply.result) {
        out.tag(0);
        put(out, *reply.result);
    } else {
        out.tag(1);
        put(out, reply.result.error());
    }
}

// After a failed read the request is only partly filled; in.ok() tells whether it may be used.
void decode(BodyReader& in, Request& request) {
    request.id = in.u64();
    request.epoch = in.u64();
    get(in, request.scope);
    get(in, request.op);
}

void decode(BodyReader& in, Reply& reply) {
    reply.id = in.u64();
    reply.epoch = in.u64();
    get(in, reply.scope);
    get(in, reply.op);
    // 0 brings a path, and 1 clears one left over when the same reply object is decoded into
    // again.
    if (in.tag(2, "a reply's path") == 0) {
        get(in, reply.path.emplace());
    } else {
        reply.path.reset();
    }
    if (in.tag(2, "a reply's result") == 0) {
        ReadValue value;
        get(in, value);
        reply.result = std::move(value);
    } else {
        ReadError error;
        get(in, error);
        // This is a failed operation that was decoded properly, which is separate from a failure
        // of the reader itself.
        reply.result = std::unexpected(std::move(error));
    }
}

} // namespace editor::fs_agent
