/*
 * Decides whether a downloaded or cached manifest may be used. accept verifies the signature over
 * the raw bytes first, and only then parses the JSON through the Schema records and checks the
 * entries, so text that fails verification doesn't reach the parser. The first problem ends the
 * work with a Failure that tells a missing key, a bad signature and bad content apart. read_cache
 * sends the saved pair through the same accept, so a copy changed on disk is dropped.
 */
#include <studio/manifest/hosted.hpp>

#include <core/json.hpp>
#include <core/read_file.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>
#include <sodium.h>

#include <mutex>

namespace core::json {

// from_text picks these specialisations by type, so they have to be declared before
// from_text<Manifest> is used below. Each record is a function-local static, built on first use
// and then shared by reference.
template <> struct Schema<studio::update::Release> {
    static const Record<studio::update::Release>& record() {
        using R = studio::update::Release;
        static const Record<R> r{"Release",
                                 {required("version", &R::version), required("url", &R::url),
                                  required("sha256", &R::sha256), required("notes", &R::notes)}};
        return r;
    }
};

template <> struct Schema<studio::update::Releases> {
    static const Record<studio::update::Releases>& record() {
        using R = studio::update::Releases;
        static const Record<R> r{"Releases", {optional("stable", &R::stable), optional("beta", &R::beta)}};
        return r;
    }
};

template <> struct Schema<studio::manifest::hosted::Entry> {
    static const Record<studio::manifest::hosted::Entry>& record() {
        using E = studio::manifest::hosted::Entry;
        // member, archive and os may be left out; entry_problem reads a missing os as "macos".
        static const Record<E> r{"Entry",
                                 {required("adapter_id", &E::adapter_id), required("field_key", &E::field_key),
                                  required("version", &E::version), required("url", &E::url),
                                  required("sha256", &E::sha256), required("bytes", &E::bytes),
                                  optional("member", &E::member), optional("archive", &E::archive),
                                  optional("os", &E::os)}};
        return r;
    }
};

template <> struct Schema<studio::manifest::hosted::Manifest> {
    static const Record<studio::manifest::hosted::Manifest>& record() {
        using M = studio::manifest::hosted::Manifest;
        static const Record<M> r{"Manifest",
                                 {required("schema", &M::schema), required("published", &M::published),
                                  optional("studio", &M::studio), required("sequence", &M::sequence),
                                  required("pins", &M::pins)}};
        return r;
    }
};

} // namespace core::json

