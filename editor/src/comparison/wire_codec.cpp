/*
 * Turns comparison requests, responses and errors into byte bodies and back. An encoder writes a
 * tag for the chosen alternative and then its fields, through small put helpers that share one
 * BodyWriter; a decoder runs the matching get helpers over one BodyReader in the same order. The
 * bytes carry no field names, so a put and its get must change together, along with the count
 * given to the tag read. The get helpers do not return failures: these stay in the reader, and the
 * decoders look for them once at the end.
 */
#include <editor/comparison/messages.hpp>

#include <editor/fs_agent/wire_path.hpp>

namespace editor::comparison {

using fs_agent::BodyReader;
using fs_agent::BodyWriter;

namespace {

// Writing.

void put_path(BodyWriter& out, const WirePath& path) {
    fs_agent::wire_path::write_units(out, path);
}
void put_text(BodyWriter& out, const std::string& text) {
    out.text(text);
}
void put_commit(BodyWriter& out, const CommitId& id) {
    out.text(id.text);
}

// The presence flag comes first, and an absent value adds nothing more. get_optional reads the
// flag with present(), which accepts just 0 or 1.
template <typename T, typename F> void put_optional(BodyWriter& out, const std::optional<T>& value, F&& each) {
    out.boolean(value.has_value());
    if (value) {
        each(out, *value);
    }
}

// The element count comes before the elements, and an empty list is the count 0 alone. get_list
// depends on it, as nothing marks the end of the list.
template <typename T, typename F> void put_list(BodyWriter& out, const std::vector<T>& values, F&& each) {
    out.varint(values.size());
    for (const T& value : values) {
        each(out, value);
    }
}

void put_head(BodyWriter& out, const HeadState& head) {
    // The tag is the position in the variant, which get_head matches by number: 0 Branch, 1
    // Detached, 2 Unborn. Reordering the alternatives of HeadState would change the meaning of the
    // bytes. Unborn has no fields to send, so its tag stands alone.
    out.tag(static_cast<std::uint32_t>(head.index()));
    if (auto* branch = std::get_if<head_state::Branch>(&head)) {
        out.text(branch->name);
        put_commit(out, branch->commit);
    } else if (auto* detached = std::get_if<head_state::Detached>(&head)) {
        put_commit(out, detached->commit);
    }
}

void put_candidate(BodyWriter& out, const RepoCandidate& candidate) {
    put_path(out, candidate.path);
    put_optional(out, candidate.label, put_text);
}

void put_repository(BodyWriter& out, const Repository& repo) {
    put_path(out, repo.root);
    put_path(out, repo.git_dir);
    put_path(out, repo.common_dir);
    // Enums go out as their numeric value, so the order of the enumerators is part of the format.
    out.tag(static_cast<std::uint32_t>(repo.kind));
    put_head(out, repo.head);
    put_list(out, repo.candidates, put_path);
}

void put_failure(BodyWriter& out, const CandidateFailure& failure) {
    put_path(out, failure.path);
    put_optional(out, failure.label, put_text);
    out.tag(static_cast<std::uint32_t>(failure.refusal.kind));
    // Text follows for just these two kinds, and get_failure repeats the same test after reading
    // the kind. If the two conditions differed, the reader would take the next field's bytes for
    // text, or leave the text to be read as the next field.
    if (failure.refusal.kind == CandidateRefusal::Kind::GitRefused ||
        failure.refusal.kind == CandidateRefusal::Kind::Failed) {
        out.text(failure.refusal.text);
    }
}

void put_reference(BodyWriter& out, const Reference& ref) {
    out.text(ref.name);
    out.text(ref.refname);
    out.tag(static_cast<std::uint32_t>(ref.kind));
    put_commit(out, ref.commit);
    out.boolean(ref.head);
    put_optional(out, ref.upstream, put_text);
}

void put_refusal(BodyWriter& out, const scan::SideRefusal& refusal) {
    out.tag(static_cast<std::uint32_t>(refusal.kind));
    // The kind decides the layout: two numbers for TooLarge, one message for the other kinds.
    if (refusal.kind == scan::SideRefusal::Kind::TooLarge) {
        out.varint(refusal.size);
        out.varint(refusal.limit);
    } else {
        out.text(refusal.message);
    }
}

void put_live_document(BodyWriter& out, const scan::LiveDocument& doc) {
    put_path(out, doc.path);
    out.varint(doc.document);
    out.varint(doc.revision);
}

void put_live_buffer(BodyWriter& out, const scan::LiveBuffer& buffer) {
    put_path(out, buffer.path);
    out.varint(buffer.document);
    out.varint(buffer.revision);
    out.text(buffer.text);
}

void put_note(BodyWriter& out, const scan::SnapshotNote& note) {
    // The tag says whether a path follows: 0 for a note without one, 1 for a note with one.
    out.tag(note.path ? 1 : 0);
    if (note.path) {
        put_path(out, *note.path);
    }
    out.text(note.message);
}

// Gives put_list a single function to call. put is overloaded, so its bare name could not be
// deduced as the callable.
void put_file_entry(BodyWriter& out, const scan::ChangedFile& file) {
    put(out, file);
}

// Writes the alternative's index and then its fields in the order get_error reads them. The
// visitor has no final else, so an alternative without a branch would still compile and send its
// tag alone. A new error therefore needs a branch here, a case in get_error and a higher count
// there.
void put_error(BodyWriter& out, const CompareError& error) {
    namespace e = compare_error;
    out.tag(static_cast<std::uint32_t>(error.index()));
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, e::GitUnavailable>) {
                out.text(v.message);
            } else if constexpr (std::is_same_v<T, e::GitFailed>) {
                out.text(v.operation);
                // The status may be missing, and it is signed, so it goes through i32, which keeps
                // small negative values short.
                put_optional(out, v.status, [](BodyWriter& w, std::int32_t s) { w.i32(s); });
                out.text(v.message);
            } else if constexpr (std::is_same_v<T, e::GitOutputUnreadable>) {
                out.text(v.operation);
                out.text(v.detail);
            } else if constexpr (std::is_same_v<T, e::PathNotRepresentable>) {
                out.text(v.operation);
                // Written as raw bytes, without the UTF-8 check that text() makes. get_error reads
                // them back with bytes_as_string, which does not check either.
                out.bytes(v.bytes);
            } else if constexpr (std::is_same_v<T, e::NotARepository> || std::is_same_v<T, e::BareRepository> ||
                                 std::is_same_v<T, e::HeadUnborn>) {
                // Three alternatives share this layout; the tag already written tells them apart,
                // as 4, 5 and 10.
                put_path(out, v.path);
            } else if constexpr (std::is_same_v<T, e::ReferenceRejected>) {
                out.text(v.reference);
                out.text(v.reason);
            } else if constexpr (std::is_same_v<T, e::ReferenceUnknown>) {
                out.text(v.reference);
            } else if constexpr (std::is_same_v<T, e::ReferenceAmbiguous>) {
                out.text(v.reference);
                put_list(out, v.matches, put_text);
            } else if constexpr (std::is_same_v<T, e::ReferenceNotACommit>) {
                out.text(v.reference);
                out.text(v.object_type);
            } else if constexpr (std::is_same_v<T, e::NoMergeBase>) {
                put_commit(out, v.selected);
                put_commit(out, v.head);
            } else if constexpr (std::is_same_v<T, e::MultipleMergeBases>) {
                put_commit(out, v.selected);
                put_commit(out, v.head);
                put_list(out, v.bases, put_commit);
            } else if constexpr (std::is_same_v<T, e::BaselineCommitGone>) {
                put_commit(out, v.commit);
            } else if constexpr (std::is_same_v<T, e::Io>) {
                out.text(v.operation);
                put_optional(out, v.path, put_path);
                out.text(v.message);
            }
        },
        error);
}

