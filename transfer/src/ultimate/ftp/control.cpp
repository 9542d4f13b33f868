/*
 * Speaks the control side of an FTP session: connects and logs in, sends commands, reads replies,
 * and opens and drains passive data connections. Received bytes collect in one buffer that is cut
 * into lines, and lines are gathered into replies. Replies carry nothing that ties them to a
 * command, so each one due must be read in order before the next command's answer can be trusted.
 * When that order or the connection breaks, a lost flag is set, and from then on commands and
 * reads fail at once instead of touching the socket.
 */
#include <transfer/ultimate/ftp.hpp>

#include "net/socket.hpp"

#include <core/try.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace transfer::ultimate::ftp {
namespace {

using Clock = std::chrono::steady_clock;
namespace net = transfer::net;

// Turns an errno value into readable text; the net calls in this code hand back their failures as
// such numbers.
std::string os_text(int code) {
    return std::generic_category().message(code);
}

std::unexpected<FtpError> unavailable(std::string message) {
    return std::unexpected(FtpError{FtpError::Kind::Unavailable, std::move(message)});
}

// Servers dress their greeting up: lines of dashes, the code repeated on every line, the text in
// parentheses, "ready." at the end. What names the server is what is left of the first line with any text.
std::string_view undecorated(std::string_view line) {
    // Reply parsing has already cut the code from the first and last lines, so this catches the
    // middle lines that repeat it. "220-== Foo ==" loses "220-", then the decoration at both ends,
    // and leaves "Foo". A line of dashes alone gives an empty view, which tells the caller to try
    // the next line.
    line = core::utf8::trim(line);
    if (line.size() >= 4 && line.starts_with("220") && (line[3] == '-' || line[3] == ' ')) {
        line.remove_prefix(4);
    }
    constexpr std::string_view decoration = "-=*#~_ \t";
    const auto first = line.find_first_not_of(decoration);
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(decoration) - first + 1);
}

