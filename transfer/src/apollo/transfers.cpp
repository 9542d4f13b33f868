/*
 * Deletes files and drawers and moves file contents in both directions, as exchanges of messages
 * over the open connection. A transfer asks first and waits for an ACK, then the sending side
 * announces size and chunk count, and the chunks follow; an upload also waits for a confirmation
 * per chunk and one for the whole file. Contents pass through a caller's reader or writer one
 * chunk at a time, so a file need not fit in memory. An error returns at once, leaving the rest of
 * the exchange unread.
 */
#include "apollo/replies.hpp"
#include <core/try.hpp>
#include "text/latin1.hpp"
#include "transfer/apollo/apollo.hpp"

#include <cstring>
#include <fmt/format.h>

namespace transfer::apollo {

namespace {

ApolloError protocol_error(std::string_view expected, std::uint32_t number) {
    return ApolloError{.kind = ApolloError::Kind::Protocol, .text = std::string(expected), .number = number};
}

void append32(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

struct DeleteReport {
    bool success = false;
    bool final = false;
    std::uint16_t code = 0;
    std::string path; // as text
};

// Byte 0 is success, byte 1 final, bytes 4 and 5 the code, and the path runs from byte 7 to its
// NUL. The payload must hold at least 7 bytes; read_delete_report lets none under 8 through.
DeleteReport report_of(std::string_view payload) {
    const auto path = payload.substr(7);
    return DeleteReport{payload[0] != 0, payload[1] != 0,
                        static_cast<std::uint16_t>(static_cast<unsigned char>(payload[4]) << 8 |
                                                   static_cast<unsigned char>(payload[5])),
                        text::latin1_to_utf8(path.substr(0, path.find('\0')))};
}

ApolloError delete_failed(std::string path, std::uint16_t code) {
    return ApolloError{.kind = ApolloError::Kind::DeleteFailed, .text = std::move(path), .delete_code = code};
}

} // namespace

// The path must already be encoded, with its NUL. The signed kind goes out in two's complement, so
// -3 is sent as FF FF FF FD.
Result<void> Connection::send_delete(const std::string& path, std::int32_t kind, std::string_view activity) {
    std::string payload;
    append32(payload, static_cast<std::uint32_t>(kind));
    payload += path;
    return send(24, payload, activity);
}

Result<Connection::Message> Connection::read_delete_report(std::string_view activity) {
    auto reply = TAMLORE_TRY(read_message_up_to(activity, message_limit));
    if (reply.type != 30 || reply.payload.size() < 8)
        return std::unexpected(protocol_error("PATH_DELETED", reply.type));
    return reply;
}

Result<void> Connection::delete_file(std::string_view path) {
    constexpr std::string_view activity = "deleting a file";
    auto encoded = TAMLORE_TRY(encode_remote_path(path));
    TAMLORE_TRY_VOID(send_delete(encoded, -3, activity));
    // One report is taken as the whole answer for a file, so final is not looked at.
    auto reply = TAMLORE_TRY(read_delete_report(activity));
    const auto report = report_of(reply.payload);
    if (report.success)
        return {};
    return std::unexpected(delete_failed(report.path.empty() ? std::string(path) : report.path, report.code));
}

Result<void> Connection::delete_dir(std::string_view path) {
    constexpr std::string_view activity = "deleting a drawer";
    auto encoded = TAMLORE_TRY(encode_remote_path(path));
    TAMLORE_TRY_VOID(send_delete(encoded, 2, activity));
    std::vector<std::pair<std::string, std::uint16_t>> failures;
    // Reports are read until a final one arrives. If that one is a failure it is returned; if it
    // claims success, a failure still on the list makes the whole delete fail with the first path
    // recorded.
    for (;;) {
        auto reply = TAMLORE_TRY(read_delete_report(activity));
        auto report = report_of(reply.payload);
        if (report.final) {
            if (!report.success)
                return std::unexpected(
                    delete_failed(report.path.empty() ? std::string(path) : report.path, report.code));
            if (!failures.empty())
                return std::unexpected(delete_failed(failures.front().first, failures.front().second));
            return {};
        }
        if (report.success) {
            // A path that failed and was deleted after all no longer counts.
            std::erase_if(failures, [&](const auto& failure) { return failure.first == report.path; });
            continue;
        }
        auto failed = report.path.empty() ? std::string(path) : report.path;
        // A path is listed once and keeps the code of its first failure.
        if (std::none_of(failures.begin(), failures.end(), [&](const auto& f) { return f.first == failed; }))
            failures.emplace_back(std::move(failed), report.code);
    }
}

Result<std::uint64_t> Connection::get_file_to(std::string_view path, const ByteWriter& writer) {
    auto encoded = TAMLORE_TRY(encode_remote_path(path));
    TAMLORE_TRY_VOID(send(22, encoded, "asking to download"));
    TAMLORE_TRY_VOID(expect_ack(path, "asking to download"));
    auto start = TAMLORE_TRY(read_message_up_to("waiting for the file description", message_limit));
    if (start.type != 16 || start.payload.size() < 8)
        return std::unexpected(protocol_error("START_OF_SEND_FILE", start.type));
    // For an empty file announced with 0 chunks, the writer is never called and the result is 0.
    const std::uint64_t total = replies::be32(start.payload, 0);
    const std::uint32_t chunks = replies::be32(start.payload, 4);
    // Every chunk carries data, so more chunks than bytes is a server that would keep the download busy forever.
    if (chunks > total)
        return std::unexpected(protocol_error("START_OF_SEND_FILE", start.type));
    std::uint64_t written = 0;
    for (std::uint32_t i = 0; i < chunks; ++i) {
        auto chunk = TAMLORE_TRY(read_message_up_to("waiting for a file chunk", message_limit));
        if (chunk.type != 17 || chunk.payload.size() < 8)
            return std::unexpected(protocol_error("FILE_CHUNK", chunk.type));
        const std::uint64_t announced = replies::be32(chunk.payload, 4);
        // The smallest of the announced length, the bytes present after the 8-byte chunk head and
        // what the file still lacks. With 8 of 10 bytes written, a chunk of 4 yields 2, so the
        // writer never gets more than the total.
        const std::uint64_t take = std::min({announced, std::uint64_t(chunk.payload.size() - 8), total - written});
        // An empty chunk still uses up one turn of the loop, and the bytes it did not bring show
        // up in the comparison with the total.
        if (take == 0)
            continue;
        if (auto wrote = writer(std::string_view(chunk.payload).substr(8, take)); !wrote)
            return std::unexpected(ApolloError{.kind = ApolloError::Kind::Io, .error = wrote.error()});
        written += take;
    }
    if (written != total)
        return std::unexpected(
            ApolloError{.kind = ApolloError::Kind::ShortWrite, .total = total, .confirmed = written});
    return total;
}

Result<std::uint64_t> Connection::put_file_from(std::string_view path, std::uint64_t size, const ByteReader& reader) {
    auto encoded = TAMLORE_TRY(encode_remote_path(path));
    if (size == 0)
        return std::unexpected(ApolloError{.kind = ApolloError::Kind::Invalid,
                                           .text = fmt::format("refusing to send an empty file to {}", path)});
    // The largest size accepted is 4294967295; one more would be announced as 0.
    if (size >= (std::uint64_t(1) << 32))
        return std::unexpected(ApolloError{
            .kind = ApolloError::Kind::Invalid,
            .text = fmt::format("the protocol announces a size in 32 bits, so it cannot carry {} bytes to {}", size,
                                path)});

    TAMLORE_TRY_VOID(send(23, encoded, "asking to upload"));
    TAMLORE_TRY_VOID(expect_ack(path, "asking to upload"));
    // Rounds up: if chunk_size were 1000, 2500 bytes would give 3499 / 1000 = 3 chunks. The sum is
    // done in 64 bits, so a size near the limit does not overflow it.
    const auto chunks = static_cast<std::uint32_t>((size + chunk_size - 1) / chunk_size);
    std::string start;
    append32(start, static_cast<std::uint32_t>(size));
    append32(start, chunks);
    start += encoded;
    TAMLORE_TRY_VOID(send(16, start, "starting the upload"));
    TAMLORE_TRY_VOID(expect_ack(path, "starting the upload"));

    // Holds the 8-byte chunk head and the data, sized once for the largest chunk; the resize in
    // the loop only shrinks it for a shorter last one.
    std::string buffer(std::min<std::uint64_t>(size, chunk_size) + 8, '\0');
    std::uint64_t left = size;
    for (std::uint32_t i = 0; i < chunks; ++i) {
        const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, chunk_size));
        buffer.resize(length + 8);
        // Writes the chunk's index and length big-endian: index 258 becomes 00 00 01 02.
        for (int k = 0; k < 4; ++k) {
            buffer[k] = static_cast<char>(i >> (24 - 8 * k));
            buffer[4 + k] = static_cast<char>(length >> (24 - 8 * k));
        }
        // The reader must fill the whole span, because the buffer is sent in full and may still
        // hold the previous chunk's bytes.
        if (auto read = reader(std::span<char>(buffer.data() + 8, length)); !read)
            return std::unexpected(ApolloError{.kind = ApolloError::Kind::Io, .error = read.error()});
        // The next chunk goes out only after this one is confirmed. The confirmation is judged by
        // its type alone.
        TAMLORE_TRY_VOID(send(17, buffer, "waiting for a chunk confirmation"));
        auto confirmation = TAMLORE_TRY(read_message_up_to("waiting for a chunk confirmation", message_limit));
        if (confirmation.type != 28)
            return std::unexpected(protocol_error("FILE_CHUNK_CONF", confirmation.type));
        left -= length;
    }
    auto done = TAMLORE_TRY(read_message_up_to("waiting for the final confirmation", message_limit));
    if (done.type != 29 || done.payload.size() < 8)
        return std::unexpected(protocol_error("FILE_PUT_CONF", done.type));
    // The server's own count of stored bytes decides success, not the number of bytes sent.
    const std::uint64_t stored = replies::be32(done.payload, 4);
    if (stored != size)
        return std::unexpected(ApolloError{.kind = ApolloError::Kind::ShortWrite, .total = size, .confirmed = stored});
    return size;
}

Result<std::uint64_t> Connection::put_file(std::string_view path, std::string_view bytes) {
    std::size_t at = 0;
    // Captures the position and the bytes by reference, so the reader must not outlive this call;
    // put_file_from uses it only while it runs.
    const ByteReader reader = [&](std::span<char> buffer) -> std::expected<void, std::string> {
        if (bytes.size() - at < buffer.size())
            return std::unexpected(std::string("the source ended before its announced size"));
        std::memcpy(buffer.data(), bytes.data() + at, buffer.size());
        at += buffer.size();
        return {};
    };
    return put_file_from(path, bytes.size(), reader);
}

} // namespace transfer::apollo
