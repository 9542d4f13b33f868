/*
 * Talks to the device's HTTP interface and turns replies into values or DeviceErrors. Requests
 * pass through send, which adds the password and wraps transport failures, and then check, which
 * judges the status. Calls that make the device act also run no_errors, because a successful
 * status can still come with a list of errors. A Device is not changed by its methods:
 * with_password, with_limits and pinned return altered copies.
 */
#include "transfer/ultimate/device.hpp"
#include <core/try.hpp>
#include "transfer/ultimate/json.hpp"

#include <charconv>
#include <core/utf8.hpp>
#include <fmt/format.h>

namespace transfer::ultimate {

namespace {

DeviceError unexpected_answer(std::string reason) {
    return DeviceError{.kind = DeviceError::Kind::Unexpected, .reason = std::move(reason)};
}

DeviceError bad_prg(std::string reason) {
    return DeviceError{.kind = DeviceError::Kind::BadPrg, .reason = std::move(reason)};
}

std::string lossy_text(std::string_view bytes) {
    return core::utf8::to_lossy(bytes);
}

// Accepts surrounding blanks and one leading plus, but the rest must be digits only and fit 32
// bits.
std::optional<std::uint32_t> version_number(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

const char* kind_query(DiskKind kind) {
    switch (kind) {
    case DiskKind::D64:
        return "d64";
    case DiskKind::D71:
        return "d71";
    case DiskKind::D81:
        return "d81";
    }
    // Reached only for a value outside the enum.
    return "d64";
}

} // namespace

Result<http::Response> check(http::Response response) {
    if (response.status >= 200 && response.status <= 299)
        return response;
    // Read before the status is judged, because the presence of the list tells a 404 from the API
    // itself from one sent by some other web server.
    const auto errors = json::string_array(lossy_text(response.body), "errors");
    // A 403 means a rejected password whatever the body says.
    if (response.status == 403)
        return std::unexpected(DeviceError{.kind = DeviceError::Kind::PasswordRejected});
    if (response.status == 404 && !errors)
        return std::unexpected(DeviceError{.kind = DeviceError::Kind::NotTheApi, .status = response.status});
    // A missing list becomes an empty one, leaving the status to explain the refusal.
    return std::unexpected(DeviceError{.kind = DeviceError::Kind::Refused,
                                       .status = response.status,
                                       .errors = errors.value_or(std::vector<std::string>{})});
}

// The errors field has to be present even when nothing went wrong. A reply without it is
// Unexpected rather than a success.
Result<void> no_errors(std::string_view body) {
    auto errors = json::string_array(lossy_text(body), "errors");
    if (!errors)
        return std::unexpected(unexpected_answer("no errors field in the reply"));
    if (!errors->empty())
        return std::unexpected(
            DeviceError{.kind = DeviceError::Kind::Refused, .status = 200, .errors = std::move(*errors)});
    return {};
}

Device Device::with_password(std::string password) const {
    Device copy = *this;
    // An empty password means none, so send leaves the header out instead of sending it blank.
    if (password.empty())
        copy.password_.reset();
    else
        copy.password_ = std::move(password);
    return copy;
}

Device Device::with_limits(Limits limits) const {
    Device copy = *this;
    copy.limits_ = limits;
    return copy;
}

// Takes the headers by value so that the password can be added without touching the caller's list.
// The status is not looked at here; that is left to check.
Result<http::Response> Device::send(std::string_view method, const std::string& path, http::Headers headers,
                                    std::string_view body) const {
    if (password_)
        headers.emplace_back("X-Password", *password_);
    auto response = http::request(host_, method, path, headers, body, limits_);
    if (!response)
        return std::unexpected(DeviceError{.kind = DeviceError::Kind::Http, .http = std::move(response.error())});
    return std::move(*response);
}

Result<http::Response> Device::send_and_check(std::string_view method, const std::string& path, http::Headers headers,
                                              std::string_view body) const {
    auto response = TAMLORE_TRY(send(method, path, std::move(headers), body));
    return check(std::move(response));
}

// Invalid UTF-8 is replaced before the text reaches the JSON lookups. An errors list in the body
// is not examined on this path.
Result<std::string> Device::get_json(const std::string& path) const {
    auto checked = TAMLORE_TRY(send_and_check("GET", path, {}, {}));
    return lossy_text(checked.body);
}

// Used by the calls that upload data; it succeeds only if both the status and the errors list are
// good.
Result<void> Device::post_bytes(const std::string& path, std::string_view bytes) const {
    auto checked = TAMLORE_TRY(send_and_check("POST", path, {{"Content-Type", "application/octet-stream"}}, bytes));
    return no_errors(checked.body);
}

Result<DeviceInfo> Device::info() const {
    auto body = TAMLORE_TRY(get_json("/v1/info"));
    auto product = json::string_field(body, "product");
    // Only product is required. Missing versions and hostname become empty strings, while
    // core_version and unique_id stay without a value, so callers can tell that they were absent.
    if (!product)
        return std::unexpected(unexpected_answer("no product field"));
    return DeviceInfo{
        .product = std::move(*product),
        .firmware_version = json::string_field(body, "firmware_version").value_or(""),
        .fpga_version = json::string_field(body, "fpga_version").value_or(""),
        .core_version = json::string_field(body, "core_version"),
        .hostname = json::string_field(body, "hostname").value_or(""),
        .unique_id = json::string_field(body, "unique_id"),
    };
}

Result<ApiVersion> Device::version() const {
    auto body = TAMLORE_TRY(get_json("/v1/version"));
    const auto field = json::string_field(body, "version");
    // One error serves both a missing field and one that cannot be read.
    const auto missing = unexpected_answer("no version field");
    if (!field)
        return std::unexpected(missing);
    const std::string_view text(*field);
    const auto dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::unexpected(missing);
    const auto major = version_number(text.substr(0, dot));
    // Everything after the first dot must be one number: "0.1" gives 0 and 1, but "1.2.3" fails
    // because "2.3" is left over.
    const auto minor = version_number(text.substr(dot + 1));
    if (!major || !minor)
        return std::unexpected(missing);
    return ApiVersion{*major, *minor};
}

Result<void> Device::machine(std::string_view action) const {
    auto checked = TAMLORE_TRY(send_and_check("PUT", fmt::format("/v1/machine:{}", action), {}, {}));
    return no_errors(checked.body);
}

Result<void> Device::mount_disk(std::string_view image, DiskKind kind) const {
    return post_bytes(fmt::format("/v1/drives/a:mount?type={}", kind_query(kind)), image);
}

Result<void> Device::run_prg(std::string_view program) const {
    // Must come first, since the two header bytes are read below.
    if (program.size() < 3)
        return std::unexpected(bad_prg("a PRG is a two-byte load address followed by at least one byte"));
    // The load address is stored low byte first: 0x01 0x08 gives 0x0801, or 2049. Going through
    // unsigned char keeps bytes from 0x80 up from turning negative.
    const std::size_t load = static_cast<unsigned char>(program[0]) | static_cast<unsigned char>(program[1]) << 8;
    // The two address bytes are not loaded, so they do not count. From 0xFFFF one byte still fits,
    // 65535 + 1 = 65536, but two do not.
    if (load + (program.size() - 2) > 65536)
        return std::unexpected(bad_prg("the program does not fit in the C64's address space from its load address"));
    return post_bytes("/v1/runners:run_prg", program);
}

// The cartridge is not inspected here; the device's reply decides whether it is accepted.
Result<void> Device::run_crt(std::string_view cartridge) const {
    return post_bytes("/v1/runners:run_crt", cartridge);
}

Result<void> Device::play_sid(std::string_view tune) const {
    return post_bytes("/v1/runners:sidplay", tune);
}

// The reply is raw memory rather than JSON, so no_errors cannot be used, and the exact length is
// the check that the body is what was asked for.
Result<std::string> Device::read_mem(std::uint16_t address, std::uint16_t length) const {
    if (length == 0)
        return std::unexpected(unexpected_answer("asked for zero bytes"));
    // The address is written as four hex digits, the length in decimal: 1024 and 16 become
    // address=0400 and length=16.
    auto checked = TAMLORE_TRY(
        send_and_check("GET", fmt::format("/v1/machine:readmem?address={:04X}&length={}", address, length), {}, {}));
    if (checked.body.size() != length)
        return std::unexpected(unexpected_answer("the device returned a different number of bytes than asked for"));
    return std::move(checked.body);
}

Result<void> Device::write_mem(std::uint16_t address, std::string_view bytes) const {
    // The sum is computed in size_t and cannot wrap at 16 bits: from 0xFFF0, 16 bytes end exactly
    // at 65536 and pass, 17 are refused.
    if (bytes.empty() || address + bytes.size() > 65536)
        return std::unexpected(unexpected_answer("a write must be at least one byte and end inside the address space"));
    return post_bytes(fmt::format("/v1/machine:writemem?address={:04X}", address), bytes);
}

// Returns a copy whose host is the address that answering_address found, so later requests use it
// in place of the original host. Password and limits carry over. A failure comes back as a plain
// HttpError, not wrapped in a DeviceError as send does.
std::expected<Device, http::HttpError> Device::pinned() const {
    auto address = TAMLORE_TRY(http::answering_address(host_, limits_.connect));
    Device copy = *this;
    copy.host_ = std::move(address);
    return copy;
}

} // namespace transfer::ultimate
