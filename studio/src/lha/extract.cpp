/*
 * Unpacks an LHA archive held in memory below a destination folder and returns the relative paths
 * it wrote. The lhasa reader pulls bytes through callbacks over a Cursor, and each file member is
 * decoded and checked for length, CRC and path before it is kept. Writing starts only after the
 * whole archive has passed, so a damaged archive leaves the disk untouched, at the price of
 * holding all unpacked data in memory. A failure during writing can still leave earlier members
 * behind.
 */
#include <studio/lha/extract.hpp>

#include <optional>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <fstream>

extern "C" {
#include <lhasa.h>
}

namespace studio::lha {
namespace fs = std::filesystem;
namespace {

// A borrowed view of the archive and the read position. The position never passes the end, so the
// subtractions below cannot wrap.
struct Cursor {
    std::string_view bytes;
    std::size_t at = 0;
};

// Near the end it delivers what is left: with 10 bytes, position 7 and a request for 5, it copies
// 3. At the end it returns 0.
int cursor_read(void* handle, void* buf, size_t len) {
    auto* c = static_cast<Cursor*>(handle);
    std::size_t n = std::min(len, c->bytes.size() - c->at);
    std::memcpy(buf, c->bytes.data() + c->at, n);
    c->at += n;
    return static_cast<int>(n);
}

// All or nothing: with 3 bytes left, skipping 3 succeeds, while skipping 4 returns 0 and leaves
// the position alone.
int cursor_skip(void* handle, size_t len) {
    auto* c = static_cast<Cursor*>(handle);
    if (len > c->bytes.size() - c->at)
        return 0;
    c->at += len;
    return 1;
}

void cursor_close(void*) {}

const LHAInputStreamType cursor_type = {cursor_read, cursor_skip, cursor_close};

// CRC-16 as LHA records it (reflected polynomial 0xA001, starting from 0).
std::uint16_t crc16(std::string_view data) {
    // Each byte is folded into the low bits and shifted out bit by bit. The single byte 0x01 gives
    // 0xC0C1, and empty data gives 0.
    std::uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// The member's path below the destination, or none when it would leave it.
std::optional<std::string> safe_path(std::string path) {
    // Backslashes are turned first, so the checks below see "..\x" as "../x".
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    std::string out;
    std::size_t start = 0;
    // The bound includes the end, so a trailing slash yields one last empty part, which is
    // dropped: "a//./b/" becomes "a/b". A ".." is refused anywhere, even in "a/../b".
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            out += (out.empty() ? "" : "/") + part;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// The member's name as the archive stores it. The reader tidies names ("..\\x" becomes "x"); a name that
// needed tidying is refused rather than silently moved.
std::string stored_name(const LHAFileHeader& h) {
    const std::uint8_t* raw = h.raw_data;
    const std::size_t len = h.raw_data_len;
    if (raw == nullptr)
        return {};
    // Byte 21 holds the name's length and the name starts at 22, so a length of 8 needs at least
    // 30 header bytes.
    if ((h.header_level == 0 || h.header_level == 1) && len > 22 && 22u + raw[21] <= len)
        return std::string(reinterpret_cast<const char*>(raw + 22), raw[21]);
    if (h.header_level == 2 && len > 26) {
        std::string dir, file;
        std::size_t at = 24;
        std::size_t next = raw[at] | (raw[at + 1] << 8);
        at += 2;
        // A size counts the type byte, the data and the two-byte size of the next header, hence
        // the 3: a size of 8 carries 5 bytes of data. A smaller size or one that overruns the
        // header ends the walk.
        while (next >= 3 && at + next <= len) {
            std::uint8_t type = raw[at];
            std::string data(reinterpret_cast<const char*>(raw + at + 1), next - 3);
            if (type == 0x01)
                file = data;
            else if (type == 0x02) {
                // Directory parts are separated by 0xff, so a, 0xff, b, 0xff becomes "a/b/" and
                // the file name can be appended directly.
                for (char& c : data)
                    if (static_cast<unsigned char>(c) == 0xff)
                        c = '/';
                dir = data;
            }
            std::size_t size = next;
            next = raw[at + size - 2] | (raw[at + size - 1] << 8);
            at += size;
        }
        return dir + file;
    }
    return {};
}

struct Kept {
    std::string path;
    std::string bytes;
};

// The reader draws on the stream, so it is freed first. The null checks cover a setup that stopped
// halfway.
struct ReaderHandle {
    LHAInputStream* stream = nullptr;
    LHAReader* reader = nullptr;
    ~ReaderHandle() {
        if (reader)
            lha_reader_free(reader);
        if (stream)
            lha_input_stream_free(stream);
    }
};

} // namespace

std::string Error::text() const {
    switch (kind) {
    case Kind::Read:
        return "could not be read as an LHA archive: " + detail;
    case Kind::Method:
        return fmt::format("is compressed with {}, which Studio's reader does not implement", detail);
    case Kind::Crc:
        return fmt::format("unpacked {} to bytes whose CRC does not match the one the archive records", detail);
    case Kind::Escape:
        return "contains a member that would write outside the destination: " + detail;
    case Kind::Write:
        return "could not be written out: " + detail;
    }
    return detail;
}

std::expected<std::vector<std::string>, Error> extract(std::string_view archive, const fs::path& destination) {
    // Declared before the handle, so it is destroyed after the reader and stream that point to it.
    Cursor cursor{archive};
    ReaderHandle h;
    h.stream = lha_input_stream_new(&cursor_type, &cursor);
    if (h.stream != nullptr)
        h.reader = lha_reader_new(h.stream);
    if (h.reader == nullptr)
        return std::unexpected(Error{Error::Kind::Read, "the reader could not be set up"});
    LHAFileHeader* header = lha_reader_next_file(h.reader);
    if (header == nullptr)
        return std::unexpected(Error{Error::Kind::Read, "no member header found"});

    std::vector<Kept> kept;
    for (; header != nullptr; header = lha_reader_next_file(h.reader)) {
        std::string tidied =
            std::string(header->path ? header->path : "") + std::string(header->filename ? header->filename : "");
        std::string stored = stored_name(*header);
        // The stored name is preferred so that safe_path judges what the archive really says; the
        // tidied one serves only when no stored name could be read.
        std::string path = core::utf8::to_lossy(stored.empty() ? tidied : stored);
        // Folders are created later from the paths of their files, so an empty folder is not
        // reproduced.
        if (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0)
            continue;
        if (lha_decoder_for_name(header->compress_method) == nullptr)
            return std::unexpected(
                Error{Error::Kind::Method, core::utf8::to_lossy(std::string(header->compress_method, 5))});
        std::string bytes;
        bytes.reserve(header->length);
        char buffer[65536];
        for (std::size_t n; (n = lha_reader_read(h.reader, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        // A read of 0 ends the loop for finished and broken data alike; only the length tells them
        // apart.
        if (bytes.size() != header->length)
            return std::unexpected(Error{Error::Kind::Read, fmt::format("{}: the data ends early", path)});
        if (crc16(bytes) != header->crc)
            return std::unexpected(Error{Error::Kind::Crc, path});
        auto safe = safe_path(path);
        if (!safe)
            return std::unexpected(Error{Error::Kind::Escape, path});
        kept.push_back({*safe, std::move(bytes)});
    }
    // The reader also returns null at a header it cannot parse. Zero bytes after the last member
    // are accepted as padding, anything else is an error.
    if (cursor.at < archive.size() && archive.substr(cursor.at).find_first_not_of('\0') != std::string_view::npos)
        return std::unexpected(Error{Error::Kind::Read, "the archive is damaged after its last readable member"});

    std::vector<std::string> written;
    for (const Kept& k : kept) {
        fs::path target = destination / k.path;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return std::unexpected(
                Error{Error::Kind::Write, fmt::format("{}: {}", target.parent_path().string(), ec.message())});
        // A link left where a member goes is replaced, never written through.
        fs::remove(target, ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(k.bytes.data(), static_cast<std::streamsize>(k.bytes.size()));
        // Flushing first brings delayed write errors into the stream state, so one check covers
        // opening, writing and flushing.
        out.flush();
        if (!out)
            return std::unexpected(
                Error{Error::Kind::Write, fmt::format("{}: {}", target.string(), std::strerror(errno))});
        written.push_back(k.path);
    }
    return written;
}

} // namespace studio::lha
