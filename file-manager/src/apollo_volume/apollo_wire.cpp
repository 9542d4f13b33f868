/*
 * Carries out file operations against a remote host over connections opened on demand, and builds
 * the paths and error messages that go with them. net_wire hands callers a Wire that opens a
 * connection from the stored host for an operation, runs it and returns its result. Paths have the
 * form volume:folder/file, which leaf takes apart and join puts together. refusal turns a transfer
 * error into a ProviderError, using leaf and delete_reason to word a failed deletion.
 */
#include <file_manager/apollo_volume/apollo_volume_provider.hpp>
#include <core/try.hpp>

#include <core/debug_text.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

namespace file_manager::apollo_volume {
namespace {

namespace apollo = transfer::apollo;

// Every operation opens its own connection and closes it before returning.
class Net final : public Wire {
  public:
    explicit Net(std::string host) : host_(std::move(host)) {}

    apollo::Result<Probe> probe() override {
        auto connection = TAMLORE_TRY(open());
        // One connection serves both questions, so the version and the volumes come from the same
        // session.
        auto version = TAMLORE_TRY(connection.version());
        auto volumes = TAMLORE_TRY(connection.volumes());
        return Probe{std::move(volumes), version};
    }
    apollo::Result<std::vector<apollo::DirEntry>> list_dir(std::string_view path) override {
        return with([&](apollo::Connection& c) { return c.list_dir(path); });
    }
    apollo::Result<void> make_dir(std::string_view path) override {
        return with([&](apollo::Connection& c) { return c.make_dir(path); });
    }
    apollo::Result<void> delete_file(std::string_view path) override {
        return with([&](apollo::Connection& c) { return c.delete_file(path); });
    }
    apollo::Result<void> delete_dir(std::string_view path) override {
        return with([&](apollo::Connection& c) { return c.delete_dir(path); });
    }
    apollo::Result<std::uint64_t> get_file_to(std::string_view path, const apollo::ByteWriter& writer) override {
        return with([&](apollo::Connection& c) { return c.get_file_to(path, writer); });
    }
    apollo::Result<std::uint64_t> put_file_from(std::string_view path, std::uint64_t size,
                                                const apollo::ByteReader& reader) override {
        return with([&](apollo::Connection& c) { return c.put_file_from(path, size, reader); });
    }

  private:
    apollo::Result<apollo::Connection> open() const {
        const transfer::Limits limits{std::chrono::seconds(3), std::chrono::seconds(10), std::chrono::seconds(10)};
        return apollo::Connection::open(host_, limits);
    }
    // The return type is whatever call returns, so byte counts, listings and empty results pass
    // through unchanged. The connection is a local that ends with this function, so a result must
    // not refer to it.
    template <class Call> auto with(Call&& call) -> decltype(call(std::declval<apollo::Connection&>())) {
        auto connection = TAMLORE_TRY(open());
        return call(connection);
    }
    std::string host_;
};

// A code above 5 is printed as a number, so 9 gives "the server reported reason 9". The texts have
// no capital or full stop because refusal puts them inside a sentence.
std::string delete_reason(std::uint16_t code) {
    switch (code) {
    case 0:
        return "the server gave no reason";
    case 1:
        return "the file is in use";
    case 2:
        return "the path was not found";
    case 3:
        return "another delete is already underway";
    case 4:
        return "the path is not a valid one";
    case 5:
        return "the server did not say why; it answers this for a name it cannot find";
    default:
        return fmt::format("the server reported reason {}", code);
    }
}

} // namespace

std::shared_ptr<Wire> net_wire(std::string host) {
    return std::make_shared<Net>(std::move(host));
}

std::string leaf(std::string_view path) {
    if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos) {
        return std::string(path.substr(slash + 1));
    }
    const std::size_t colon = path.find(':');
    if (colon == std::string_view::npos) {
        return std::string(path);
    }
    if (colon + 1 == path.size()) {
        return std::string(path.substr(0, colon));
    }
    return std::string(path.substr(colon + 1));
}

// An empty place is the level above the volumes, so joining Work yields Work: with its colon. No
// slash follows that colon: Work: and docs give Work:docs, while Work:docs and a.txt give
// Work:docs/a.txt.
std::string join(std::string_view place, std::string_view name) {
    if (place.empty()) {
        return std::string(name) + ":";
    }
    if (place.back() == ':') {
        return std::string(place) + std::string(name);
    }
    return std::string(place) + "/" + std::string(name);
}

// Each code point becomes one byte, so é, two bytes in UTF-8, comes out as the single byte 0xE9.
std::string latin1_from_str(std::string_view text) {
    std::string bytes;
    for (const char32_t c : core::utf8::decode(text)) {
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

ProviderError refusal(const apollo::ApolloError& error, std::string_view host) {
    using K = apollo::ApolloError::Kind;
    switch (error.kind) {
    case K::Invalid:
        return {ProviderErrorKind::InvalidInput, error.message()};
    case K::Resolve:
    case K::Connect:
    case K::StoppedAnswering:
    case K::Io:
        return {ProviderErrorKind::Unavailable, error.message()};
    case K::Protocol:
    case K::ShortWrite:
        return {ProviderErrorKind::Other, error.message()};
    case K::Refused:
        // A refusal counts as a conflict by its wording alone. The search is case-sensitive, so a
        // changed message text would turn it into Other.
        return {error.text.find("already exists") != std::string::npos ? ProviderErrorKind::Conflict
                                                                       : ProviderErrorKind::Other,
                error.message()};
    case K::NotFound:
        return {ProviderErrorKind::NotFound, fmt::format("'{}' is not on {}.", error.text, host)};
    case K::DeleteFailed:
        return {ProviderErrorKind::Other,
                fmt::format("{} could not delete '{}': {}.", host, leaf(error.text), delete_reason(error.delete_code))};
    }
    return {ProviderErrorKind::Unavailable, error.message()};
}

} // namespace file_manager::apollo_volume