namespace studio::manifest::hosted {
namespace {

Failure bad_signature(std::string reason) {
    return Failure{failure::BadSignature{std::move(reason)}};
}
Failure malformed(std::string reason) {
    return Failure{failure::Malformed{std::move(reason)}};
}

bool sodium_ready() {
    // sodium_init returns 0 the first time and 1 when already done, so only a negative result is a
    // failure. The static runs it once, even when several threads arrive together.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Accepts "1.2.0-rc+1" and refuses "1/2" and "..", so a version can't carry a path separator or be
// a hidden name. An empty version passes here; entry_problem rules it out beforehand.
bool plain_version_name(std::string_view version) {
    if (version.starts_with('.'))
        return false;
    for (char c : version) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
                  c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// A member stays inside the install folder: relative, no ".." and no hidden parts.
bool member_inside(std::string_view member) {
    if (member.empty() || member.starts_with('/'))
        return false;
    std::size_t start = 0;
    bool first = true;
    // "a//b" and "a/./b" pass, since an empty part or a later "." doesn't change the path, while
    // "./a", "a/../b" and "a/.x" are refused. The bound is <= because after a trailing slash, as
    // in "a/", start equals the size and one empty part is left.
    while (start <= member.size()) {
        auto slash = member.find('/', start);
        std::string_view part = member.substr(start, slash == std::string_view::npos ? member.npos : slash - start);
        if (first && part == ".")
            return false;
        if (!(part.empty() || (!first && part == "."))) {
            if (part == ".." || part.starts_with('.'))
                return false;
        }
        first = false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// Returns the first problem found, or nullopt for a good entry. earlier holds the entries before
// this one, so of two duplicates the second is reported.
std::optional<std::string> entry_problem(const Entry& e, const std::vector<Entry>& earlier) {
    if (core::utf8::trim(e.version).empty())
        return "no version";
    if (!plain_version_name(e.version))
        return "the version must be one plain name";
    if (!update::is_http_url(e.url))
        return "the url is not http(s)";
    if (!update::is_lower_hex_digest(e.sha256))
        return "sha256 is not 64 lowercase hex digits";
    if (e.bytes == 0)
        return "no size";
    if (e.member && !member_inside(*e.member))
        return "member must be a relative path inside the install";
    if (e.os && *e.os != "macos" && *e.os != "windows" && *e.os != "linux")
        return "os must be \"macos\", \"windows\" or \"linux\"";
    // The default applies to both sides: an entry without os and one with "macos" are duplicates
    // when adapter_id and field_key agree, while a "windows" entry with the same ids is not.
    const std::string os = e.os.value_or("macos");
    for (const Entry& before : earlier)
        if (before.adapter_id == e.adapter_id && before.field_key == e.field_key && before.os.value_or("macos") == os)
            return "listed twice";
    return std::nullopt;
}

} // namespace

std::expected<Manifest, Failure> accept(std::string_view manifest_bytes, std::string_view signature_bytes,
                                        const std::optional<PublicKey>& key) {
    if (!key)
        return std::unexpected(Failure{failure::NoKey{}});
    // sodium_ready is tested first because libsodium has to be initialised before its other
    // functions are used.
    if (!sodium_ready() || crypto_core_ed25519_is_valid_point(key->data()) != 1)
        return std::unexpected(bad_signature("this Studio's key is not an ed25519 key"));
    if (signature_bytes.size() != crypto_sign_BYTES)
        return std::unexpected(bad_signature(fmt::format("the signature is {} bytes, not 64", signature_bytes.size())));
    // libsodium's check is the strict one: canonical S, no small-order R or key.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature_bytes.data()),
                                    reinterpret_cast<const unsigned char*>(manifest_bytes.data()),
                                    manifest_bytes.size(), key->data()) != 0)
        return std::unexpected(bad_signature("it does not verify against this Studio's key"));

    // The bytes are known to be signed from here on, so problems are reported as malformed, not as
    // a bad signature.
    auto read = core::json::from_text<Manifest>(manifest_bytes);
    if (!read)
        return std::unexpected(malformed(read.error().text()));
    Manifest m = std::move(*read);
    if (m.schema != 1)
        return std::unexpected(malformed(fmt::format("schema {}, this Studio reads {}", m.schema, 1)));
    if (core::utf8::trim(m.published).empty())
        return std::unexpected(malformed("no publication date"));
    if (m.studio)
        if (auto problem = m.studio->check())
            return std::unexpected(malformed("studio " + *problem));
    std::vector<Entry> earlier;
    for (std::size_t i = 0; i < m.pins.size(); ++i) {
        const Entry& e = m.pins[i];
        if (auto problem = entry_problem(e, earlier))
            return std::unexpected(
                malformed(fmt::format("entry {} ({}.{}): {}", i, e.adapter_id, e.field_key, *problem)));
        earlier.push_back(e);
    }
    return m;
}

// A missing, unreadable or refused pair gives nullopt, so to the caller it is the same as having
// no cache. The limit of 1 << 20 is 1048576 bytes for each file, the size cap fetch also gives
// curl.
std::optional<Manifest> read_cache(const std::filesystem::path& folder, const std::optional<PublicKey>& key) {
    constexpr std::size_t limit = 1 << 20;
    auto json = core::read_regular_file(folder / manifest_file, limit);
    auto sig = core::read_regular_file(folder / signature_file, limit);
    if (!json || !sig)
        return std::nullopt;
    auto accepted = accept(*json, *sig, key);
    if (!accepted)
        return std::nullopt;
    return std::move(*accepted);
}

} // namespace studio::manifest::hosted
