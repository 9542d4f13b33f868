/*
 * Checks where settings files live and how they are loaded and saved. Loading always yields a
 * usable value, with a reason when the file was unusable and a flag for whether it existed. Saving
 * is checked for its exact bytes, for following a symbolic link, and for leaving the old file and
 * no stray files behind when it fails. Each test works in a temporary folder or under a changed
 * HOME.
 */
#include <core/config/settings_file.hpp>

#include "support/env_guard.hpp"
#include "support/python.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The defaults matter: tests recognise a failed load by finding 1280 or "neon-retro" again. The
// tree field takes arbitrary JSON, which lets tests nest as deep as they like.
struct Prefs {
    std::string theme = "neon-retro";
    std::uint32_t width = 1280;
    float font_size = 15.0f;
    std::vector<std::string> recent;
    std::map<std::string, core::json::Value> extra;
    core::json::Value tree;
};

} // namespace

template <> struct core::json::Schema<Prefs> {
    static const Record<Prefs>& record() {
        // Every field is optional, so "{}" is a valid file and a partial file keeps the defaults
        // for the rest.
        static const Record<Prefs> r{"Prefs",
                                     {optional("theme", &Prefs::theme), optional("width", &Prefs::width),
                                      optional("font_size", &Prefs::font_size), optional("recent", &Prefs::recent),
                                      optional("extra", &Prefs::extra), optional("tree", &Prefs::tree)}};
        return r;
    }
};

namespace {

using core::testing::TempDir;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Sorted because a directory is read in no particular order. Comparing the full list also reveals
// a temporary file left behind.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsPaths, HomeDecidesAndEmptyHomeMeansTheWorkingFolder) {
    {
        core::testing::EnvGuard home("HOME", "/home/someone");
        EXPECT_EQ(core::config::config_path("tamlore-editor"), "/home/someone/.config/tamlore-editor/config.json");
        EXPECT_EQ(core::config::home_dir(), fs::path("/home/someone"));
    }
    // An unset HOME and an empty one behave alike: the path starts at "." while home_dir reports
    // nothing.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        core::testing::EnvGuard home("HOME", value);
        EXPECT_EQ(core::config::config_path("tamlore-corvana"), "./.config/tamlore-corvana/config.json");
        EXPECT_FALSE(core::config::home_dir().has_value());
    }
}

TEST(SettingsFile, MissingFileGivesDefaultsSilentlyAndTheFirstSaveCreatesTheFolders) {
    TempDir dir;
    core::testing::EnvGuard home("HOME", dir.path().c_str());
    auto [prefs, reason] = core::config::load_reporting<Prefs>("tamlore-editor");
    EXPECT_EQ(prefs.theme, "neon-retro");
    // A missing file is no error, so no reason is given; only the existed flag tells it from a
    // file that was read.
    EXPECT_FALSE(reason.has_value());
    EXPECT_FALSE(core::config::load_from_reporting<Prefs>(core::config::config_path("tamlore-editor")).existed);

    prefs.theme = "amber";
    core::config::save("tamlore-editor", prefs);
    EXPECT_EQ(core::config::load<Prefs>("tamlore-editor").theme, "amber");
    EXPECT_EQ(names_in(dir.path() / ".config" / "tamlore-editor"), std::vector<std::string>{"config.json"});
}

struct BadFile {
    const char* name;
    std::string content;
    const char* reason;
};

// Each case must give the defaults and its exact reason, and leave the file's bytes as they were.
TEST(SettingsFile, UnusableFilesGiveDefaultsAndAReasonAndStayUntouched) {
    TempDir dir;
    // In "latin1" the byte E9 is followed by a quote and not by a continuation byte, so it is not
    // UTF-8. In "deep" the object and 127 arrays make 128 levels; the text before the arrays is 9
    // characters long, so the last opening bracket is at column 136.
    const BadFile cases[] = {
        {"empty", "", "EOF while parsing a value at line 1 column 0"},
        {"brace", "{", "EOF while parsing an object at line 1 column 1"},
        {"after", "{}\n{}", "trailing characters at line 2 column 1"},
        {"type", "{\n  \"width\": \"wide\"\n}", "invalid type: string \"wide\", expected u32 at line 2 column 17"},
        {"latin1", "{\"theme\": \"caf\xe9\"}", "stream did not contain valid UTF-8"},
        {"deep", "{\"tree\": " + std::string(127, '[') + std::string(127, ']') + "}",
         "recursion limit exceeded at line 1 column 136"},
    };
    for (const auto& c : cases) {
        auto path = dir.path() / c.name;
        spit(path, c.content);
        auto loaded = core::config::load_from_reporting<Prefs>(path);
        EXPECT_EQ(loaded.reason.value_or("(none)"), c.reason) << c.name;
        EXPECT_TRUE(loaded.existed);
        EXPECT_EQ(loaded.value.width, 1280u);
        EXPECT_EQ(slurp(path), c.content);
    }
    auto ok = dir.path() / "ok";
    // One array fewer makes 127 levels, the deepest the reader accepts.
    spit(ok, "{\"tree\": " + std::string(126, '[') + std::string(126, ']') + "}");
    EXPECT_FALSE(core::config::load_from_reporting<Prefs>(ok).reason.has_value());

    fs::create_directory(dir.path() / "folder.json");
    EXPECT_EQ(core::config::load_from_reporting<Prefs>(dir.path() / "folder.json").reason, "Is a directory");
}