// Reading. The first failure sticks in the reader; loops stop as soon as it has failed, so a huge
// announced count costs nothing.

WirePath get_path(BodyReader& in) {
    return fs_agent::wire_path::read_units(in);
}
std::string get_text(BodyReader& in) {
    return in.text();
}
CommitId get_commit(BodyReader& in) {
    // The id is taken as any valid UTF-8 text; its length and digits are not checked here.
    return CommitId{in.text()};
}

// The value type is whatever `each` returns, so the readers passed in must return by value. After
// a failure present() gives false, and the result is empty without `each` being called.
template <typename F> auto get_optional(BodyReader& in, F&& each) -> std::optional<decltype(each(in))> {
    if (!in.present()) {
        return std::nullopt;
    }
    return each(in);
}

// Calls `each` once per announced element until the reader fails. The element that met the failure
// is still appended, so the list means something only once the reader is known to be ok.
template <typename F> auto get_list(BodyReader& in, F&& each) -> std::vector<decltype(each(in))> {
    std::vector<decltype(each(in))> out;
    std::uint64_t count = in.count();
    // The reservation is just a hint: a count above the number of bytes left reserves nothing, and
    // the vector then grows as elements are really read.
    out.reserve(in.reservation(count, 1));
    for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
        out.push_back(each(in));
    }
    return out;
}

