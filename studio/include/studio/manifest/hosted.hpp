#pragma once

// The hosted toolchain manifest: a signed list of pins that may replace the built-in ones, fetched once
// per run, cached when verified, and in force from start-up when a verified copy is cached.

#include <studio/manifest/pin.hpp>
#include <studio/releases/version.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace studio::manifest::hosted {

inline constexpr std::string_view manifest_file = "manifest-v1.json";
inline constexpr std::string_view signature_file = "manifest-v1.json.sig";

struct Entry {
    std::string adapter_id;
    std::string field_key;
    std::string version;
    std::string url;
    std::string sha256;
    std::uint64_t bytes = 0;
    std::optional<std::string> member;
    std::optional<std::string> archive;
    std::optional<std::string> os;
};

struct Manifest {
    std::uint64_t schema = 0;
    std::string published;
    std::optional<update::Releases> studio;
    std::uint64_t sequence = 0;
    std::vector<Entry> pins;
};

namespace failure {
struct NoKey {};
struct Unreachable {
    std::string reason;
};
struct BadSignature {
    std::string reason;
};
struct Malformed {
    std::string reason;
};
struct Older {
    std::uint64_t offered = 0;
    std::uint64_t verified = 0;
};
} // namespace failure

struct Failure {
    std::variant<failure::NoKey, failure::Unreachable, failure::BadSignature, failure::Malformed, failure::Older> kind;
    std::string sentence() const;
    bool is_no_key() const { return std::holds_alternative<failure::NoKey>(kind); }
};

struct Note {
    enum class Kind { HostedPin, Refused, BuiltFromSource, NoSuchTool, CannotUnpack };
    Kind kind = Kind::HostedPin;
    // HostedPin/Refused: label, built-in version, hosted version. BuiltFromSource: label.
    // NoSuchTool: adapter_id, field_key. CannotUnpack: label, archive text.
    std::string a, b, c;
    std::string line() const; // with its two leading spaces, without the line feed
};

struct SourceInfo {
    std::string published;
    std::uint64_t sequence = 0;
    bool cached = false;
};

struct Status {
    std::optional<std::uint64_t> newer_saved;
    std::optional<Failure> failure;
    std::vector<Note> notes;
    std::optional<SourceInfo> source;
    std::optional<update::Releases> releases;

    std::string text() const;
    std::optional<std::string> headline() const;
};

using PublicKey = std::array<unsigned char, 32>;

// Where a refresh looks: the trusted key (none in a build that carries no key), the manifest's address
// (its signature is at the same address with ".sig" after it) and the cache folder.
struct Source {
    std::optional<PublicKey> key;
    std::string manifest_url;
    std::filesystem::path folder;
};

// This build's source: the built-in key and server, the data folder.
Source standard_source();

std::expected<Manifest, Failure> accept(std::string_view manifest_bytes, std::string_view signature_bytes,
                                        const std::optional<PublicKey>& key);
std::optional<Manifest> read_cache(const std::filesystem::path& folder, const std::optional<PublicKey>& key);

struct Merged {
    std::vector<Pin> pins;
    std::vector<Note> notes;
};
Merged merge(const std::vector<Pin>& builtin, const Manifest& manifest);
// True when `offered` is older than `pinned` in the pin version order.
bool version_older(std::string_view offered, std::string_view pinned);

struct Active {
    Manifest manifest;
    Status status;
};
Active answer(const Manifest& manifest, bool cached, std::optional<Failure> failure);

// The bytes of the manifest and of its signature, as one run of curl fetched them.
struct Fetched {
    std::string manifest;
    std::string signature;
};
std::expected<Fetched, failure::Unreachable> fetch(const Source& source);

// The run's manifest state: what is in force and the one network refresh. The program has one (below);
// tests make their own.
class Hosted {
  public:
    explicit Hosted(Source source);
    ~Hosted();

    void activate_cached();
    std::vector<Pin> active_pins() const;
    Status refresh();
    const Source& source() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The process's manifest state over `standard_source`.
Hosted& process();
void activate_cached();
std::vector<Pin> active_pins();
Status refresh();

// The text `--embedded-manifest` prints.
std::string embedded_json();

} // namespace studio::manifest::hosted
