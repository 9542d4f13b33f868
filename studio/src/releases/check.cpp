/*
 * Runs one update query in the background and turns its result into a display state, then into a
 * line of text. UpdateCheck owns the request: ask starts a thread, and poll or wait hands whatever
 * has arrived to take, which stores the answer. The free function outcome keeps no state, so it
 * can be evaluated again whenever the settings or the stored answer change.
 */
#include <studio/releases/check.hpp>

#include <fmt/format.h>

#include <thread>

namespace studio::update {

std::optional<std::string> about_line(const Check& outcome) {
    return std::visit(
        [](const auto& c) -> std::optional<std::string> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, check::Off>)
                return "Update check is off (Settings ▸ General).";
            else if constexpr (std::is_same_v<T, check::Checking>)
                return "Checking for updates…";
            else if constexpr (std::is_same_v<T, check::NoKey>)
                return std::nullopt;
            else if constexpr (std::is_same_v<T, check::Failed>)
                return fmt::format("Could not check for updates: {}.", c.text);
            else if constexpr (std::is_same_v<T, check::UpToDate>)
                return "No newer version is published.";
            else
                return fmt::format("Version {} is available.", c.release.version);
        },
        outcome);
}

Check outcome(const std::optional<Answer>& answer, bool enabled, bool offer_betas, std::string_view running) {
    if (!enabled)
        return check::Off{};
    if (!answer)
        return check::Checking{};
    // A bare string is what take stores when the thread ended without sending; a Status carries
    // its own failure instead.
    if (const auto* text = std::get_if<std::string>(&*answer))
        return check::Failed{*text};
    const auto& status = std::get<manifest::hosted::Status>(*answer);
    if (status.failure) {
        if (status.failure->is_no_key())
            return check::NoKey{};
        return check::Failed{status.failure->sentence()};
    }
    auto current = Version::parse(running);
    if (!current)
        return check::Failed{fmt::format("this Studio's own version \"{}\" is not semver", running)};
    if (!status.releases)
        return check::UpToDate{};
    // A running prerelease such as 1.3.0-beta.2 is offered betas even with the setting off; a
    // plain 1.3.0 needs offer_betas.
    const bool betas = offer_betas || !current->pre.empty();
    auto newer = [&](const std::optional<Release>& r) -> std::optional<std::pair<Version, Release>> {
        if (!r)
            return std::nullopt;
        // A published version that does not parse counts as no offer, and so does an equal one:
        // 1.2.0 published while 1.2.0 runs yields nothing.
        auto v = Version::parse(r->version);
        if (!v || !(*v > *current))
            return std::nullopt;
        return std::pair{*v, *r};
    };
    auto stable = newer(status.releases->stable);
    auto beta = betas ? newer(status.releases->beta) : std::nullopt;
    if (!stable && !beta)
        return check::UpToDate{};
    // Both are newer than the running version here. Stable 1.3.0 beats beta 1.3.0-rc.1, while beta
    // 1.4.0-beta.1 beats stable 1.3.0.
    if (stable && beta)
        return check::Newer{stable->first > beta->first ? stable->second : beta->second};
    return check::Newer{stable ? stable->second : beta->second};
}

UpdateCheck::UpdateCheck(bool enabled_, bool offer_betas_)
    : UpdateCheck(enabled_, offer_betas_, [] { return manifest::hosted::refresh(); }) {}

UpdateCheck::UpdateCheck(bool enabled_, bool offer_betas_, Refresh refresh)
    : enabled(enabled_), offer_betas(offer_betas_), refresh_(std::move(refresh)) {}

void UpdateCheck::ask() {
    // A stored answer blocks a new request just as a pending one does, so repeated calls are
    // harmless, also after a failed check.
    if (!enabled || handle_ || answer_)
        return;
    auto [sender, receiver] = core::reply<manifest::hosted::Status>();
    // Detached: quitting never waits for a slow server; a thread that throws ends without an answer.
    std::thread([sender = std::move(sender), refresh = refresh_]() mutable {
        try {
            std::move(sender).send(refresh());
        } catch (...) {
        }
    }).detach();
    handle_ = std::move(receiver);
}

// An error other than Disconnected leaves handle_ set, so a later poll or wait tries the same
// receiver again.
void UpdateCheck::take(std::expected<manifest::hosted::Status, core::RecvError> received) {
    if (received) {
        answer_ = std::move(*received);
        handle_.reset();
    } else if (received.error() == core::RecvError::Disconnected) {
        answer_ = std::string("the check stopped without answering");
        handle_.reset();
    }
}

void UpdateCheck::poll() {
    if (handle_)
        take(handle_->try_recv());
}

void UpdateCheck::wait(std::chrono::milliseconds limit) {
    if (handle_)
        take(handle_->recv_for(limit));
}

} // namespace studio::update