HeadState get_head(BodyReader& in) {
    // tag() refuses an index of 3 or more and returns 0 instead, so the default case means exactly
    // 2. After a failure the Branch case runs with reads that yield empty values, which the
    // decoders later discard.
    switch (in.tag(3, "a HEAD state")) {
    case 0: {
        head_state::Branch branch;
        branch.name = in.text();
        branch.commit = get_commit(in);
        return branch;
    }
    case 1:
        return head_state::Detached{get_commit(in)};
    default:
        return head_state::Unborn{};
    }
}

RepoCandidate get_candidate(BodyReader& in) {
    RepoCandidate c;
    c.path = get_path(in);
    c.label = get_optional(in, get_text);
    return c;
}

Repository get_repository(BodyReader& in) {
    Repository r;
    r.root = get_path(in);
    r.git_dir = get_path(in);
    r.common_dir = get_path(in);
    // tag() returns a number below 3, which keeps the cast within the known kinds. Adding a
    // repository kind means raising this count, or the new value is refused.
    r.kind = static_cast<RepositoryKind>(in.tag(3, "a repository kind"));
    r.head = get_head(in);
    r.candidates = get_list(in, get_path);
    return r;
}

CandidateFailure get_failure(BodyReader& in) {
    CandidateFailure f;
    f.path = get_path(in);
    f.label = get_optional(in, get_text);
    f.refusal.kind = static_cast<CandidateRefusal::Kind>(in.tag(4, "a candidate refusal"));
    if (f.refusal.kind == CandidateRefusal::Kind::GitRefused || f.refusal.kind == CandidateRefusal::Kind::Failed) {
        f.refusal.text = in.text();
    }
    return f;
}

Reference get_reference(BodyReader& in) {
    Reference r;
    r.name = in.text();
    r.refname = in.text();
    r.kind = static_cast<ReferenceKind>(in.tag(2, "a reference kind"));
    r.commit = get_commit(in);
    r.head = in.boolean();
    r.upstream = get_optional(in, get_text);
    return r;
}

scan::SideRefusal get_refusal(BodyReader& in) {
    scan::SideRefusal r;
    r.kind = static_cast<scan::SideRefusal::Kind>(in.tag(4, "a side refusal"));
    // The kind must be read first, since it selects which fields are in the bytes. Fields of the
    // other layout keep their initial values.
    if (r.kind == scan::SideRefusal::Kind::TooLarge) {
        r.size = in.u64();
        r.limit = in.u64();
    } else {
        r.message = in.text();
    }
    return r;
}

scan::LiveDocument get_live_document(BodyReader& in) {
    scan::LiveDocument d;
    d.path = get_path(in);
    d.document = in.u64();
    d.revision = in.u64();
    return d;
}

scan::LiveBuffer get_live_buffer(BodyReader& in) {
    scan::LiveBuffer b;
    b.path = get_path(in);
    b.document = in.u64();
    b.revision = in.u64();
    b.text = in.text();
    return b;
}

scan::SnapshotNote get_note(BodyReader& in) {
    scan::SnapshotNote note;
    if (in.tag(2, "a snapshot note") == 1) {
        note.path = get_path(in);
    }
    note.message = in.text();
    return note;
}

// Turns the out-parameter form of get into one that returns its value, which get_list needs to
// find the element type.
scan::ChangedFile get_file_entry(BodyReader& in) {
    scan::ChangedFile file;
    get(in, file);
    return file;
}

Baseline get_baseline(BodyReader& in) {
    Baseline b;
    get(in, b);
    return b;
}

