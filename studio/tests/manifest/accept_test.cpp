/*
 * Feeds signed manifests to hosted::accept and compares the sentence it answers with. The
 * signature is checked first and the JSON after it, so bodies in the validation tests are properly
 * signed to reach the later step. Signature tests cover published vectors, altered and
 * non-canonical signatures, degenerate keys, and a manifest signed by the openssl program and read
 * back from a cache folder. Validation tests change one thing at a time in a manifest built by two
 * small string helpers, whose exact text also fixes the column numbers in some expected sentences.
 */
#include "manifest/signing.hpp"
#include "project/temp_folder.hpp"

#include <studio/manifest/hosted.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace studio::manifest::testing {
namespace {

using hosted::accept;

// Builds one pin as raw JSON without escaping. Whatever is in extra lands right after "bytes": 10,
// so it must begin with a comma; it can add a field or repeat one.
std::string entry(std::string_view adapter, std::string_view field, std::string_view version,
                  std::string_view extra = "") {
    return std::string(R"({"adapter_id": ")") + std::string(adapter) + R"(", "field_key": ")" + std::string(field) +
           R"(", "version": ")" + std::string(version) + R"(", "url": "https://example.org/KickAssembler.zip", )" +
           R"("sha256": ")" + std::string(64, 'a') + R"(", "bytes": 10)" + std::string(extra) + "}";
}

// top replaces the schema and publication date together, so a test that changes one must supply
// both.
std::string manifest(std::string_view pins, std::string_view top = R"("schema": 1, "published": "2026-12-01")",
                     std::uint64_t sequence = 3) {
    return "{" + std::string(top) + ", \"sequence\": " + std::to_string(sequence) + ", \"pins\": [" +
           std::string(pins) + "]}";
}

// Folds success and failure into one string, so a single comparison checks both the outcome and
// the exact reason.
std::string failure_text(const std::expected<hosted::Manifest, hosted::Failure>& r) {
    return r ? std::string("accepted") : r.error().sentence();
}

TEST(ManifestSignature, RfcVectorsVerifyAndTamperedOnesDoNot) {
    struct Vector {
        std::string_view seed, public_key, message, signature;
    };
    // RFC 8032, section 7.1, tests 1 to 3.
    const Vector vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
         "e24"
         "655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
         "aee"
         "b00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
         "28d"
         "c027beceea1ec40a"},
    };
    // L, the order of the group, little-endian: adding it to S gives the same point arithmetic with a
    // non-canonical S.
    const std::string order = from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    // Each vector is tried three ways: as published, with S replaced by S + L, and with a longer
    // message. The first must get past the signature step, the other two must stop there.
    for (const Vector& v : vectors) {
        hosted::PublicKey key = key_from_hex(v.public_key);
        std::string message = from_hex(v.message);
        std::string signature = from_hex(v.signature);
        // Verified, then refused as JSON: the signature step passed.
        EXPECT_EQ(failure_text(accept(message, signature, key)).rfind("signed but malformed", 0), 0u) << v.public_key;

        // The second half of the signature is S, little-endian, so the addition runs from byte 32
        // upwards. Both S and L are below 2^253, so the sum fits in 32 bytes and no final carry is
        // lost.
        std::string malleated = signature;
        unsigned carry = 0;
        for (std::size_t i = 0; i < 32; ++i) {
            // The casts matter where char is signed: bytes above 0x7f would otherwise count as
            // negative. In the first vector, 0x5f + 0xed = 0x14c stores 0x4c and carries 1.
            unsigned sum = static_cast<unsigned char>(malleated[32 + i]) + static_cast<unsigned char>(order[i]) + carry;
            malleated[32 + i] = static_cast<char>(sum & 0xff);
            carry = sum >> 8;
        }
        EXPECT_EQ(failure_text(accept(message, malleated, key)),
                  "bad signature (it does not verify against this Studio's key)");

        std::string altered = message + "x";
        EXPECT_EQ(failure_text(accept(altered, signature, key)),
                  "bad signature (it does not verify against this Studio's key)");
    }
}

