#include "temp_folder.hpp"

#include <studio/project/manifest.hpp>

#include <gtest/gtest.h>

namespace studio::project {
namespace {
using testing::read_file;

std::string data(const std::string& name) {
    return read_file(std::string(TAMLORE_TEST_DATA_DIR) + "/project/" + name);
}

TEST(ManifestJson, WrittenFileRoundTripsByteForByte) {
    const std::string text = data("full.json");
    const auto manifest = read_manifest(text);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(write_manifest(*manifest).value(), text);
}

TEST(ManifestJson, OlderShapesAndUnknownKeysAreRewrittenInTheCurrentShape) {
    const auto manifest = read_manifest(data("older_shapes.json"));
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    const Target& game = manifest->targets.at(0);
    ASSERT_EQ(game.assets.size(), 3u);
    EXPECT_EQ(game.assets[0], (Asset{"gfx/logo.prg", AssetKind::File, std::nullopt}));
    EXPECT_EQ(game.assets[1].kind, AssetKind::FolderContents);
    EXPECT_EQ(game.assets[2].name, "README");
    EXPECT_EQ(manifest->targets.at(1).distribution->program_name, std::nullopt);
    EXPECT_EQ(manifest->targets.at(1).command, std::nullopt);
    // Keys in any order, bare-string assets, "kind": "file", nulls and unknown keys: the same file.
    EXPECT_EQ(write_manifest(*manifest).value(), data("full.json"));
}

TEST(ManifestJson, RequiredKeysOnlyWriteEmptyListsAndObjectsButNoOptionalKeys) {
    const auto manifest = read_manifest(data("minimal.json"));
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(write_manifest(*manifest).value(), "{\n"
                                                 "  \"version\": 1,\n"
                                                 "  \"name\": \"tiny\",\n"
                                                 "  \"default_target\": \"t\",\n"
                                                 "  \"targets\": [\n"
                                                 "    {\n"
                                                 "      \"name\": \"t\",\n"
                                                 "      \"machine\": \"amiga\",\n"
                                                 "      \"language\": \"c\",\n"
                                                 "      \"dialect\": \"c\",\n"
                                                 "      \"toolchain\": \"vbcc\",\n"
                                                 "      \"run_target\": \"amiberry\",\n"
                                                 "      \"entry\": \"main.c\",\n"
                                                 "      \"source_roots\": [],\n"
                                                 "      \"settings\": {}\n"
                                                 "    }\n"
                                                 "  ]\n"
                                                 "}\n");
}

TEST(ManifestJson, APathThatIsNotUtf8StopsTheWriting) {
    auto manifest = read_manifest(data("minimal.json")).value();
    manifest.targets[0].source_roots.push_back(std::string("caf\xE9"));
    EXPECT_EQ(write_manifest(manifest).error(), "path contains invalid UTF-8 characters");
    manifest.targets[0].source_roots.clear();
    manifest.folders.push_back(std::string("\xFF"));
    EXPECT_EQ(write_manifest(manifest).error(), "path contains invalid UTF-8 characters");
}

// Each bad file, and the reader's text with where it stopped.
TEST(ManifestJson, ReaderErrorsNameTheirLineAndColumn) {
    const std::string target = R"({"name":"a","machine":"c64","language":"l","dialect":"d","toolchain":"t",)"
                               R"("run_target":"r","entry":"main.asm")";
    const auto manifest = [](const std::string& targets) {
        return R"({"version":1,"name":"n","default_target":"a","targets":[)" + targets + "]}";
    };
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"two objects", data("minimal.json") + "{}", "trailing characters at line 3 column 1"},
        {"text after the object", manifest(target + "}") + " x", "trailing characters at line 1 column 169"},
        {"missing version", R"({"name":"n","default_target":"a","targets":[)" + target + "}]}",
         "missing field `version` at line 1 column 155"},
        {"target without entry", manifest(target.substr(0, target.find(",\"entry\"")) + "}"),
         "missing field `entry` at line 1 column 146"},
        {"distribution without disk_id", manifest(target + R"(,"distribution":{"format":"d64","disk_name":"X"}})"),
         "missing field `disk_id` at line 1 column 212"},
        {"unknown format", manifest(target + R"(,"distribution":{"format":"d71","disk_name":"X","disk_id":"ZK"}})"),
         "unknown variant `d71`, expected `d64` or `d81` at line 1 column 195"},
        {"asset of a number", manifest(target + R"(,"assets":[5]})"),
         "data did not match any variant of untagged enum Repr at line 1 column 177"},
        {"asset of an unknown kind", manifest(target + R"(,"assets":[{"source":"a","kind":"folder"}]})"),
         "data did not match any variant of untagged enum Repr at line 1 column 206"},
        {"asset without source", manifest(target + R"(,"assets":[{"name":"x"}]})"),
         "data did not match any variant of untagged enum Repr at line 1 column 188"},
        {"asset with its source twice", manifest(target + R"(,"assets":[{"source":"a","source":"b"}]})"),
         "data did not match any variant of untagged enum Repr at line 1 column 203"},
        {"asset with a numeric name", manifest(target + R"(,"assets":[{"source":"a","name":7}]})"),
         "data did not match any variant of untagged enum Repr at line 1 column 199"},
        {"name of a number", R"({"version":1,"name":5,"default_target":"a","targets":[)" + target + "}]}",
         "invalid type: integer `5`, expected a string at line 1 column 21"},
        {"targets of an object", R"({"version":1,"name":"n","default_target":"a","targets":{}})",
         "invalid type: map, expected a sequence at line 1 column 55"},
        {"target of a number", R"({"version":1,"name":"n","default_target":"a","targets":[5]})",
         "invalid type: integer `5`, expected struct Target at line 1 column 57"},
        {"version of a text", R"({"version":"1","name":"n","default_target":"a","targets":[)" + target + "}]}",
         "invalid type: string \"1\", expected u32 at line 1 column 14"},
        {"manifest of a text", R"("tamlore")",
         "invalid type: string \"tamlore\", expected struct ProjectManifest at line 1 column 9"},
        {"distribution of a number", manifest(target + R"(,"distribution":5})"),
         "invalid type: integer `5`, expected struct Distribution at line 1 column 181"},
        {"source roots of a text", manifest(target + R"(,"source_roots":"src"})"),
         "invalid type: string \"src\", expected a sequence at line 1 column 185"},
        {"version twice", R"({"version":1,"version":1,"name":"n","default_target":"a","targets":[)" + target + "}]}",
         "duplicate field `version` at line 1 column 22"},
    };
    for (const auto& c : cases) {
        const auto read = read_manifest(c.text);
        ASSERT_FALSE(read.has_value()) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what;
    }
}

TEST(ManifestJson, ErrorsInAPrettyFileCountLines) {
    std::string text = data("full.json");
    // Drop the first target's entry: the error stands at that target's closing brace.
    const std::string entry_line = "      \"entry\": \"src/main.asm\",\n";
    text.erase(text.find(entry_line), entry_line.size());
    EXPECT_EQ(read_manifest(text).error(), "missing field `entry` at line 51 column 5");

    const auto syntax = read_manifest("{\n  \"version\": 1\n  \"name\": \"x\"\n}\n");
    ASSERT_FALSE(syntax.has_value());
    EXPECT_TRUE(syntax.error().message().ends_with(" at line 3 column 3")) << syntax.error();
}

} // namespace
} // namespace studio::project