CompareError get_error(BodyReader& in) {
    namespace e = compare_error;
    // Case numbers must equal the indexes of the CompareError alternatives, since put_error sends
    // index(). For example, MultipleMergeBases goes out as 12, followed by selected, head and the
    // list of bases. With 15 alternatives the last index is 14, which the default case reads as
    // Io.
    switch (in.tag(15, "a comparison error")) {
    case 0:
        return e::GitUnavailable{in.text()};
    case 1: {
        e::GitFailed v;
        v.operation = in.text();
        v.status = get_optional(in, [](BodyReader& r) { return r.i32(); });
        v.message = in.text();
        return v;
    }
    case 2: {
        e::GitOutputUnreadable v;
        v.operation = in.text();
        v.detail = in.text();
        return v;
    }
    case 3: {
        e::PathNotRepresentable v;
        v.operation = in.text();
        v.bytes = in.bytes_as_string();
        return v;
    }
    case 4:
        return e::NotARepository{get_path(in)};
    case 5:
        return e::BareRepository{get_path(in)};
    case 6: {
        e::ReferenceRejected v;
        v.reference = in.text();
        v.reason = in.text();
        return v;
    }
    case 7:
        return e::ReferenceUnknown{in.text()};
    case 8: {
        e::ReferenceAmbiguous v;
        v.reference = in.text();
        v.matches = get_list(in, get_text);
        return v;
    }
    case 9: {
        e::ReferenceNotACommit v;
        v.reference = in.text();
        v.object_type = in.text();
        return v;
    }
    case 10:
        return e::HeadUnborn{get_path(in)};
    case 11: {
        e::NoMergeBase v;
        v.selected = get_commit(in);
        v.head = get_commit(in);
        return v;
    }
    case 12: {
        e::MultipleMergeBases v;
        v.selected = get_commit(in);
        v.head = get_commit(in);
        v.bases = get_list(in, get_commit);
        return v;
    }
    case 13:
        return e::BaselineCommitGone{get_commit(in)};
    default: {
        e::Io v;
        v.operation = in.text();
        v.path = get_optional(in, get_path);
        v.message = in.text();
        return v;
    }
    }
}

// Ends a decode: gives the value if the whole body was read without failure, otherwise the first
// error. Left-over bytes count as a failure, which catches a body holding more fields than this
// reader knows.
template <typename T> std::expected<T, std::string> finish(BodyReader& in, T value) {
    if (in.ok() && in.remaining() != 0) {
        in.fail("a comparison body has bytes after its end");
    }
    if (!in.ok()) {
        return std::unexpected(in.error());
    }
    return value;
}

} // namespace

// The index is the tag that get switches on, from 0 for Absent to 6 for Refused. Absent and
// Directory have no branch because the tag says all there is to say.
void put(BodyWriter& out, const scan::Side& side) {
    out.tag(static_cast<std::uint32_t>(side.index()));
    if (auto* content = std::get_if<scan::side::Content>(&side)) {
        out.tag(content->executable ? 1 : 0);
        // A second tag picks the body: 0 for Text, sent in full, and 1 for Binary, of which just
        // the size is sent and not the bytes.
        out.tag(static_cast<std::uint32_t>(content->body.index()));
        if (auto* text = std::get_if<scan::body::Text>(&content->body)) {
            out.text(text->text);
        } else {
            out.varint(std::get<scan::body::Binary>(content->body).size);
        }
    } else if (auto* link = std::get_if<scan::side::Symlink>(&side)) {
        put_path(out, link->target);
    } else if (auto* sub = std::get_if<scan::side::Submodule>(&side)) {
        put_commit(out, sub->commit);
    } else if (auto* special = std::get_if<scan::side::Special>(&side)) {
        out.tag(static_cast<std::uint32_t>(special->kind));
    } else if (auto* refused = std::get_if<scan::side::Refused>(&side)) {
        put_refusal(out, refused->refusal);
    }
}

// Assigns a whole new alternative to `side`, so what it held before is gone. When the tag cannot
// be read, tag() gives 0 and `side` becomes Absent; that says nothing about the file, so the
// reader must be checked before the result is used.
void get(BodyReader& in, scan::Side& side) {
    switch (in.tag(7, "a comparison side")) {
    case 0:
        side = scan::side::Absent{};
        break;
    case 1: {
        scan::side::Content content;
        content.executable = in.tag(2, "an executable flag") == 1;
        if (in.tag(2, "a content body") == 0) {
            content.body = scan::body::Text{in.text()};
        } else {
            content.body = scan::body::Binary{in.u64()};
        }
        side = std::move(content);
        break;
    }
    case 2:
        side = scan::side::Symlink{get_path(in)};
        break;
    case 3:
        side = scan::side::Submodule{get_commit(in)};
        break;
    case 4:
        side = scan::side::Directory{};
        break;
    case 5:
        side = scan::side::Special{static_cast<scan::SpecialKind>(in.tag(4, "a special file kind"))};
        break;
    default:
        side = scan::side::Refused{get_refusal(in)};
        break;
    }
}

