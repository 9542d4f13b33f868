/*
 * Covers the parts of hosted manifests that need no network or files: merging entries into the
 * built-in pins, ordering versions, wording a status and printing the embedded manifest as JSON.
 * merge() returns the new pins together with notes, and answer() carries those outcomes into a
 * Status, whose text() puts the headline first and one line per note after it. The inputs are
 * plain structs filled in by hand, so no signature is involved. The expected strings are exact, so
 * a change to a label, a built-in version or the wording shows up here.
 */
#include <studio/manifest/hosted.hpp>

#include <gtest/gtest.h>

namespace studio::manifest::testing {
namespace {

// The fields are set by position, so their order must follow hosted::Entry. Cases change os or
// archive on the returned entry.
hosted::Entry linux_entry(std::string adapter, std::string field, std::string version) {
    return hosted::Entry{std::move(adapter),   std::move(field),
                         std::move(version),   "https://mirror.example/KickAssembler.zip",
                         std::string(64, 'b'), 99,
                         std::nullopt,         std::nullopt,
                         std::string("linux")};
}

TEST(ManifestMerge, EntriesChangeOnlyTheHostsPinsAndEachOutcomeIsNoted) {
    hosted::Manifest m;
    m.schema = 1;
    m.published = "2026-12-01";
    m.sequence = 7;
    // 9.0 is higher than the real offer of 5.26, so an entry for another system that was applied
    // by mistake would show in the jar's version.
    hosted::Entry windows = linux_entry("kickassembler", "jar", "9.0");
    windows.os = "windows";
    hosted::Entry mac = linux_entry("kickassembler", "jar", "9.0");
    // An entry that names no os is not applied on this host either. Like the windows one, it
    // leaves no note.
    mac.os.reset();
    hosted::Entry older = linux_entry("vbcc", "ndk", "3.2");
    hosted::Entry seven_zip = linux_entry("kickassembler", "jar", "5.26");
    seven_zip.archive = "7z";
    // The notes expected below follow the order of this list, so moving an entry moves its line.
    m.pins = {windows, mac,       linux_entry("acme", "program", "0.98"),     linux_entry("nothing", "here", "1"),
              older,   seven_zip, linux_entry("kickassembler", "jar", "5.26")};
    auto merged = hosted::merge(builtin_pins(), m);
    // Entries can change a pin but not add one: "nothing.here" leaves the count as it was.
    ASSERT_EQ(merged.pins.size(), builtin_pins().size());
    const Pin* jar = find_pin(merged.pins, "kickassembler", "jar");
    EXPECT_EQ(jar->version, "5.26");
    EXPECT_EQ(jar->url, "https://mirror.example/KickAssembler.zip");
    // The entry carries no member or folder, so these stay as the built-in pin has them while
    // version and address are replaced.
    EXPECT_EQ(jar->member, "KickAss.jar");
    EXPECT_EQ(jar->folder_key, "kickassembler");
    // A pin built from source keeps its embedded version, even though 0.98 is newer than 0.97.
    EXPECT_EQ(find_pin(merged.pins, "acme", "program")->version, "0.97");

    hosted::Status status = hosted::answer(m, true, std::nullopt).status;
    EXPECT_EQ(status.text(), "Tool manifest: hosted #7, published 2026-12-01 — this computer's verified copy\n"
                             "  ignored: ACME is built from source, so its pin stays embedded\n"
                             "  ignored: nothing.here is not a tool this Studio knows\n"
                             "  refused: AmigaOS NDK 3.2 headers 3.2 would downgrade the embedded 3.2R4\n"
                             "  ignored: KickAssembler as \"7z\", which this Studio cannot unpack\n"
                             "  hosted pin: KickAssembler 5.25 → 5.26\n");
    EXPECT_FALSE(status.releases);

    // An entry equal to the pin changes nothing and says nothing.
    hosted::Manifest same = m;
    const Pin& builtin_jar = *find_pin(builtin_pins(), "kickassembler", "jar");
    same.pins = {hosted::Entry{"kickassembler", "jar", builtin_jar.version, builtin_jar.url, builtin_jar.sha256,
                               builtin_jar.bytes, std::nullopt, std::nullopt, std::string("linux")}};
    EXPECT_TRUE(hosted::merge(builtin_pins(), same).notes.empty());
}

TEST(ManifestMerge, PinVersionOrder) {
    struct Case {
        std::string_view offered, pinned;
        bool older;
    };
    // Runs of digits compare as numbers, so 3.9 is older than 3.10 and 007 equals 7. When one
    // version is the start of the other, the shorter is older, as with 1.2 and 1.2.0 or 3.2 and
    // 3.2R4. Equal versions are not older, which lets an entry keep the version it has.
    const Case cases[] = {
        {"3.9", "3.10", true},   {"3.10", "3.9", false}, {"1.2", "1.2.0", true}, {"1.2", "1.2", false},
        {"1.2.0", "1.2", false}, {"0.9h", "0.9i", true}, {"007", "7", false},    {"1a", "1.0", false},
        {"2.0f", "2.0", false},  {"3.2", "3.2R4", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hosted::version_older(c.offered, c.pinned), c.older) << c.offered << " vs " << c.pinned;
}

TEST(ManifestStatus, LinesAndHeadline) {
    hosted::Status none;
    none.failure = hosted::Failure{hosted::failure::Unreachable{"curl failed"}};
    EXPECT_EQ(none.text(),
              "Tool manifest: embedded in this Studio; the network copy was not used: unreachable (curl failed)\n");
    EXPECT_EQ(none.headline(),
              "Tool manifest: embedded in this Studio; the network copy was not used: unreachable (curl failed)");

    // All three parts are set at once to fix their order in the line: the source in force, why the
    // network copy was not used, then the newer copy that was saved. Older takes the offered
    // number first and the verified one second.
    hosted::Status older;
    older.source = hosted::SourceInfo{"May", 7, true};
    older.failure = hosted::Failure{hosted::failure::Older{6, 7}};
    older.newer_saved = 9;
    EXPECT_EQ(older.text(),
              "Tool manifest: hosted #7, published May — this computer's verified copy; the network copy "
              "was not used: it offered #6, older than the verified #7 already on this computer; a newer #9 "
              "is saved and applies at the next start\n");

    hosted::Status no_key;
    no_key.failure = hosted::Failure{hosted::failure::NoKey{}};
    // A missing key alone gives no headline, whereas the other failures above do produce one.
    EXPECT_FALSE(no_key.headline());
}

TEST(EmbeddedManifest, PrintsTheMacAndWindowsDownloadsThatAreNotBuilt) {
    std::string json = hosted::embedded_json();
    std::size_t count = 0;
    // Searching again from at + 1 steps past the match just found, so each pin is counted once by
    // its adapter_id key. The expected number has to be changed along with the set of printed
    // downloads.
    for (auto at = json.find("\"adapter_id\""); at != std::string::npos; at = json.find("\"adapter_id\"", at + 1))
        ++count;
    EXPECT_EQ(count, 24u);
    // The keys of each object come in alphabetical order, which puts pins at the top of the
    // document and adapter_id at the top of each pin. Only this opening part is compared in full.
    const std::string first = "{\n"
                              "  \"pins\": [\n"
                              "    {\n"
                              "      \"adapter_id\": \"kickassembler\",\n"
                              "      \"archive\": \"tar.gz\",\n"
                              "      \"bytes\": 200073404,\n"
                              "      \"field_key\": \"java\",\n"
                              "      \"label\": \"Java runtime (Temurin JDK)\",\n"
                              "      \"member\": \"jdk-21.0.12.1+1/Contents/Home/bin/java\",\n"
                              "      \"os\": \"macos\",\n"
                              "      \"sha256\": \"\",\n"
                              "      \"url\": \"\",\n"
                              "      \"version\": \"21.0.12.1\"\n"
                              "    },\n";
    EXPECT_EQ(json.substr(0, first.size()), first);
    EXPECT_TRUE(json.ends_with("  ],\n  \"published\": \"embedded\",\n  \"schema\": 1,\n  \"sequence\": 0\n}\n"));
    // The search text spans two lines and relies on archive following adapter_id directly with
    // this indentation. ACME is built from source, so it must not appear as a download.
    EXPECT_EQ(json.find("\"acme\",\n      \"archive\": \"tar.gz\""), std::string::npos);
}

} // namespace
} // namespace studio::manifest::testing
