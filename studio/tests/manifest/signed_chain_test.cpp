// The whole road of a signed download, on loopback: a manifest signed with the test key and served over HTTP
// is fetched and merged, it gives the built-in KickAssembler pin an address and a digest, and the archive at
// that address installs. Bytes other than the pinned ones, or a manifest signed by another key, install
// nothing; the built-in pins alone are never downloadable.

#include "manifest/http_server.hpp"
#include "manifest/signing.hpp"
#include "project/temp_folder.hpp"

#include <studio/manifest/hosted.hpp>
#include <studio/manifest/install.hpp>

#include <core/process.hpp>
#include <core/read_file.hpp>

#include <gtest/gtest.h>

namespace studio::manifest::testing {
namespace {

void zip_folder(const std::filesystem::path& folder, const std::filesystem::path& archive) {
    std::filesystem::remove(archive);
    core::process::Command c{.program = "zip", .args = {"-qr0", archive.string(), "."}, .cwd = folder};
    c.env["LC_ALL"] = "C";
    c.timeout = std::chrono::seconds(60);
    auto r = core::process::run(c);
    ASSERT_TRUE(r && r->success()) << (r ? r->out + r->err : r.error().message);
}

std::string manifest_for(const std::string& url, const std::string& sha256, std::uint64_t bytes) {
    return R"({"schema": 1, "published": "day 4", "sequence": 4, "pins": [{"adapter_id": "kickassembler",
 "field_key": "jar", "version": "5.26", "url": ")" +
           url + R"(", "sha256": ")" + sha256 + R"(", "bytes": )" + std::to_string(bytes) + R"(, "os": "linux"}]})";
}

struct SignedChain : ::testing::Test {
    project::testing::TempFolder served;
    project::testing::TempFolder work;
    project::testing::TempFolder cache;
    project::testing::TempFolder root;
    TestKey key;
    TestKey stranger;
    LoopbackServer server{served.path()};
    ProgressFn progress = [](Progress) {};

    // The hosted manifest as the program's refresh reads it, with the test key as the built-in one.
    std::vector<Pin> refreshed(const std::string& body, const TestKey& signer, std::string* headline) {
        served.write("manifest-v1.json", body);
        served.write("manifest-v1.json.sig", signer.sign(body));
        hosted::Hosted h({key.public_key, server.url("manifest-v1.json"), cache.path()});
        h.activate_cached();
        *headline = h.refresh().text();
        return h.active_pins();
    }
};

TEST_F(SignedChain, OnlyTheSignedManifestsPinnedBytesInstall) {
    const Pin* builtin = find_pin(builtin_pins(), "kickassembler", "jar");
    ASSERT_NE(builtin, nullptr);
    EXPECT_FALSE(builtin->downloadable()) << "this build carries no download address of its own";

    work.write("good/KickAss.jar", "the tested jar");
    ASSERT_NO_FATAL_FAILURE(zip_folder(work / "good", served / "KickAssembler.zip"));
    const auto sha256 = digest(served / "KickAssembler.zip");
    ASSERT_TRUE(sha256) << sha256.error();
    const auto bytes = std::filesystem::file_size(served / "KickAssembler.zip");
    const std::string body = manifest_for(server.url("KickAssembler.zip"), *sha256, bytes);

    // Signed by another key: refused, and the pin stays without an address.
    std::string headline;
    auto pins = refreshed(body, stranger, &headline);
    EXPECT_NE(headline.find("bad signature"), std::string::npos) << headline;
    ASSERT_NE(find_pin(pins, "kickassembler", "jar"), nullptr);
    EXPECT_FALSE(find_pin(pins, "kickassembler", "jar")->downloadable());

    // Signed by the key: merged, and the archive it pins installs.
    pins = refreshed(body, key, &headline);
    EXPECT_NE(headline.find("hosted #4"), std::string::npos) << headline;
    const Pin* pin = find_pin(pins, "kickassembler", "jar");
    ASSERT_NE(pin, nullptr);
    ASSERT_TRUE(pin->downloadable());
    EXPECT_EQ(pin->sha256, *sha256);
    auto installed = install(*pin, root.path(), progress, Mirror{});
    ASSERT_TRUE(installed) << installed.error().sentence(*pin);
    EXPECT_EQ(*installed, root / "kickassembler-5.26/KickAss.jar");
    EXPECT_EQ(*core::read_regular_file(*installed, 100), "the tested jar");

    // The same address now serving other bytes of the same size: refused, nothing installed.
    std::filesystem::remove_all(root / "kickassembler-5.26");
    work.write("bad/KickAss.jar", "the other jar!");
    ASSERT_NO_FATAL_FAILURE(zip_folder(work / "bad", served / "KickAssembler.zip"));
    ASSERT_NE(*digest(served / "KickAssembler.zip"), *sha256);
    auto refused = install(*pin, root.path(), progress, Mirror{});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<refusal::Mismatch>(refused.error().kind)) << refused.error().sentence(*pin);
    EXPECT_FALSE(std::filesystem::exists(root / "kickassembler-5.26/KickAss.jar"));
}

} // namespace
} // namespace studio::manifest::testing