TEST(ManifestSignature, SmallOrderPointsAndWrongLengthsAreRefused) {
    TestKey good;
    std::string body = manifest("");
    // The neutral element as key, and as R with S = 0: every message "verifies" under a lax check.
    hosted::PublicKey identity{};
    // The neutral point has y = 1, which is encoded little-endian as a 1 followed by 31 zero
    // bytes.
    identity[0] = 1;
    // With R neutral and S zero, the equation S·B = R + h·A becomes 0 = 0 when A is neutral too,
    // whatever the message hash h is. The neutral key must therefore be refused as a key, and the
    // same signature must fail under a real one.
    std::string forged(64, '\0');
    forged[0] = 1;
    EXPECT_EQ(failure_text(accept(body, forged, identity)), "bad signature (this Studio's key is not an ed25519 key)");
    EXPECT_EQ(failure_text(accept(body, forged, good.public_key)),
              "bad signature (it does not verify against this Studio's key)");
    EXPECT_EQ(failure_text(accept(body, good.sign(body).substr(0, 63), good.public_key)),
              "bad signature (the signature is 63 bytes, not 64)");
    EXPECT_EQ(failure_text(accept(body, good.sign(body), std::nullopt)),
              "this build carries no manifest signing key, so nothing was fetched");
    // The control: the same body with a full signature and the right key passes, so the refusals
    // above come from the key or signature and not from the manifest.
    EXPECT_EQ(failure_text(accept(body, good.sign(body), good.public_key)), "accepted");
}

TEST(ManifestSignature, ManifestsSignedByOpensslVerify) {
    project::testing::TempFolder dir;
    auto key = dir / "key.pem";
    // read_cache below is given only the folder, so this name and the ".sig" name beside it have
    // to be the ones it looks for.
    auto body_file =
        dir.write("manifest-v1.json", manifest(entry("kickassembler", "jar", "5.26", R"(, "os": "linux")")));
    // A failing command is recorded with its error text but does not end the test; the lambda then
    // returns whatever output there is, possibly none.
    auto run = [](std::vector<std::string> args) {
        core::process::Command c{.program = "openssl", .args = std::move(args)};
        c.env["LC_ALL"] = "C";
        auto r = core::process::run(c);
        EXPECT_TRUE(r && r->success()) << (r ? r->err : r.error().message);
        return r ? r->out : std::string();
    };
    run({"genpkey", "-algorithm", "ed25519", "-out", key.string()});
    // Ed25519 signs the message itself rather than a digest made beforehand, hence -rawin.
    run({"pkeyutl", "-sign", "-rawin", "-inkey", key.string(), "-in", body_file.string(), "-out",
         (dir / "manifest-v1.json.sig").string()});
    std::string der = run({"pkey", "-in", key.string(), "-pubout", "-outform", "DER"});
    // The DER form of an ed25519 public key ends with the 32 raw key bytes, which are copied out
    // below. The size check comes first because a failed command returns an empty string, and
    // stepping back 32 from its end would leave the buffer.
    ASSERT_GE(der.size(), 32u);
    hosted::PublicKey public_key{};
    std::copy(der.end() - 32, der.end(), public_key.begin());
    auto cached = hosted::read_cache(dir.path(), public_key);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->pins.at(0).version, "5.26");
}

