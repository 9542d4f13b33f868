// The compose file named before the window opens is the one libxkbcommon would read at the first key press: the
// user's own (XDG_CONFIG_HOME's, then ~/.config's, then ~/.XCompose), else the locale's through locale.alias and
// compose.dir; one already named stays, and none found leaves the lookup to libxkbcommon.

#include "compose_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace gui {
namespace {

namespace fs = std::filesystem;

// Sets the variables for one case and puts the ones it changed back afterwards.
class Environment {
  public:
    explicit Environment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name.c_str());
            saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
            set(name, value);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_)
            set(name, value);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

struct Case {
    const char* name;
    std::vector<const char*> files; // made below the case's folder
    bool xdg_config = false;        // XDG_CONFIG_HOME names the folder's "xdg"
    const char* named = nullptr;    // XCOMPOSEFILE before
    const char* expected = nullptr; // below the folder; none: XCOMPOSEFILE stays as it was
};

TEST(ComposeFile, TheFileTheFirstKeyWouldReadIsNamedBeforeTheWindowOpens) {
    const Case cases[] = {
        {"the home's config folder",
         {"home/.config/XCompose", "home/.XCompose"},
         false,
         nullptr,
         "home/.config/XCompose"},
        {"the home's own file", {"home/.XCompose"}, false, nullptr, "home/.XCompose"},
        {"XDG_CONFIG_HOME's", {"xdg/XCompose", "home/.config/XCompose"}, true, nullptr, "xdg/XCompose"},
        {"the locale's", {"locale/xx_XX.UTF-8/Compose"}, false, nullptr, "locale/xx_XX.UTF-8/Compose"},
        {"one already named", {"home/.XCompose"}, false, "/elsewhere/Compose", nullptr},
        {"none", {}, false, nullptr, nullptr},
    };
    // The toolkit's tests link no temporary-folder helper: the cases go below the private folder every test
    // program is given.
    const char* own = std::getenv("TAMLORE_TEST_DATA_HOME");
    ASSERT_NE(own, nullptr) << "the test program made no private folder";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = fs::path(own) / "compose-file-test";
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::create_directories(root / "locale");
        std::ofstream(root / "locale/locale.alias") << "# aliases\nxx_XX.utf8:\txx_XX.UTF-8\n";
        std::ofstream(root / "locale/compose.dir") << "# files\nxx_XX.UTF-8/Compose:\t\txx_XX.UTF-8\n";
        for (const char* file : c.files) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "include \"%L\"\n";
        }
        Environment environment({
            {"HOME", (root / "home").string()},
            {"XDG_CONFIG_HOME", c.xdg_config ? std::optional((root / "xdg").string()) : std::nullopt},
            {"XLOCALEDIR", (root / "locale").string()},
            {"LC_ALL", "xx_XX.utf8"},
            {"XCOMPOSEFILE", c.named ? std::optional<std::string>(c.named) : std::nullopt},
        });
        pin_compose_file();
        const char* named = std::getenv("XCOMPOSEFILE");
        if (c.expected) {
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(fs::path(named), root / c.expected);
        } else if (c.named) {
            ASSERT_NE(named, nullptr);
            EXPECT_STREQ(named, c.named);
        } else {
            EXPECT_EQ(named, nullptr);
        }
        fs::remove_all(root);
    }
}

} // namespace
} // namespace gui