// Both sides go through the overload for Side, so the length of an entry depends on what they
// hold. Nothing in the bytes tells old from new except the order, which the matching get has to
// follow.
void put(BodyWriter& out, const scan::ChangedFile& file) {
    put_path(out, file.path);
    put_path(out, file.absolute);
    put_optional(out, file.previous, put_path);
    out.tag(static_cast<std::uint32_t>(file.kind));
    put(out, file.old_side);
    put(out, file.new_side);
    out.tag(static_cast<std::uint32_t>(file.current_source));
    out.boolean(file.unsaved_only);
    put_optional(out, file.live, put_live_document);
    // Sent as a plain varint and read with u16, which refuses a number above 65535.
    put_optional(out, file.score, [](BodyWriter& w, std::uint16_t s) { w.varint(s); });
}

void get(BodyReader& in, scan::ChangedFile& file) {
    file.path = get_path(in);
    file.absolute = get_path(in);
    file.previous = get_optional(in, get_path);
    // The counts in these tag reads, 8 for the kind and 3 for the current source, must grow with
    // their enums. A value at or above the count fails the whole decode; it is not mapped to a
    // default.
    file.kind = static_cast<scan::ChangeKind>(in.tag(8, "a change kind"));
    get(in, file.old_side);
    get(in, file.new_side);
    file.current_source = static_cast<scan::CurrentSource>(in.tag(3, "a current source"));
    file.unsaved_only = in.boolean();
    file.live = get_optional(in, get_live_document);
    file.score = get_optional(in, [](BodyReader& r) { return r.u16(); });
}

// A baseline travels in both directions: the Resolved and Scan responses carry one, and a Scan
// request sends one back. A change of layout here affects all three.
void put(BodyWriter& out, const Baseline& b) {
    put_path(out, b.root);
    out.text(b.revision);
    put_optional(out, b.reference, put_text);
    put_commit(out, b.commit);
    put_optional(out, b.head, put_commit);
    put_commit(out, b.compared);
    out.tag(static_cast<std::uint32_t>(b.mode));
}

void get(BodyReader& in, Baseline& b) {
    b.root = get_path(in);
    b.revision = in.text();
    b.reference = get_optional(in, get_text);
    b.commit = get_commit(in);
    b.head = get_optional(in, get_commit);
    b.compared = get_commit(in);
    // The same count of 2 stands in read_request for Resolve; a new mode needs both raised.
    b.mode = static_cast<ComparisonMode>(in.tag(2, "a comparison mode"));
}

// The index comes first and tells read_request which fields follow: 0 Survey, 1 References, 2
// Resolve, 3 Scan. The branches test for the first three, and the last one relies on the rest
// being Scan, as std::get throws for anything else.
fs_agent::Bytes encode(const Request& request) {
    fs_agent::Bytes bytes;
    BodyWriter out(bytes);
    out.tag(static_cast<std::uint32_t>(request.index()));
    if (auto* survey = std::get_if<request::Survey>(&request)) {
        put_list(out, survey->candidates, put_candidate);
    } else if (auto* refs = std::get_if<request::References>(&request)) {
        put_path(out, refs->path);
    } else if (auto* resolve = std::get_if<request::Resolve>(&request)) {
        put_path(out, resolve->path);
        out.text(resolve->revision);
        out.tag(static_cast<std::uint32_t>(resolve->mode));
    } else {
        const auto& scan = std::get<request::Scan>(request);
        put(out, scan.baseline);
        put_list(out, scan.buffers, put_live_buffer);
    }
    return bytes;
}