// The text without a last word "ready" (any case), the whole text when that is all there is.
std::string_view without_ready(std::string_view text) {
    constexpr std::string_view word = "ready";
    if (text.size() < word.size()) {
        return text;
    }
    const auto tail = text.substr(text.size() - word.size());
    const bool is_ready =
        std::ranges::equal(tail, word, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    const std::size_t rest = text.size() - word.size();
    // The space test keeps words that merely end the same way: "Already" has an 'l' before the
    // match and is returned whole, while "Foo Ready" becomes "Foo".
    if (!is_ready || (rest > 0 && text[rest - 1] != ' ')) {
        return text;
    }
    return core::utf8::trim(text.substr(0, rest));
}

// Picks the first line with text in it, then peels it from the outside in. The order matters:
// "(Foo ready.)" must lose its parentheses before the full stop is at the end, and the full stop
// before "ready" is the last word, which leaves "Foo". The result is empty when no line has text.
std::string greeting_text(const Reply& reply) {
    std::string_view text;
    for (const auto& line : reply.lines) {
        text = undecorated(line);
        if (!text.empty()) {
            break;
        }
    }
    const std::size_t cut = text.find(" FTP:");
    if (cut != std::string_view::npos) {
        text = text.substr(0, cut);
    }
    text = core::utf8::trim(text);
    if (text.size() >= 2 &&
        ((text.front() == '(' && text.back() == ')') || (text.front() == '[' && text.back() == ']'))) {
        text = core::utf8::trim(text.substr(1, text.size() - 2));
    }
    while (!text.empty() && (text.back() == '.' || text.back() == '!')) {
        text.remove_suffix(1);
    }
    return std::string(without_ready(text));
}

// Reads one decimal field of a passive reply, allowing blanks around it and one leading plus,
// which from_chars would not take itself. The whole piece must be digits, so "12x", "-1" and an
// empty piece give nullopt. The limit here is that of the return type; the caller applies the
// tighter one of 255.
std::optional<std::uint16_t> passive_number(std::string_view piece) {
    piece = core::utf8::trim(piece);
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc{} || end != piece.data() + piece.size() || piece.empty() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

// Only the first line is quoted, so a long multi-line reply still fits in an error message.
std::string Reply::text() const {
    return fmt::format("{} {}", code, lines.empty() ? "" : lines[0]);
}

Control& Control::operator=(Control&& other) noexcept {
    if (this != &other) {
        // The connection held so far is ended first, with its QUIT if it is still usable, because
        // the next lines overwrite the host, socket and flag that belong to it.
        close();
        host_ = std::move(other.host_);
        socket_ = std::move(other.socket_);
        timeouts_ = other.timeouts_;
        // The buffer and its start offset belong together: bytes already received but not yet
        // parsed move along with the socket they came from.
        buffer_ = std::move(other.buffer_);
        buffer_start_ = other.buffer_start_;
        lost_ = other.lost_;
    }
    return *this;
}

Control::~Control() {
    close();
}

// Does nothing without a socket, so a second call, or the destructor after an explicit close, is
// harmless. A lost connection gets no QUIT, since the state of the exchange is no longer known.
void Control::close() {
    if (!socket_) {
        return;
    }
    if (!lost_) {
        // A polite goodbye that nobody waits for.
        (void)net::send_all(socket_.get(), "QUIT\r\n", std::chrono::milliseconds(1000),
                            Clock::now() + std::chrono::milliseconds(1000));
    }
    ::shutdown(socket_.get(), SHUT_RDWR);
    socket_.reset();
}

// Marks the control as lost and builds the matching error in one step. It returns the bare error,
// which callers wrap in std::unexpected.
FtpError Control::lose(std::string detail) {
    lost_ = true;
    return FtpError{FtpError::Kind::Unavailable, fmt::format("Lost the connection to {}: {}", host_, detail)};
}

// Returns a control that is logged in and set to binary, together with the cleaned greeting text.
// The steps follow the protocol: greeting, USER, PASS only if asked for, then TYPE. An early
// return after the control is built destroys it, which closes the socket.
Result<std::pair<Control, std::string>> Control::connect(const std::string& host, std::uint16_t port,
                                                         Timeouts timeouts) {
    auto addresses = net::resolve(host, port);
    if (!addresses) {
        if (!addresses.error().error) {
            return unavailable(fmt::format("'{}' resolved to no address.", host));
        }
        return unavailable(fmt::format("Cannot resolve '{}': {}", host, *addresses.error().error));
    }
    if (addresses->empty()) {
        return unavailable(fmt::format("'{}' resolved to no address.", host));
    }
    core::UniqueFd socket;
    int last_error = 0;
    // Addresses are tried in the order resolved and the first that answers wins. If none does, the
    // error reported is that of the last one tried.
    for (const auto& address : *addresses) {
        auto connected = net::connect(address, timeouts.connect);
        if (connected) {
            socket = std::move(*connected);
            break;
        }
        last_error = connected.error();
    }
    if (!socket) {
        return unavailable(fmt::format("Cannot reach '{}' on port {}: {}", host, port, os_text(last_error)));
    }
    if (auto no_delay = net::set_no_delay(socket.get()); !no_delay) {
        return unavailable(fmt::format("Cannot configure the connection: {}", os_text(no_delay.error())));
    }
    Control control(host, std::move(socket), timeouts);
    auto greeting = TAMLORE_TRY(control.read_reply());
    if (greeting.code != 220) {
        // Marking it lost keeps the destructor from sending QUIT to something that did not greet
        // as a ready FTP server.
        control.mark_lost();
        return unavailable(fmt::format("'{}' is not an FTP server ready for us: {}", host, greeting.text()));
    }
    std::string text = greeting_text(greeting);
    auto user = TAMLORE_TRY(control.command("USER anonymous"));
    // 331 means the server wants a password and 230 that the login is already complete, so a
    // server that accepts the user name alone skips PASS.
    if (user.code == 331) {
        auto pass = TAMLORE_TRY(control.command("PASS visitorxy@"));
        if (pass.code == 530) {
            return std::unexpected(
                FtpError{FtpError::Kind::PermissionDenied,
                         fmt::format("'{}' has an FTP password set; the file manager stores no passwords and cannot "
                                     "log in.",
                                     host)});
        }
        if (pass.code != 230) {
            return unavailable(fmt::format("'{}' refused the login: {}", host, pass.text()));
        }
    } else if (user.code != 230) {
        return unavailable(fmt::format("'{}' refused the login: {}", host, user.text()));
    }
    // Binary type makes the server send and store bytes unchanged; in text mode it could translate
    // line ends and damage files.
    auto binary = TAMLORE_TRY(control.command("TYPE I"));
    if (binary.code != 200) {
        return unavailable(fmt::format("'{}' refused binary transfers: {}", host, binary.text()));
    }
    return std::pair{std::move(control), std::move(text)};
}

// Sends one line and reads exactly one reply. The verb and argument are joined as they are, so a
// verb that takes an argument must bring its own space, as in "MLST ". Where a server owes a
// further reply, the caller has to fetch it with read_reply before sending the next command.
Result<Reply> Control::command(std::string_view verb, std::string_view argument) {
    if (lost_ || !socket_) {
        return unavailable(fmt::format("The connection to {} was lost.", host_));
    }
    std::string line;
    line.reserve(verb.size() + argument.size() + 2);
    line.append(verb).append(argument).append("\r\n");
    auto sent = net::send_all(socket_.get(), line, timeouts_.control, Clock::now() + timeouts_.control);
    if (!sent) {
        return std::unexpected(lose(os_text(sent.error())));
    }
    return read_reply();
}

// Returns the next line without its line end, receiving more only when no full line is buffered.
// Bytes after the newline stay in the buffer for the next call, as one receive can bring several
// lines. The deadline comes from the caller, so it spans all the lines of a reply.
Result<std::string> Control::read_line(Clock::time_point deadline) {
    while (true) {
        const std::size_t newline = buffer_.find('\n', buffer_start_);
        if (newline != std::string::npos) {
            std::string_view line(buffer_.data() + buffer_start_, newline - buffer_start_);
            buffer_start_ = newline + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
                line.remove_suffix(1);
            }
            // The text is copied out here because the view points into the buffer, which may be
            // cleared just below.
            std::string text = core::utf8::to_lossy(line);
            if (buffer_start_ == buffer_.size()) {
                buffer_.clear();
                buffer_start_ = 0;
            }
            return text;
        }
        // Reached only when no newline is buffered, so this bounds how much an unfinished line can
        // pile up.
        if (buffer_.size() - buffer_start_ > max_line_bytes) {
            return std::unexpected(lose(fmt::format("a reply line longer than {} bytes", max_line_bytes)));
        }
        // Drops the lines already handed out, so the buffer holds just the unfinished line before
        // more is appended.
        if (buffer_start_ > 0) {
            buffer_.erase(0, buffer_start_);
            buffer_start_ = 0;
        }
        char chunk[8192];
        auto got = net::receive(socket_.get(), chunk, sizeof chunk, timeouts_.control, deadline);
        if (!got) {
            return std::unexpected(lose(os_text(got.error())));
        }
        // Zero bytes means an orderly close by the peer. As a line was still expected, it counts
        // as a loss.
        if (*got == 0) {
            return std::unexpected(lose("the server closed the connection"));
        }
        buffer_.append(chunk, *got);
    }
}

// A reply is one line such as "200 OK", or a block opened by "220-" and ended by the first line
// starting "220 ". On success there is at least one line, with the code removed from the first and
// last; the lines between are kept whole, even when they repeat the code.
Result<Reply> Control::read_reply() {
    if (lost_ || !socket_) {
        return unavailable(fmt::format("The connection to {} was lost.", host_));
    }
    // The whole reply, however many lines, must arrive within one limit.
    const auto deadline = Clock::now() + timeouts_.control;
    auto first = TAMLORE_TRY(read_line(deadline));
    const std::string& line = first;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Three digits and a separator are required, so a bare "220" is rejected. After an unreadable
    // line there is no telling where the next reply starts, hence the loss.
    if (line.size() < 4 || !digit(line[0]) || !digit(line[1]) || !digit(line[2]) ||
        (line[3] != ' ' && line[3] != '-')) {
        return std::unexpected(lose(fmt::format("unreadable reply '{}'", line)));
    }
    Reply reply;
    reply.code = static_cast<std::uint16_t>((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'));
    reply.lines.push_back(line.substr(4));
    if (line[3] == ' ') {
        return reply;
    }
    // The same code followed by a space ends the block. With "220-" as opening, a line "220-more"
    // or "230 x" does not end it.
    const std::string terminator = line.substr(0, 3) + " ";
    while (true) {
        if (reply.lines.size() >= max_reply_lines) {
            return std::unexpected(lose(fmt::format("a reply longer than {} lines", max_reply_lines)));
        }
        auto next = TAMLORE_TRY(read_line(deadline));
        if (next.starts_with(terminator)) {
            reply.lines.push_back(next.substr(4));
            return reply;
        }
        reply.lines.push_back(std::move(next));
    }
}

// Sorts a refusal by its code: 421 and 425 concern the connection and 530 the login, while other
// codes are about the request itself. The control stays usable, since the reply was read in full.
// Only the last path part is quoted, so "/a/b.prg" shows as "b.prg".
FtpError Control::refused(const Reply& reply, std::string_view action, std::string_view path) const {
    FtpError::Kind kind = FtpError::Kind::Refused;
    if (reply.code == 421 || reply.code == 425) {
        kind = FtpError::Kind::Unavailable;
    } else if (reply.code == 530) {
        kind = FtpError::Kind::PermissionDenied;
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return FtpError{kind,
                    fmt::format("{} refused to {} '{}': {}", host_, action, core::utf8::to_lossy(name), reply.text())};
}

// Asks the server for a passive port and connects to it. A 227 that cannot be parsed marks the
// control lost, whereas a refused PASV or a failed data connection leaves it usable.
Result<core::UniqueFd> Control::open_data() {
    auto reply = TAMLORE_TRY(command("PASV"));
    if (reply.code != 227) {
        return std::unexpected(refused(reply, "open a data connection for", ""));
    }
    const std::string& text = reply.lines.empty() ? std::string() : reply.lines[0];
    const auto unreadable = [&] {
        return std::unexpected(lose(fmt::format("unreadable passive reply '{}'", reply.text())));
    };
    const std::size_t open = text.find('(');
    const std::size_t close_at = open == std::string::npos ? std::string::npos : text.find(')', open + 1);
    if (close_at == std::string::npos) {
        return unreadable();
    }
    std::vector<std::uint16_t> numbers;
    std::string_view inside(text.data() + open + 1, close_at - open - 1);
    // Takes six fields and ignores anything after them. Without a further comma the piece is the
    // whole remainder, and the loop ends, leaving the count check below to reject a short list.
    while (numbers.size() < 6) {
        const std::size_t comma = inside.find(',');
        auto number = passive_number(inside.substr(0, comma));
        if (!number || *number > 255) {
            return unreadable();
        }
        numbers.push_back(*number);
        if (comma == std::string_view::npos) {
            break;
        }
        inside.remove_prefix(comma + 1);
    }
    if (numbers.size() < 6) {
        return unreadable();
    }
    // The last two fields are the high and low byte of the port: 19 and 137 give 19 * 256 + 137 =
    // 5001. With both limited to 255 the sum cannot exceed 65535.
    const std::uint16_t port = static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
    // The reply's address is ignored: data goes to the peer the control is connected to.
    net::SocketAddress peer;
    // getpeername reads this length as the room available and overwrites it with the size of the
    // address.
    peer.length = sizeof peer.storage;
    if (::getpeername(socket_.get(), reinterpret_cast<sockaddr*>(&peer.storage), &peer.length) != 0) {
        auto loopback = net::resolve("127.0.0.1", port);
        if (!loopback || loopback->empty()) {
            return unavailable(
                fmt::format("Cannot open a data connection to {} on port {}: {}", host_, port, os_text(errno)));
        }
        peer = loopback->front();
    }
    auto data = net::connect(peer.with_port(port), timeouts_.connect);
    if (!data) {
        return unavailable(
            fmt::format("Cannot open a data connection to {} on port {}: {}", host_, port, os_text(data.error())));
    }
    return std::move(*data);
}

// Collects everything up to the server's close of the data connection, which is how the end of a
// listing is signalled. It takes ownership of the data socket, so that closes on return. No reply
// is read from the control here. After a failure the control is marked lost, as the transfer was
// left unfinished.
Result<std::string> read_data(Control& control, core::UniqueFd data) {
    std::string bytes;
    char chunk[65536];
    // One limit for the whole listing: a server that trickles a byte now and then cannot hold the worker.
    const auto deadline = Clock::now() + control.timeouts().data;
    while (true) {
        auto got = net::receive(data.get(), chunk, sizeof chunk, control.timeouts().data, deadline);
        if (!got) {
            control.mark_lost();
            return unavailable(fmt::format("Lost the connection to {}: {}", control.host(), os_text(got.error())));
        }
        if (*got == 0) {
            return bytes;
        }
        // Checked before appending, so the collected bytes never exceed the limit; a listing of
        // exactly that size passes.
        if (bytes.size() + *got > max_listing_bytes) {
            control.mark_lost();
            return unavailable(fmt::format("Lost the connection to {}: a listing larger than {} bytes", control.host(),
                                           max_listing_bytes));
        }
        bytes.append(chunk, *got);
    }
}

} // namespace transfer::ultimate::ftp
