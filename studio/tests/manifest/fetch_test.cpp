/*
 * Checks how hosted::Hosted chooses the manifest in force among the built-in pins, a signed copy
 * in a cache folder and one offered over loopback HTTP. A case writes a body and its signature
 * into the served or the cache folder, builds a Hosted from source(), calls refresh(), often after
 * activate_cached(), and reads the outcome from the status text and the active jar pin. gtest
 * builds a new fixture for each case, while the Hosted objects inside one case share its folders
 * and so act as successive starts of the program.
 */
#include "manifest/http_server.hpp"
#include "manifest/signing.hpp"
#include "project/temp_folder.hpp"

#include <studio/manifest/hosted.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace studio::manifest::testing {
namespace {

// Builds the JSON body only; offer() and cache_copy() sign these bytes. The sequence also forms
// the published text, so 6 gives "day 6". The single pin is marked linux, so the versions expected
// below hold on a Linux host.
std::string signed_manifest(std::uint64_t sequence, std::string_view jar_version) {
    return R"({"schema": 1, "published": "day )" + std::to_string(sequence) + R"(", "sequence": )" +
           std::to_string(sequence) +
           R"(, "studio": {"beta": {"version": "1.5.0-beta.9", "url": "https://a/b", "sha256": ")" +
           std::string(64, 'c') +
           R"(", "notes": "https://a/n"}}, "pins": [{"adapter_id": "kickassembler", "field_key": "jar", "version": ")" +
           std::string(jar_version) + R"(", "url": "https://example.org/KickAssembler.zip", "sha256": ")" +
           std::string(64, 'd') + R"(", "bytes": 5, "os": "linux"}]})";
}

// A server folder and a cache folder; what the server offers is written per case.
struct FetchFixture : ::testing::Test {
    // Must stay declared before the server, which takes this folder's path when it is constructed.
    project::testing::TempFolder served;
    project::testing::TempFolder cache;
    TestKey key;
    LoopbackServer server{served.path()};

    // A given sig is written as it stands, which lets a case offer a body with a signature that
    // does not match it.
    void offer(const std::string& body, std::optional<std::string> sig = std::nullopt) {
        served.write("manifest-v1.json", body);
        served.write("manifest-v1.json.sig", sig.value_or(key.sign(body)));
    }
    void cache_copy(const std::string& body) {
        cache.write("manifest-v1.json", body);
        cache.write("manifest-v1.json.sig", key.sign(body));
    }
    hosted::Source source() const { return {key.public_key, server.url("manifest-v1.json"), cache.path()}; }
    std::string jar_version(const hosted::Hosted& h) const {
        return find_pin(h.active_pins(), "kickassembler", "jar")->version;
    }
};

TEST_F(FetchFixture, FirstGoodFetchIsInForceForTheRestOfTheRunAndCached) {
    offer(signed_manifest(6, "5.30"));
    hosted::Hosted h(source());
    h.activate_cached();
    // With nothing cached, activate_cached() leaves the built-in 5.25 in force.
    EXPECT_EQ(jar_version(h), "5.25");
    auto status = h.refresh();
    EXPECT_EQ(status.text(), "Tool manifest: hosted #6, published day 6 — fetched\n"
                             "  hosted pin: KickAssembler 5.25 → 5.30\n");
    ASSERT_TRUE(status.releases && status.releases->beta);
    EXPECT_EQ(status.releases->beta->version, "1.5.0-beta.9");
    EXPECT_EQ(jar_version(h), "5.30");
    EXPECT_TRUE(hosted::read_cache(cache.path(), key.public_key));
    EXPECT_FALSE(std::filesystem::exists(cache / (".fetch-" + std::to_string(::getpid()) + ".json")));
    // The network is asked once: a changed offer is not seen again.
    offer(signed_manifest(8, "5.40"));
    EXPECT_EQ(h.refresh().text(), status.text());
}

TEST_F(FetchFixture, NewerCopyAppliesAtTheNextStart) {
    cache_copy(signed_manifest(5, "5.26"));
    offer(signed_manifest(6, "5.27"));
    hosted::Hosted first(source());
    first.activate_cached();
    EXPECT_EQ(jar_version(first), "5.26");
    auto status = first.refresh();
    EXPECT_EQ(status.headline(),
              "Tool manifest: hosted #5, published day 5 — this computer's verified copy; a newer #6 "
              "is saved and applies at the next start");
    EXPECT_TRUE(status.releases);
    // activate_cached() had already put #5 in force, so the fetched #6 goes to the cache only and
    // the pins stay the same within the run.
    EXPECT_EQ(jar_version(first), "5.26");

    hosted::Hosted next(source());
    next.activate_cached();
    EXPECT_EQ(jar_version(next), "5.27");
}

TEST_F(FetchFixture, SameSequenceIsAcceptedAndOlderIsRefused) {
    cache_copy(signed_manifest(5, "5.26"));
    offer(signed_manifest(5, "5.26"));
    hosted::Hosted same(source());
    same.activate_cached();
    // An equal sequence, 5 against 5, counts as fetched: only a lower one is refused and only a
    // higher one waits for the next start.
    EXPECT_EQ(same.refresh().headline(), "Tool manifest: hosted #5, published day 5 — fetched");

    offer(signed_manifest(4, "5.28"));
    hosted::Hosted older(source());
    older.activate_cached();
    EXPECT_EQ(older.refresh().headline(), "Tool manifest: hosted #5, published day 5 — this computer's verified copy; "
                                          "the network copy was not used: it offered #4, older than the verified #5 "
                                          "already on this computer");
    EXPECT_EQ(jar_version(older), "5.26");
}

TEST_F(FetchFixture, FailuresFallBackToTheCacheOrTheBuiltInPins) {
    offer(signed_manifest(9, "6.0"), std::string(64, 'x'));
    hosted::Hosted bad(source());
    EXPECT_EQ(bad.refresh().headline(), "Tool manifest: embedded in this Studio; the network copy was not used: bad "
                                        "signature (it does not verify against this Studio's key)");
    EXPECT_EQ(jar_version(bad), "5.25");
    // A body that fails the signature check must not reach the cache, or the next start would find
    // it there.
    EXPECT_FALSE(std::filesystem::exists(cache / "manifest-v1.json"));

    cache_copy(signed_manifest(3, "5.26"));
    hosted::Source missing = source();
    missing.manifest_url = server.url("nothing/manifest-v1.json");
    // activate_cached() is not called on this object, yet the status and the pin come from the
    // cached #3, so refresh() falls back to the cache by itself.
    hosted::Hosted unreachable(missing);
    EXPECT_EQ(
        unreachable.refresh().headline(),
        "Tool manifest: hosted #3, published day 3 — this computer's verified copy; the network copy was not used: "
        "unreachable (curl: (22) The requested URL returned error: 404)");
    EXPECT_EQ(jar_version(unreachable), "5.26");

    hosted::Source no_key = source();
    no_key.key.reset();
    // The signed #3 is still in the cache, but without a key it cannot be verified, so the
    // embedded pins are reported.
    hosted::Hosted keyless(no_key);
    EXPECT_EQ(keyless.refresh().text(), "Tool manifest: embedded in this Studio; the network copy was not used: this "
                                        "build carries no manifest signing key, so nothing was fetched\n");
}

} // namespace
} // namespace studio::manifest::testing
