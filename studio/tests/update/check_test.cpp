// The update check: its outcome over the manifest's release list, and the whole check against a signed
// manifest on a loopback server.

#include "manifest/http_server.hpp"
#include "manifest/signing.hpp"
#include "project/temp_folder.hpp"

#include <studio/releases/check.hpp>

#include <gtest/gtest.h>

namespace studio::update {
namespace {

using manifest::hosted::Status;

// Entries made here differ only in their version. The digest is 64 characters long, the length of
// a SHA-256 in hex.
Release release(std::string version) {
    return Release{std::move(version), "https://example.org/d", std::string(64, 'a'), "https://example.org/notes"};
}

// The release list is set even when both arguments are empty, so such a status holds a list
// without entries, unlike the bare Status{} tested further down. It must be set first, because the
// lines below write through it.
Status published(std::optional<std::string> stable, std::optional<std::string> beta) {
    Status status;
    status.releases = Releases{};
    if (stable)
        status.releases->stable = release(*stable);
    if (beta)
        status.releases->beta = release(*beta);
    return status;
}

// A check may have no line at all; "(none)" turns that into a string that can be compared and read
// in a failure message.
std::string shown(const Check& c) {
    return about_line(c).value_or("(none)");
}

TEST(UpdateOutcome, PicksTheGreaterPublishedReleaseAsTheVersionOrderSays) {
    struct Case {
        std::optional<std::string> stable;
        std::optional<std::string> beta;
        bool offer_betas;
        std::string running;
        std::string line;
    };
    // The running version decides too: a beta build is offered betas with offer_betas false, as in
    // the first row. In the second row 1.5.0 beats 1.5.0-beta.9, because semver ranks a release
    // above its own prereleases. "1.6" lacks a patch number and "beta.07" has a leading zero, so
    // neither is semver and nothing is left to offer. "2.0.0+build.5" parses, since build metadata
    // is allowed.
    const std::vector<Case> cases{
        {"1.4.2", "1.5.0-beta.8", false, "1.5.0-beta.7", "Version 1.5.0-beta.8 is available."},
        {"1.5.0", "1.5.0-beta.9", false, "1.5.0-beta.7", "Version 1.5.0 is available."},
        {std::nullopt, "1.5.0-beta.7", false, "1.5.0-beta.7", "No newer version is published."},
        {"1.4.2", std::nullopt, false, "1.5.0-beta.7", "No newer version is published."},
        // A release build sees betas only when asked to.
        {"1.5.1", "1.6.0-rc.1", false, "1.5.0", "Version 1.5.1 is available."},
        {"1.5.1", "1.6.0-rc.1", true, "1.5.0", "Version 1.6.0-rc.1 is available."},
        {std::nullopt, "1.6.0-rc.1", false, "1.5.0", "No newer version is published."},
        // A release that does not parse is passed over.
        {"1.6", "1.5.0-beta.07", true, "1.5.0-beta.7", "No newer version is published."},
        {"2.0.0+build.5", std::nullopt, false, "1.5.0", "Version 2.0.0+build.5 is available."},
        {"1.0.0", std::nullopt, false, "1.5",
         "Could not check for updates: this Studio's own version \"1.5\" is not semver."},
    };
    for (const auto& c : cases) {
        auto outcome_now = outcome(Answer(published(c.stable, c.beta)), true, c.offer_betas, c.running);
        EXPECT_EQ(shown(outcome_now), c.line) << c.stable.value_or("-") << " " << c.beta.value_or("-");
    }
    // Equal stable and beta: the beta entry is offered.
    Status same = published("1.5.0", "1.5.0");
    // Both entries are otherwise identical, so the changed notes address is what tells which of
    // them was picked.
    same.releases->beta->notes = "https://example.org/beta-notes";
    auto equal = outcome(Answer(same), true, false, "1.5.0-beta.7");
    ASSERT_TRUE(std::holds_alternative<check::Newer>(equal));
    EXPECT_EQ(std::get<check::Newer>(equal).release.notes, "https://example.org/beta-notes");
}

TEST(UpdateOutcome, OffCheckingFailuresAndNoKey) {
    // The switch comes before the answer: with checking off, even a published 9.0.0 is not
    // mentioned.
    EXPECT_EQ(shown(outcome(Answer(published("9.0.0", std::nullopt)), false, false)),
              "Update check is off (Settings ▸ General).");
    // An empty answer means that none has come yet, while an answer holding a string carries the
    // reason the check failed.
    EXPECT_EQ(shown(outcome(std::nullopt, true, false)), "Checking for updates…");
    EXPECT_EQ(shown(outcome(Answer(std::string("the check stopped without answering")), true, false)),
              "Could not check for updates: the check stopped without answering.");
    // A missing key is an outcome of its own, not a failure sentence, and it yields no line.
    Status no_key;
    no_key.failure = manifest::hosted::Failure{manifest::hosted::failure::NoKey{}};
    EXPECT_TRUE(std::holds_alternative<check::NoKey>(outcome(Answer(no_key), true, false)));
    EXPECT_EQ(about_line(check::NoKey{}), std::nullopt);
    EXPECT_EQ(shown(outcome(Answer(Status{}), true, false)), "No newer version is published.");
}

// The block goes in directly before "pins", so it must be empty or end in a comma, as the one from
// studio_block does; otherwise the JSON is broken.
std::string manifest_with(const std::string& studio_block) {
    return R"({"schema": 1, "published": "day 6", "sequence": 6, )" + studio_block + R"("pins": []})";
}

std::string studio_block(std::string stable_version) {
    return R"("studio": {"stable": {"version": ")" + stable_version + R"(", "url": "https://a/b", "sha256": ")" +
           std::string(64, 'c') + R"(", "notes": "https://a/n"}}, )";
}

