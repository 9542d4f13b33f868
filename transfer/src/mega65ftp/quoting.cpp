/*
 * Builds the command text handed to mega65_ftp, refusing with CannotSend whatever the tool could
 * not take as one literal argument. card_name and local_path check and quote a single word, enter
 * turns a directory into a cd command through card_name, and command joins ready words and checks
 * the total length. Card names are converted to one byte per character, while local paths keep
 * their bytes as they are.
 */
#include "transfer/mega65ftp/card.hpp"
#include <core/try.hpp>

#include <core/debug_text.hpp>
#include <core/utf8.hpp>

namespace transfer::mega65ftp {

namespace {

FtpError cannot_send(std::string shown, std::string reason) {
    return FtpError{.kind = FtpError::Kind::CannotSend, .name = std::move(shown), .reason = std::move(reason)};
}

// Special characters written as escapes, without the surrounding quotes.
std::string escaped(std::string_view text) {
    // debug_quoted returns the text between two quote marks, and the substr takes off one at each
    // end.
    const auto quoted = core::debug_quoted(text);
    return quoted.substr(1, quoted.size() - 2);
}

constexpr std::string_view control_reason = "a control character cannot survive the command line";

} // namespace

Result<std::string> card_name(std::string_view name) {
    if (name.empty())
        return std::unexpected(cannot_send("", "an empty name is not a name"));
    if (name.find('"') != std::string_view::npos)
        return std::unexpected(cannot_send(std::string(name), "mega65_ftp cannot carry a double quote in a name"));
    if (name.find('*') != std::string_view::npos)
        return std::unexpected(
            cannot_send(std::string(name), "mega65_ftp reads * as a wildcard and would act on more than this entry"));
    const auto characters = core::utf8::decode(name);
    // Control characters are looked for before the conversion, and the message shows them escaped
    // so that they do not reach the user's terminal raw.
    for (const char32_t c : characters)
        if (c < 32)
            return std::unexpected(cannot_send(escaped(name), std::string(control_reason)));
    std::string bytes = "\"";
    for (const char32_t c : characters) {
        // Codes up to 255 become one byte: é (U+00E9) goes out as 0xE9 rather than its two UTF-8
        // bytes, while € (U+20AC) is refused.
        if (c > 255 || (c == 0xFFFD && !core::utf8::is_valid(name)))
            return std::unexpected(cannot_send(std::string(name),
                                               "the MEGA65 tool stores one byte per character, so this name cannot "
                                               "be written to the card as typed"));
        bytes.push_back(static_cast<char>(c));
    }
    // Each character became one byte, so this count is the name's length on the card without the
    // quotes: 255 passes, 256 does not.
    if (characters.size() > 255)
        return std::unexpected(cannot_send(core::utf8::encode(std::u32string_view(characters).substr(0, 40)),
                                           "mega65_ftp refuses names over 255 bytes"));
    return bytes + "\"";
}

Result<std::string> local_path(std::string_view path) {
    // The lossy form is only for messages; the path itself is passed on byte for byte.
    const auto shown = core::utf8::to_lossy(path);
    if (!path.starts_with('/'))
        return std::unexpected(
            cannot_send(shown, "a local path must be absolute — mega65_ftp resolves it against its own cwd"));
    if (path.find('"') != std::string_view::npos)
        return std::unexpected(cannot_send(shown, "mega65_ftp cannot carry a double quote in a path"));
    if (path.find('*') != std::string_view::npos)
        return std::unexpected(
            cannot_send(shown, "mega65_ftp reads * as a wildcard and would act on more than this file"));
    // A line break would end the tool's command early and start another one.
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 32)
            return std::unexpected(cannot_send(escaped(shown), std::string(control_reason)));
    return "\"" + std::string(path) + "\"";
}

Result<std::string> enter(std::string_view directory) {
    if (!directory.starts_with('/'))
        return std::unexpected(cannot_send(std::string(directory), "a card directory must be an absolute path"));
    std::size_t at = 0;
    // Segments are compared whole, so "..a" passes. "/games/.." gives "", "games" and "..", and
    // the last is refused. A final segment ends at size(), which puts at one past the end and
    // stops the loop.
    while (at <= directory.size()) {
        const auto end = std::min(directory.find('/', at), directory.size());
        const auto segment = directory.substr(at, end - at);
        if (segment == "." || segment == "..")
            return std::unexpected(
                cannot_send(std::string(directory), "a card directory must already be resolved — no . or .. segments"));
        at = end + 1;
    }
    auto quoted = TAMLORE_TRY(card_name(directory));
    return "cd " + quoted;
}

// Words are joined as given, so names and paths must already have been quoted by card_name or
// local_path.
Result<std::string> command(const std::vector<std::string_view>& words) {
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            joined.push_back(' ');
        joined.append(words[i]);
    }
    // The cap covers quotes and joining spaces too. The 60-byte excerpt may cut a character in
    // half or hold single-byte card names, hence the lossy conversion.
    if (joined.size() > 1000)
        return std::unexpected(cannot_send(core::utf8::to_lossy(std::string_view(joined).substr(0, 60)),
                                           "the path pushes the command over mega65_ftp's 1000-character cap"));
    return joined;
}

} // namespace transfer::mega65ftp
