/*
 * Turns an ApolloError into the sentence a user reads. The kind decides which of the other fields
 * are used and what text stands for: a finished sentence, a host, an address, an activity or a
 * path. Whoever creates an error must therefore fill the fields its kind uses.
 */
#include "transfer/apollo/apollo.hpp"

#include <core/utf8.hpp>
#include <fmt/format.h>

namespace transfer::apollo {

namespace {

std::string delete_reason(std::uint16_t code) {
    switch (code) {
    case 1:
        return "the file is in use";
    case 2:
        return "the path was not found";
    case 3:
        return "a delete is already underway there";
    case 4:
        return "the path is not valid";
    default:
        // Codes outside 1 to 4, including 0, end up here.
        return "the server did not say why — the usual cause is that it is no longer there";
    }
}

} // namespace

std::string ApolloError::message() const {
    switch (kind) {
    case Kind::Invalid:
    case Kind::Refused:
        // These kinds arrive with the whole sentence already built, so nothing is wrapped around
        // it.
        return text;
    case Kind::Resolve:
        return fmt::format("cannot resolve {}: {}", text, error.value_or("the name has no addresses"));
    case Kind::Connect:
        return fmt::format("cannot reach {}: {} — is the machine on, and is ApolloExplorerSrv running on it?", text,
                           error.value_or(""));
    case Kind::StoppedAnswering:
        // Here text is an activity that must read on after "while", such as "listing volumes".
        return fmt::format("the Apollo stopped answering while {} — if the machine is on, check its screen: a "
                           "system requester blocks the server until it is answered",
                           text);
    case Kind::Protocol:
        return fmt::format("the server broke protocol: expected {}, got message type 0x{:02X}", text, number);
    case Kind::ShortWrite:
        return fmt::format("the Apollo confirmed only {} of {} bytes written — is the volume full?", confirmed, total);
    case Kind::NotFound:
        return fmt::format("the Apollo has no '{}'", text);
    case Kind::DeleteFailed:
        return fmt::format("the Apollo could not delete '{}': {}", text, delete_reason(delete_code));
    case Kind::Io:
        return "socket error: " + error.value_or("");
    }
    // Reached only if kind holds a value that no case names.
    return {};
}

} // namespace transfer::apollo