// The order of the members matters: server is built from served.path(), so served has to be
// declared before it.
struct LoopbackCheck : ::testing::Test {
    project::testing::TempFolder served;
    project::testing::TempFolder cache;
    manifest::testing::TestKey key;
    manifest::testing::LoopbackServer server{served.path()};

    // Without a given signature the body is signed with the key that source() hands out, so a test
    // passes its own only to make verification fail.
    void offer(const std::string& body, std::optional<std::string> sig = std::nullopt) {
        served.write("manifest-v1.json", body);
        served.write("manifest-v1.json.sig", sig.value_or(key.sign(body)));
    }
    manifest::hosted::Source source() const { return {key.public_key, server.url("manifest-v1.json"), cache.path()}; }

    // The line the About dialog shows once the check answered.
    std::string checked(bool enabled = true) {
        // Declared before the check, whose refresh function holds it by reference and so must not
        // outlive it. Each call builds a new one over the fixture's same cache folder.
        manifest::hosted::Hosted hosted(source());
        hosted.activate_cached();
        UpdateCheck check(enabled, false, [&] { return hosted.refresh(); });
        check.ask();
        check.wait(std::chrono::seconds(60));
        EXPECT_FALSE(check.running());
        return shown(check.check());
    }
};

TEST_F(LoopbackCheck, ASignedNewerReleaseIsOffered) {
    offer(manifest_with(studio_block("1.5.0")));
    EXPECT_EQ(checked(), "Version 1.5.0 is available.");
}

TEST_F(LoopbackCheck, WithoutAStudioBlockNothingNewerIsPublished) {
    offer(manifest_with(""));
    EXPECT_EQ(checked(), "No newer version is published.");
}

TEST_F(LoopbackCheck, BadOrHostileAnswersGiveOneSentence) {
    // The signature is good here; the release is refused because 1.6.0-rc.1 stands in the stable
    // place.
    offer(manifest_with(studio_block("1.6.0-rc.1")));
    EXPECT_EQ(checked(), "Could not check for updates: signed but malformed (studio stable: a stable release cannot "
                         "carry a prerelease tag).");

    const std::string forged = manifest_with(studio_block("99.0.0"));
    offer(forged, std::string(64, 'x'));
    const std::string bad_signature = checked();
    EXPECT_TRUE(bad_signature.starts_with("Could not check for updates: ")) << bad_signature;
    // The version from a body whose signature does not match must not reach the user's sentence.
    EXPECT_EQ(bad_signature.find("99.0.0"), std::string::npos) << bad_signature;

    // Correctly signed, so what is refused is the repeated "schema" key.
    offer("{\"schema\": 1, \"schema\": 1}");
    const std::string repeated = checked();
    EXPECT_TRUE(repeated.starts_with("Could not check for updates: ")) << repeated;

    // Only the manifest goes; its signature file stays on the server.
    std::filesystem::remove(served / "manifest-v1.json");
    const std::string missing = checked();
    EXPECT_TRUE(missing.starts_with("Could not check for updates: ")) << missing;
}

TEST_F(LoopbackCheck, OffNeverAsksAndSwitchingOnStartsOnce) {
    offer(manifest_with(studio_block("1.5.0")));
    manifest::hosted::Hosted hosted(source());
    // Counted inside the refresh function and read only after wait(), when the check's thread is
    // done with it.
    int refreshes = 0;
    UpdateCheck check(false, false, [&] {
        ++refreshes;
        return hosted.refresh();
    });
    check.ask();
    EXPECT_FALSE(check.running());
    EXPECT_EQ(shown(check.check()), "Update check is off (Settings ▸ General).");

    check.enabled = true;
    check.ask();
    EXPECT_TRUE(check.running());
    check.ask(); // already running: no second thread
    check.wait(std::chrono::seconds(60));
    check.ask(); // answered: nothing more
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(shown(check.check()), "Version 1.5.0 is available.");
    // Off again shows Off at once; on again shows the answer without a new fetch.
    check.enabled = false;
    EXPECT_TRUE(std::holds_alternative<check::Off>(check.check()));
    check.enabled = true;
    EXPECT_EQ(shown(check.check()), "Version 1.5.0 is available.");
}

// The exception's own text, "boom", does not show; the line is the fixed sentence for a check that
// ended without an answer. The lambda names its return type because a body that only throws would
// be deduced as void.
TEST(UpdateCheckThread, ARefreshThatThrowsEndsWithoutAnswering) {
    UpdateCheck check(true, false, []() -> Status { throw std::runtime_error("boom"); });
    check.ask();
    check.wait(std::chrono::seconds(10));
    EXPECT_EQ(shown(check.check()), "Could not check for updates: the check stopped without answering.");
}

} // namespace
} // namespace studio::update
