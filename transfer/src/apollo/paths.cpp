/*
 * Checks a remote path and converts it from UTF-8 to the NUL-terminated Latin-1 bytes that are
 * sent to the server. The first check that fails returns an Invalid error quoting the path; a path
 * is not shortened or altered to fit.
 */
#include "transfer/apollo/apollo.hpp"

#include <core/debug_text.hpp>
#include <core/utf8.hpp>
#include <fmt/format.h>

namespace transfer::apollo {

namespace {

ApolloError invalid(std::string text) {
    return ApolloError{.kind = ApolloError::Kind::Invalid, .text = std::move(text)};
}

// A character as error messages quote one: in single quotes, with the escapes of a quoted text.
std::string quoted_character(char32_t c) {
    std::string body = core::debug_quoted(core::utf8::encode(std::u32string(1, c)));
    body = body.substr(1, body.size() - 2);
    // The quoted text is escaped for double quotes; inside single quotes the roles swap, so the
    // escape comes off one and goes onto the other.
    if (body == "\\\"")
        body = "\"";
    if (body == "'")
        body = "\\'";
    return "'" + body + "'";
}

} // namespace

std::optional<std::string> volume_of(std::string_view path) {
    const auto colon = path.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    return std::string(path.substr(0, colon));
}

Result<std::string> encode_remote_path(std::string_view path) {
    const auto shown = core::debug_quoted(path);
    if (!volume_of(path))
        return std::unexpected(invalid("the destination must name a volume, like Personal:Sources — got " + shown));
    std::string bytes;
    for (const char32_t c : core::utf8::decode(path)) {
        // This also refuses NUL, which would look like the end of the path.
        if (c < 32)
            return std::unexpected(invalid("the destination contains a control character: " + shown));
        if (c > 255)
            return std::unexpected(
                invalid(fmt::format("the destination contains {}, which Amiga text encoding cannot represent: {}",
                                    quoted_character(c), shown)));
        // Code points up to 255 equal their Latin-1 byte: U+00E9 becomes E9.
        bytes.push_back(static_cast<char>(c));
    }
    // Counts converted bytes before the NUL, so 200 letters of U+00E9 pass although they take 400
    // bytes in UTF-8.
    if (bytes.size() > 255)
        return std::unexpected(
            invalid(fmt::format("the destination is longer than the protocol's {} bytes: {}", 255, shown)));
    bytes.push_back('\0');
    return bytes;
}

} // namespace transfer::apollo
