/*
 * Fetches an archive with curl, checks its SHA-256 and words the refusal when a step fails.
 * download streams curl's output into a temporary file and renames it into place once curl and the
 * writes have succeeded; verify_archive hashes the finished file through digest, so it has to run
 * after download. Separately, available_mirror works out another URL for a digest from an
 * inventory text. Failures travel as Refusal values, which Refusal::sentence turns into text with
 * details of the pin.
 */
#include <studio/manifest/install.hpp>

#include <core/atomic_file.hpp>
#include <core/process.hpp>
#include <core/process_drain.hpp>
#include <core/temp_name.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>
#include <nettle/sha2.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace studio::manifest {
namespace fs = std::filesystem;
namespace {

std::string errno_text(int code) {
    return std::strerror(code);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after the percent sign: in "a%2", i is 1 and i + 2 equals
        // the size 3, so the text is rejected. The bounds test comes first to keep the lookups
        // after it in range.
        if (i + 2 >= text.size() || hex_value(text[i + 1]) < 0 || hex_value(text[i + 2]) < 0)
            return std::nullopt;
        // "%2B" gives 2 * 16 + 11 = 43, a plus sign. Skipping 2 more leaves the loop's own ++i to
        // step past the last digit.
        out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
        i += 2;
    }
    return core::utf8::to_lossy(out);
}

} // namespace

// The maker's mirror is not reachable from this build: its server is unknown, so nothing is offered.
Mirror standard_mirror() {
    return Mirror{"", ""};
}

// Inventory lines are read as digest, space, file name, and the first line whose digest matches
// wins. That comparison is exact, so digest must be in the inventory's letter case; lowercasing
// happens only for the returned URL. A URL comes back only if the name taken from url also agrees
// with the listed one.
std::optional<std::string> available_mirror(const Mirror& mirror, std::string_view url, std::string_view digest,
                                            bool mirrored) {
    if (!mirrored || mirror.server.empty())
        return std::nullopt;
    std::optional<std::string> listed;
    std::string_view rest = mirror.inventory;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        auto space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        if (line.substr(0, space) == digest) {
            listed = std::string(line.substr(space + 1));
            break;
        }
    }
    if (!listed)
        return std::nullopt;
    // For "/tool%2B1.zip?dl=1" the query is cut first, so a slash inside a query can't pass for
    // the last path separator. raw is then "tool%2B1.zip" and name "tool+1.zip"; a name with a
    // broken escape is used undecoded.
    std::string_view cut = url.substr(0, url.find_first_of("?#"));
    auto slash = cut.rfind('/');
    std::string_view raw = slash == std::string_view::npos ? cut : cut.substr(slash + 1);
    std::string name = percent_decoded(raw).value_or(std::string(raw));
    std::string lower(digest);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string mirror_url = fmt::format("{}/downloads/mirror/{}/{}", mirror.server, lower, name);
    if (mirror_url.substr(mirror_url.rfind('/') + 1) != *listed)
        return std::nullopt;
    return mirror_url;
}

