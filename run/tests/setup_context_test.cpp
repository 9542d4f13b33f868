/*
 * Covers the lookups a SetupContext answers from a set-up file and a keychain: machine settings,
 * passwords and tool paths. The fixture writes one file and make reads a context from it,
 * optionally with a machine of its own; RequestContext wraps a context and puts the requested
 * machine first. A lookup gives a value, possibly none, or an error text that is compared word for
 * word.
 */
#include "run/context/setup_context.hpp"
#include "run/credentials/memory_keychain.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

namespace run::context {
namespace {

using credentials::MemoryKeychain;
using testing::TempDir;

// The order of the members matters: `file` is initialised by writing into `dir`, so `dir` must be
// declared first. The keychain is shared with the contexts, so a case can still add passwords or
// failures after make.
struct ContextFixture : ::testing::Test {
    TempDir dir;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    setup::SetupFile file{dir.write("config.json", R"({
    "machines": [
      {"id": "m1", "name": "Desk", "kind": "c64u", "address": " desk.local "},
      {"id": "m2", "name": "Lab", "kind": "c64u", "address": "lab", "has_password": true},
      {"id": "m3", "name": "Vamp", "kind": "apollo", "address": "v"}
    ],
    "defaults": {"c64u": "m1"},
    "tools": {"fs-uae": {"program": " /x/fs-uae ", "managed": {"config": "/gone"}}}
  })")};

    SetupContext make(std::optional<std::string> machine = std::nullopt) {
        return SetupContext::read(file, keychain, std::move(machine), "Emulators").value();
    }
};

TEST_F(ContextFixture, MachineSelection) {
    auto context = make();
    EXPECT_EQ(context.machine_setting("c64-ultimate", "host").value(), "desk.local");
    EXPECT_EQ(context.machine_setting_for("c64-ultimate", "address", std::string("  lab  ")).value(), "lab");
    // Only machines of the target's kind are candidates. "Vamp" exists but is an Apollo, so it is
    // not found and the message lists just Desk and Lab.
    EXPECT_EQ(context.machine_setting_for("c64-ultimate", "host", std::string("Vamp")).error(),
              "C64 Ultimate machine “Vamp” was not found; machines on the Machine page: Desk, Lab");
    EXPECT_EQ(context.machine_setting_for("mega65-etherload", "address", std::string("x")).error(),
              "MEGA65 machine “x” was not found; machines on the Machine page: none — add one on the Machine page");
    EXPECT_EQ(context.machine_setting("vice-x64sc", "host").value(), std::nullopt);
    // Without a named machine, having none of the kind is no error, unlike the named "x" above.
    EXPECT_EQ(context.machine_setting("mega65-etherload", "address").value(), std::nullopt);
    // The file stores no drawer for the Apollo, so this is the fallback.
    EXPECT_EQ(context.machine_setting("apollo", "drawer").value(), "Personal:Sources");
    EXPECT_EQ(context.setting_page("anything", "x"), "Emulators");

    // The context's own machine answers when the caller names none.
    EXPECT_EQ(make(std::string("LAB")).machine_setting("c64-ultimate", "host").value(), "lab");
}

TEST_F(ContextFixture, RequestMachineWinsOverPlannersChoice) {
    auto context = make(std::string("Desk"));
    const std::optional<std::string> requested = std::string("Lab");
    RequestContext request(context, requested);
    EXPECT_EQ(request.machine_setting_for("c64-ultimate", "host", std::string("Desk")).value(), "lab");
}

TEST_F(ContextFixture, PasswordsOnlyForFlaggedMachines) {
    auto context = make();
    // Desk lacks `has_password`, so the keychain is not even asked, as the read count of 0 shows.
    EXPECT_EQ(context.password("c64-ultimate").value(), std::nullopt);
    EXPECT_EQ(keychain->reads(), 0u);
    EXPECT_EQ(context.password_for("c64-ultimate", std::string("Lab")).error(),
              "Lab password: the keychain has no password for “Lab” — set it again in its settings");
    // Passwords are stored under the machine's id, not its name. The existing context finds this
    // one because it asks the keychain at each lookup.
    keychain->put_raw("m2", "pw");
    EXPECT_EQ(context.password_for("c64-ultimate", std::string("Lab")).value(), "pw");
    keychain->fail_next(MemoryKeychain::Operation::Get, "locked");
    EXPECT_EQ(context.password_for("c64-ultimate", std::string("Lab")).error(),
              "Lab password: the system keychain refused: locked");
}

TEST_F(ContextFixture, ToolsThroughPickTool) {
    auto context = make();
    EXPECT_EQ(context.tool("fs-uae", "program").value(), "/x/fs-uae");
    // A managed path must exist on disk; a missing one is an error rather than an unset value.
    EXPECT_EQ(context.tool("fs-uae", "config").error(),
              "fs-uae: Studio installed it at /gone, which no longer exists — reinstall it in Studio or set "
              "its path in "
              "Settings ▸ Emulators");
}

TEST_F(ContextFixture, UnreadableSetupIsTheSetupErrorText) {
    setup::SetupFile broken(dir.write("broken.json", "[1]"));
    // Reads directly because make calls value(), which would throw here instead of giving the
    // error.
    EXPECT_EQ(SetupContext::read(broken, keychain, std::nullopt, "Machine").error(),
              "the setup file " + (dir / "broken.json").string() +
                  " cannot be read (the top level is not a JSON object); it is left untouched — fix or move it");
}

} // namespace
} // namespace run::context
