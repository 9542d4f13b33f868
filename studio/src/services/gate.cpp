/*
 * Turns paths into identities that can be compared, and answers which of them the current
 * approvals cover. identity resolves links even for a path that does not exist yet, and
 * identities_within does so for a batch under a time limit. The comparison in at_or_under looks
 * only at path components, so covered is meaningful when both sides have been through identity.
 */
#include <studio/services/gate.hpp>

#include <core/channel.hpp>
#include <core/debug_text.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace studio::services::gate {

namespace fs = std::filesystem;

std::vector<fs::path> State::locked_paths() const {
    std::vector<fs::path> out;
    for (const auto& [id, paths] : approvals)
        out.insert(out.end(), paths.begin(), paths.end());
    return out;
}

bool State::covered(const fs::path& identity) const {
    return std::ranges::any_of(approvals, [&](const auto& entry) {
        return std::ranges::any_of(entry.second, [&](const fs::path& p) { return at_or_under(identity, p); });
    });
}

// Compares whole components, not characters: "/work/ab" is not under "/work/a", while "/work/a/b"
// and "/work/a" itself are.
bool at_or_under(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty() && std::next(b) == base.end())
            return true; // "dir/" ends in an empty component
        if (p == path.end() || *p != *b)
            return false;
    }
    return true;
}

// Peels missing names off the end until the rest exists, then puts them back. If "/work/link"
// leads to "/data", "/work/link/new/a.txt" loses "a.txt" and "new", and comes back as
// "/data/new/a.txt".
std::expected<fs::path, GateError> identity(const fs::path& given) {
    if (given.empty())
        return std::unexpected(GateError{Fault::Unresolved, "cannot make an empty path absolute"});
    std::error_code ec;
    fs::path current = fs::absolute(given, ec);
    if (ec)
        return std::unexpected(GateError{Fault::Unresolved, ec.message()});
    std::vector<fs::path> peeled;
    while (true) {
        fs::path canonical = fs::canonical(current, ec);
        if (!ec) {
            for (auto it = peeled.rbegin(); it != peeled.rend(); ++it)
                canonical /= *it;
            return canonical;
        }
        // Only a missing name may be peeled; after any other error it is unknown where the path
        // leads.
        if (ec != std::errc::no_such_file_or_directory)
            return std::unexpected(
                GateError{Fault::Unresolved, fmt::format("{}: {}", core::path_text(given), ec.message())});
        fs::path name = current.filename();
        fs::path parent = current.parent_path();
        // The root is its own parent, so without this check the loop would not end.
        if (name.empty() || parent.empty() || parent == current)
            return std::unexpected(GateError{Fault::Unresolved, ec.message()});
        peeled.push_back(std::move(name));
        current = std::move(parent);
    }
}

// Answers come in the order of the paths, one for each. When time runs out, all of them are
// errors, including those already resolved.
std::vector<std::expected<fs::path, GateError>> identities_within(std::vector<fs::path> paths,
                                                                  std::chrono::milliseconds limit) {
    using Answer = std::vector<std::expected<fs::path, GateError>>;
    const std::size_t count = paths.size();
    auto timed_out = [&] {
        Answer out;
        for (const fs::path& path : paths)
            out.push_back(std::unexpected(
                GateError{Fault::Unresolved, fmt::format("{}: the file system did not answer within {} seconds",
                                                         core::path_text(path), limit.count() / 1000)}));
        return out;
    };
    if (count == 0)
        return {};
    auto [reply, receiver] = core::reply<Answer>();
    try {
        // The detached thread may outlive this call, so it owns a copy of the paths; the original
        // is still needed for the timeout messages.
        std::thread([reply = std::move(reply), paths]() mutable {
            Answer out;
            for (const fs::path& path : paths)
                out.push_back(identity(path));
            std::move(reply).send(std::move(out));
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: resolve here rather than refuse every change.
        Answer out;
        for (const fs::path& path : paths)
            out.push_back(identity(path));
        return out;
    }
    auto answer = receiver.recv_for(limit);
    if (!answer)
        return timed_out();
    return std::move(*answer);
}

} // namespace studio::services::gate