// Works like the request encoder but with its own numbering: tag 0 leads here to repositories and
// failures, in a request to candidates. The body itself does not say which of the two it is.
fs_agent::Bytes encode(const Response& response) {
    fs_agent::Bytes bytes;
    BodyWriter out(bytes);
    out.tag(static_cast<std::uint32_t>(response.index()));
    if (auto* survey = std::get_if<response::Survey>(&response)) {
        put_list(out, survey->repositories, put_repository);
        put_list(out, survey->failures, put_failure);
    } else if (auto* refs = std::get_if<response::References>(&response)) {
        put_path(out, refs->listing.root);
        put_head(out, refs->listing.head);
        put_list(out, refs->listing.references, put_reference);
        put_optional(out, refs->listing.suggested, put_text);
    } else if (auto* resolved = std::get_if<response::Resolved>(&response)) {
        put(out, resolved->baseline);
    } else {
        const auto& scan = std::get<response::Scan>(response);
        put(out, scan.baseline);
        put_list(out, scan.changed, put_file_entry);
        put_list(out, scan.documents, put_live_document);
        put_list(out, scan.notes, put_note);
    }
    return bytes;
}

// An error body has no response tag in front; its first number is the index of the error. A
// leading 1 means GitFailed here but References in a response, so the receiver must learn outside
// the body whether to call decode_error or decode_response.
fs_agent::Bytes encode(const CompareError& error) {
    fs_agent::Bytes bytes;
    BodyWriter out(bytes);
    put_error(out, error);
    return bytes;
}

namespace {

// Stops after the last field of one request without asking whether bytes remain. decode_request
// treats a remainder as an error while request_length measures it, so that check has to stay out
// of here. After a failure the returned request may be partly filled and must be dropped.
Request read_request(BodyReader& in) {
    Request request;
    switch (in.tag(4, "a comparison request")) {
    case 0:
        request = request::Survey{get_list(in, get_candidate)};
        break;
    case 1:
        request = request::References{get_path(in)};
        break;
    case 2: {
        request::Resolve resolve;
        resolve.path = get_path(in);
        resolve.revision = in.text();
        resolve.mode = static_cast<ComparisonMode>(in.tag(2, "a comparison mode"));
        request = std::move(resolve);
        break;
    }
    default: {
        request::Scan scan;
        scan.baseline = get_baseline(in);
        scan.buffers = get_list(in, get_live_buffer);
        request = std::move(scan);
        break;
    }
    }
    return request;
}

} // namespace

std::expected<Request, std::string> decode_request(std::span<const std::uint8_t> body) {
    BodyReader in(body);
    Request request = read_request(in);
    return finish(in, std::move(request));
}

// Finds how many bytes at the start of `body` belong to the request, by decoding it in full and
// throwing the result away. Bytes after it are allowed: with a body of 50 bytes and 10 left
// unread, the answer is 40. A request that is cut short or malformed gives the error instead.
std::expected<std::size_t, std::string> request_length(std::span<const std::uint8_t> body) {
    BodyReader in(body);
    (void)read_request(in);
    if (!in.ok()) {
        return std::unexpected(in.error());
    }
    return body.size() - in.remaining();
}

std::expected<Response, std::string> decode_response(std::span<const std::uint8_t> body) {
    BodyReader in(body);
    Response response;
    // A refused tag comes back as 0, so the Survey case then runs on a failed reader, its lists
    // stay empty, and finish returns the error.
    switch (in.tag(4, "a comparison response")) {
    case 0: {
        response::Survey survey;
        survey.repositories = get_list(in, get_repository);
        survey.failures = get_list(in, get_failure);
        response = std::move(survey);
        break;
    }
    case 1: {
        response::References refs;
        refs.listing.root = get_path(in);
        refs.listing.head = get_head(in);
        refs.listing.references = get_list(in, get_reference);
        refs.listing.suggested = get_optional(in, get_text);
        response = std::move(refs);
        break;
    }
    case 2:
        response = response::Resolved{get_baseline(in)};
        break;
    default: {
        response::Scan scan;
        scan.baseline = get_baseline(in);
        scan.changed = get_list(in, get_file_entry);
        scan.documents = get_list(in, get_live_document);
        scan.notes = get_list(in, get_note);
        response = std::move(scan);
        break;
    }
    }
    return finish(in, std::move(response));
}

// A successful result holds the comparison error that was sent; the unexpected string means that
// the body itself could not be decoded.
std::expected<CompareError, std::string> decode_error(std::span<const std::uint8_t> body) {
    BodyReader in(body);
    CompareError error = get_error(in);
    return finish(in, std::move(error));
}

} // namespace editor::comparison