TEST(SettingsFile, SavesArePythonsPrettyLayoutByteForByteWithoutFinalNewline) {
    TempDir dir;
    auto path = dir.path() / "config.json";
    Prefs prefs;
    // Quotes, a backslash, a tab and a two-byte character exercise both the escapes and the text
    // that must stay unescaped.
    prefs.recent = {"/tmp/a \"quoted\" \\ path", "caf\xc3\xa9\ttab"};
    // Empty arrays and objects are included because a pretty printer has to treat them apart from
    // filled ones.
    prefs.extra["zeta"] = core::json::Value(core::json::Value::Object{{"b", 2}, {"a", core::json::Value::Array{}}});
    prefs.extra["alpha"] = core::json::Value(core::json::Value::Object{});
    prefs.tree = core::json::Value(core::json::Value::Array{1, "x\x01", nullptr, true});
    ASSERT_TRUE(core::config::save_to(path, prefs));
    std::string first = slurp(path);
    // The second save goes over an existing file and must produce the same bytes.
    ASSERT_TRUE(core::config::save_to(path, prefs));
    EXPECT_EQ(slurp(path), first);
    EXPECT_NE(first.back(), '\n');
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});

    const std::string script = "import json,sys\n"
                               "v=json.loads(sys.stdin.read())\n"
                               "sys.stdout.write(json.dumps(v, indent=2, ensure_ascii=False))";
    // Python parses the text and prints it again; equal output means that indentation, escapes and
    // empty containers match its layout. With ensure_ascii off, Python leaves the accented letter
    // as it is.
    EXPECT_EQ(core::testing::python(script, first), first);
}

TEST(SettingsFile, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    fs::create_directory(dir.path() / "conf");
    spit(dir.path() / "real" / "settings.json", "{}");
    fs::create_symlink(dir.path() / "real" / "settings.json", dir.path() / "conf" / "config.json");
    Prefs prefs;
    prefs.width = 99;
    ASSERT_TRUE(core::config::save_to(dir.path() / "conf" / "config.json", prefs));
    // Renaming a new file onto the link would have replaced the link itself, so the save has to
    // work on its target.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "conf" / "config.json"));
    EXPECT_EQ(core::config::load_from_reporting<Prefs>(dir.path() / "conf" / "config.json").value.width, 99u);
    // The target's folder must hold no temporary file either.
    EXPECT_EQ(names_in(dir.path() / "real"), std::vector<std::string>{"settings.json"});
}

TEST(SettingsFile, FailedSavesLeaveTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    auto path = dir.path() / "config.json";
    spit(path, "{\"width\": 5}");
    // The last part of this path is "..", which cannot name a file.
    EXPECT_EQ(core::config::save_to(dir.path() / "sub" / "..", Prefs{}).error().message,
              "config path has no file name");

    // A tree deeper than the reader takes back is refused before anything is written.
    Prefs deep;
    core::json::Value v = core::json::Value::Array{};
    // The first array and 130 wrappings make 131 levels, and the enclosing object one more, well
    // past the 127 that can be read.
    for (int i = 0; i < 130; ++i) {
        v = core::json::Value(core::json::Value::Array{v});
    }
    deep.tree = v;
    auto refused = core::config::save_to(path, deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message.rfind("settings would not read back: recursion limit exceeded", 0), 0u);
    // The refusal must come before the old file is touched.
    EXPECT_EQ(slurp(path), "{\"width\": 5}");

    // A folder where the file should go: the rename fails.
    fs::create_directory(dir.path() / "taken.json");
    // The target is a folder, which a rename cannot replace with a file.
    EXPECT_FALSE(core::config::save_to(dir.path() / "taken.json", Prefs{}));
    // A file where the folder should go: creating the folder fails.
    EXPECT_FALSE(core::config::save_to(path / "inner.json", Prefs{}));
    EXPECT_EQ(slurp(path), "{\"width\": 5}");
    // The "sub" folder comes from the first refused save, which creates the parent folder although
    // it then fails.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"config.json", "sub", "taken.json"}));
}

} // namespace