TEST(ManifestValidation, MalformedManifestsNameTheirFirstProblem) {
    TestKey k;
    struct Case {
        std::string body;
        std::string sentence;
    };
    // Entries are numbered from 0 and the later of two clashing ones is named. A pin without an os
    // clashes with one for any system. Columns depend on the helpers' exact text: the empty
    // manifest is 67 characters, so the x after a space is at column 69. The repeated field is
    // reported at 265, the closing quote of the second "bytes": 65 characters before the entry and
    // 200 within it.
    const std::vector<Case> cases{
        {manifest("", R"("schema": 2, "published": "x")"), "signed but malformed (schema 2, this Studio reads 1)"},
        {manifest("", R"("schema": 1, "published": "  ")"), "signed but malformed (no publication date)"},
        {manifest(entry("kickassembler", "jar", "../5.25")),
         "signed but malformed (entry 0 (kickassembler.jar): the version must be one plain name)"},
        {manifest(entry("kickassembler", "jar", " ")),
         "signed but malformed (entry 0 (kickassembler.jar): no version)"},
        {manifest(entry("acme", "program", "1", R"(, "os": "linux")") + "," +
                  entry("acme", "program", "2", R"(, "os": "linux")")),
         "signed but malformed (entry 1 (acme.program): listed twice)"},
        {manifest(entry("a", "b", "1") + "," + entry("a", "b", "2", R"(, "os": "macos")")),
         "signed but malformed (entry 1 (a.b): listed twice)"},
        {manifest(entry("a", "b", "1", R"(, "os": "beos")")),
         "signed but malformed (entry 0 (a.b): os must be \"macos\", \"windows\" or \"linux\")"},
        {manifest(entry("a", "b", "1", R"(, "bytes": 1)")),
         "signed but malformed (duplicate field `bytes` at line 1 column 265)"},
        {manifest(
             "",
             R"("schema": 1, "published": "x", "studio": {"stable": {"version": "1.6.0-rc.1", "url": "https://a", "sha256": ")" +
                 std::string(64, '0') + R"(", "notes": "https://b"}})"),
         "signed but malformed (studio stable: a stable release cannot carry a prerelease tag)"},
        {manifest(
             "",
             R"("schema": 1, "published": "x", "studio": {"beta": {"version": "1.5", "url": "https://a", "sha256": ")" +
                 std::string(64, '0') + R"(", "notes": "https://b"}})"),
         "signed but malformed (studio beta: the version is not a semantic version)"},
        {manifest("") + " x", "signed but malformed (trailing characters at line 1 column 69)"},
    };
    // The body is signed exactly as sent, so any refusal comes from parsing or validation.
    for (const Case& c : cases)
        EXPECT_EQ(failure_text(accept(c.body, k.sign(c.body), k.public_key)), c.sentence) << c.body;

    // Absolute paths, a leading "./", "..", names that begin with a dot and an empty value are all
    // refused. The loop after this one shows what is still allowed: a lone "." or a doubled slash
    // in the middle of a path.
    for (std::string member : {"/bin/x", "./x", "a/../x", "a/.x", ""})
        EXPECT_EQ(failure_text(accept(manifest(entry("a", "b", "1", ", \"member\": \"" + member + "\"")),
                                      k.sign(manifest(entry("a", "b", "1", ", \"member\": \"" + member + "\""))),
                                      k.public_key)),
                  "signed but malformed (entry 0 (a.b): member must be a relative path inside the install)")
            << member;
    for (std::string member : {"a/./x", "a//x"}) {
        std::string body = manifest(entry("a", "b", "1", ", \"member\": \"" + member + "\""));
        EXPECT_EQ(failure_text(accept(body, k.sign(body), k.public_key)), "accepted") << member;
    }
    // The 11 is the length of "bytes": 10 with its quotes, so exactly that field is swapped. Only
    // part of the answer is compared, since the rest is the parser's wording.
    std::string negative =
        manifest(entry("a", "b", "1").replace(entry("a", "b", "1").find("\"bytes\": 10"), 11, "\"bytes\": -1"));
    EXPECT_NE(failure_text(accept(negative, k.sign(negative), k.public_key)).find("invalid value"), std::string::npos);
    // The counterpart to "listed twice": the same adapter and field may appear once per system
    // when both entries name one.
    std::string windows_and_linux =
        manifest(entry("a", "b", "1", R"(, "os": "windows")") + "," + entry("a", "b", "1", R"(, "os": "linux")"));
    EXPECT_EQ(failure_text(accept(windows_and_linux, k.sign(windows_and_linux), k.public_key)), "accepted");
}

} // namespace
} // namespace studio::manifest::testing