namespace {

Installed<> download_refusal(std::string text) {
    return std::unexpected(Refusal{refusal::Download{std::move(text)}});
}

// Every attempt writes into a temporary file of its own, created afresh beside the destination and renamed
// onto it only once curl succeeded. Whatever stood at the destination before (an earlier attempt's file, a
// link) is removed first, never followed or reused; a failed attempt removes its temporary, so no
// half-written download is ever checked or unpacked.
std::expected<core::TemporaryFile, refusal::Download> fresh_file(const fs::path& destination) {
    if (::unlink(destination.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(
            refusal::Download{fmt::format("cannot remove {}: {}", destination.string(), errno_text(errno))});
    auto file = core::TemporaryFile::create(
        destination.parent_path(),
        core::temp::sibling_namer(destination.filename().string(), {.lead = ".", .tag = ".part-"}));
    if (!file)
        return std::unexpected(refusal::Download{
            fmt::format("cannot create a file in {}: {}", destination.parent_path().string(), file.error().message)});
    return std::move(*file);
}

} // namespace

// base is added to each progress report, so with base 1000 a first chunk of 500 bytes reports
// 1500. A max_bytes of 0 passes no size limit to curl.
Installed<> download(std::string_view url, const fs::path& destination, std::uint64_t base, std::uint64_t max_bytes,
                     const ProgressFn& progress) {
    auto file = fresh_file(destination);
    if (!file)
        return std::unexpected(Refusal{std::move(file.error())});
    // curl writes the body to its standard output; the bytes land only in the file made above.
    core::process::Command curl{.program = "curl",
                                .args = {"-sSL", "--fail", "--connect-timeout", "20", "--max-time", "900"}};
    if (max_bytes > 0) {
        curl.args.push_back("--max-filesize");
        curl.args.push_back(std::to_string(max_bytes));
    }
    // The "--" ends curl's options, so a url starting with a dash is still read as a url.
    curl.args.insert(curl.args.end(), {"-o", "-", "--", std::string(url)});
    auto child = core::process::Child::start(
        curl, {.in = core::process::Stdio::Null, .out = core::process::Stdio::Pipe, .err = core::process::Stdio::Pipe});
    if (!child)
        return download_refusal("cannot run curl: " + errno_text(child.error().code));
    progress({base, Phase::Downloading});
    std::uint64_t received = 0;
    std::string err;
    std::optional<std::string> write_failed;
    core::process::Drain how;
    // A failed write is remembered but doesn't stop the reading, so curl can't block on a full
    // pipe and still ends with an exit status. The first write error is the one kept, and no later
    // chunk is written after it.
    how.out = [&](std::string_view chunk) {
        if (!write_failed)
            if (auto written = file->write(chunk); !written)
                write_failed = written.error().message;
        received += chunk.size();
        progress({base + received, Phase::Downloading});
        return true;
    };
    how.err = [&](std::string_view chunk) {
        // The cap is tested before appending, so err can exceed 64 KiB by part of one chunk; later
        // text is dropped while the pipe is still read.
        if (err.size() < 64 * 1024)
            err.append(chunk);
        return true;
    };
    // curl bounds the transfer itself (--max-time); the pipes are read until it closes them.
    (void)core::process::drain(*child, how);
    auto status = child->wait();
    // A curl failure is reported ahead of a write error, and both checks come before publish, so
    // neither case puts a file at the destination.
    if (!status.success())
        return download_refusal(std::string(core::utf8::trim(core::utf8::to_lossy(err))));
    if (write_failed)
        return download_refusal(fmt::format("cannot write {}: {}", file->path().string(), *write_failed));
    if (auto published = file->publish(destination, 0600, core::Replace::Yes); !published)
        return download_refusal(fmt::format("cannot write {}: {}", destination.string(), published.error().message));
    return {};
}

// Nettle's SHA-256 uses the processor's SHA instructions where it has them; libsodium's portable code is several
// times slower on a large download.
std::expected<std::string, ReadError> digest(const fs::path& file) {
    // The file is hashed in 256 KiB blocks, so memory use doesn't grow with the archive. The
    // result is 64 lowercase hex digits, two for each of the 32 digest bytes.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(
            ReadError{ReadFault::Unreadable, fmt::format("cannot read {}: {}", file.string(), errno_text(errno))});
    core::UniqueFd owned(fd);
    sha256_ctx context;
    sha256_init(&context);
    std::vector<unsigned char> block(256 * 1024);
    while (true) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(
                ReadError{ReadFault::Unreadable, fmt::format("cannot read {}: {}", file.string(), errno_text(errno))});
        if (n == 0)
            break;
        sha256_update(&context, static_cast<std::size_t>(n), block.data());
    }
    unsigned char out[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof out, out);
    std::string hex;
    for (unsigned char byte : out)
        hex += fmt::format("{:02x}", byte);
    return hex;
}

// Strings are compared, so expected must be lowercase hex; the same digest in uppercase would give
// a Mismatch. versioned_url plays no part in the check and only picks the wording in
// Refusal::sentence.
Installed<> verify_archive(const fs::path& file, std::string_view expected, bool versioned_url) {
    auto actual = digest(file);
    if (!actual)
        return std::unexpected(Refusal{refusal::Verify{std::move(actual.error().sentence)}});
    if (*actual != expected)
        return std::unexpected(Refusal{refusal::Mismatch{std::string(expected), *actual, versioned_url}});
    return {};
}

// std::visit needs an overload for each alternative of kind, so a new refusal type without a case
// here fails to compile.
std::string Refusal::sentence(const Pin& pin) const {
    struct Visit {
        const Pin& pin;
        std::string operator()(const refusal::Mismatch& m) const {
            // A versioned url is expected to keep serving the same bytes. Without a version in it,
            // the vendor may have moved on to a newer release, so the other text suggests that.
            if (m.versioned_url)
                return fmt::format(
                    "{} {} did not match the bytes we pinned ({} instead of {}), so nothing was installed.", pin.label,
                    pin.version, short_digest(m.actual), short_digest(m.expected));
            return fmt::format("{} now serves something other than the {} we tested — its bytes hash to {}, not {}. "
                               "Nothing was installed; download it yourself if you want the newer one.",
                               vendor_host(pin.url), pin.version, short_digest(m.actual), short_digest(m.expected));
        }
        std::string operator()(const refusal::Download& r) const {
            return fmt::format("could not download {} {}: {}", pin.label, pin.version, r.text);
        }
        std::string operator()(const refusal::Install& r) const {
            return fmt::format("{} {} downloaded and verified, but {}", pin.label, pin.version, r.text);
        }
        std::string operator()(const refusal::Verify& r) const {
            return fmt::format("could not verify {} {}, so it was not installed: {}", pin.label, pin.version, r.text);
        }
        std::string operator()(const refusal::Build& r) const {
            return fmt::format("could not build {} {} from source: {}", pin.label, pin.version, r.text);
        }
    };
    return std::visit(Visit{pin}, kind);
}

} // namespace studio::manifest
