/*
 * Builds the plain text of a problem report and collects the host details that go into it. The
 * host functions read small system files or run a short command, and each falls back to a less
 * specific answer when a source is unavailable. compose only formats the facts it is given, trims
 * the build log to its tail and finally replaces the home folder throughout the text. encode
 * prepares text for use inside a URL.
 */
#include <studio/report/report.hpp>

#include <core/process.hpp>
#include <core/quoting.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

namespace studio::report {
namespace {

constexpr std::size_t kept_build_lines = 60;

std::string_view trim_text(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// A byte that can continue a file or folder name: a match that runs into one is part of a longer name.
bool name_byte(char c) {
    // Where char is signed, bytes of a multi-byte UTF-8 character are negative, so the comparison
    // with 0x80 needs the unsigned value.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '~' || c == '+' || c == '@';
}

// Replaces the home folder where it stands as a whole path: "/home/al/x" and "/home/al" become "~/x" and "~",
// while "/home/alice" and "/srv/home/al" stay as they are.
std::string hide_home(std::string text, std::string_view home) {
    // With a trailing slash kept, "/home/al/" would not match a bare "/home/al", and the end test
    // would look at the byte after the slash. The root folder is left alone, as replacing it would
    // alter every absolute path.
    while (home.size() > 1 && home.back() == '/')
        home.remove_suffix(1);
    if (home.empty() || home == "/")
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1)) {
        // The search resumes one byte after each match, so it can find one inside text already
        // replaced. With home "/a/a" and text "/a/a/a", the match at 2 lies before from, which is
        // 4, and is skipped; the result is "~/a".
        if (at < from)
            continue;
        const std::size_t end = at + home.size();
        const bool starts_path = at == 0 || (!name_byte(text[at - 1]) && text[at - 1] != '/');
        const bool ends_path = end == text.size() || !name_byte(text[end]);
        if (!starts_path || !ends_path)
            continue;
        out.append(text, from, at - from);
        out += '~';
        from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The views point into the caller's text, which must outlive them. Text ending in a newline yields
// a last empty piece, so "a\nb\n" counts as three.
std::vector<std::string_view> pieces(std::string_view output) {
    std::vector<std::string_view> out;
    for (;;) {
        auto nl = output.find('\n');
        out.push_back(output.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        output.remove_prefix(nl + 1);
    }
    return out;
}

// Reads at most 4096 bytes and silently cuts off the rest. An empty file gives an empty string;
// nothing is returned only when the file cannot be opened.
std::optional<std::string> read_small_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the stream's fail bit, so the byte count, not the stream
    // state, tells how much is valid.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// A value of os-release: KEY=value, KEY="value" or KEY='value'.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view l = trim_text(line);
        // The length test comes first so that indexing at key.size() stays in range. Requiring '='
        // there keeps the key NAME from matching a longer key that begins with it.
        if (l.size() <= key.size() || l.substr(0, key.size()) != key || l[key.size()] != '=')
            continue;
        std::string_view value = l.substr(key.size() + 1);
        // The size test stops a single quote character from serving as both opening and closing
        // quote.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Drops the backslash and keeps the byte after it, so a\"b becomes a"b. A backslash at
            // the very end has nothing to escape and stays.
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        auto trimmed = trim_text(unescaped);
        // The first line with the key decides: a blank value ends the search even if the key
        // appears again.
        if (trimmed.empty())
            return std::nullopt;
        return std::string(trimmed);
    }
    return std::nullopt;
}

} // namespace

std::string compose(const Facts& facts, const std::optional<std::string>& home) {
    std::string text = "What happened, and what did you expect instead?\n\n\n\n";
    text += "---- Details gathered by Studio (edit or remove anything) ----\n\n";
    text += fmt::format("Studio:  {}\n", facts.version);
    text += fmt::format("System:  {}\n", facts.system);
    text += fmt::format("Machine: {}\n\n", facts.machine);
    std::string_view discovery = facts.discovery;
    // Removing trailing whitespace leaves exactly one blank line between this section and the
    // build part, however the discovery text ends.
    while (!discovery.empty() && std::string_view(" \t\n\r\f\v").find(discovery.back()) != std::string_view::npos)
        discovery.remove_suffix(1);
    text += discovery;
    text += "\n\n";
    if (!facts.build) {
        text += "Last build: none this session\n";
    } else {
        text += fmt::format("Last build: {}\n", facts.build->status);
        auto lines = pieces(facts.build->output);
        std::size_t skip = 0;
        // The end of the log is kept. With 75 pieces, skip is 15 and the loop prints pieces 15 to
        // 74.
        if (lines.size() > kept_build_lines) {
            skip = lines.size() - kept_build_lines;
            text += fmt::format("(first {} lines left out)\n", skip);
        }
        for (std::size_t i = skip; i < lines.size(); ++i) {
            text += lines[i];
            text += '\n';
        }
    }
    // Runs last, on the finished text, so paths in the discovery section and the build output are
    // covered as well. An unset, empty or non-UTF-8 home leaves the text unchanged.
    if (home && !home->empty() && core::utf8::is_valid(*home))
        text = hide_home(std::move(text), *home);
    return text;
}

// Yields nothing when the program cannot be run, exits unsuccessfully or prints a blank first
// line, so callers need only one fallback.
std::optional<std::string> first_line(const std::string& program, const std::vector<std::string>& args) {
    core::process::Command c{.program = program, .args = args, .timeout = std::chrono::seconds(10)};
    // The C locale keeps the output from depending on the user's language.
    c.env["LC_ALL"] = "C";
    auto ran = core::process::run(c);
    if (!ran || !ran->success())
        return std::nullopt;
    std::string_view out = ran->out;
    out = out.substr(0, out.find('\n'));
    if (!out.empty() && out.back() == '\r')
        out.remove_suffix(1);
    // Invalid UTF-8 never reaches the report: such bytes become U+FFFD.
    std::string line = core::utf8::to_lossy(out);
    auto trimmed = trim_text(line);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

// PRETTY_NAME is preferred over NAME. With a product "Foo 1" and kernel "6.1" the result is "Foo 1
// (6.1)"; without a product it is "Linux 6.1".
std::string host_os_from(const std::optional<std::string>& os_release, const std::optional<std::string>& kernel) {
    std::optional<std::string> product;
    if (os_release) {
        product = os_release_value(*os_release, "PRETTY_NAME");
        if (!product)
            product = os_release_value(*os_release, "NAME");
    }
    if (!product)
        return kernel ? fmt::format("Linux {}", *kernel) : std::string("Linux (version unknown)");
    if (kernel)
        return fmt::format("{} ({})", *product, *kernel);
    return *product;
}

std::string host_os() {
    auto release = read_small_file("/etc/os-release");
    // The second path is tried only when the first cannot be opened, not when it lacks a usable
    // name.
    if (!release)
        release = read_small_file("/usr/lib/os-release");
    return host_os_from(release, first_line("uname", {"-r"}));
}

// Chosen at compile time, so it names what this binary was built for: a 32-bit x86 build on a
// 64-bit system reports x86.
std::string_view build_architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv)
    return "riscv64";
#else
    return "unknown";
#endif
}

std::string host_machine() {
    std::optional<std::string> model;
    if (auto text = read_small_file("/sys/class/dmi/id/product_name")) {
        auto line = trim_text(std::string_view(*text).substr(0, text->find('\n')));
        // A blank or non-UTF-8 model name is ignored, and the architecture then stands alone.
        if (!line.empty() && core::utf8::is_valid(line))
            model = std::string(line);
    }
    if (!model)
        return std::string(build_architecture());
    return fmt::format("{}, {}", *model, build_architecture());
}

// draft_url passes the subject and body through here; an unescaped '&' in the report would
// otherwise end the body field early.
std::string encode(std::string_view bytes) {
    // A URL component: the unreserved characters stay, every other byte as %XX.
    static constexpr core::quoting::Style url_component{.letters = {},
                                                        .controls = core::quoting::Controls::NonAscii,
                                                        .unprintable = core::quoting::Unprintable::Percent,
                                                        .also_unprintable = " !\"#$%&'()*+,/:;<=>?@[\\]^`{|}",
                                                        .upper_hex = true};
    return core::quoting::escaped(bytes, url_component);
}

} // namespace studio::report
