/*
 * Checks how a build context answers questions about settings, tools, machines and passwords by
 * layering a target's own settings over the shared setup. Each test builds a context with
 * make_context, usually from machines_setup and a small JSON text for the target, then asks it
 * directly; no tool is run and no machine is contacted. Many answers have three outcomes that must
 * stay apart: a value, success with nothing in it, and an error sentence meant for the user.
 * Password tests add a keychain in memory, or one that blocks, to see when it is read and how its
 * failures are worded.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>

namespace studio::build {
namespace {

using testing::make_context;
using testing::settings_from;
using testing::setup_from;
using testing::TempFolder;

// The c64u default is u2, which has no password, while u1 has one, so a test can tell a machine
// chosen by name from the default. There is no default for mega65 or apollo. The petcat program is
// only spaces and counts as not set.
constexpr std::string_view machines_setup = R"({
  "tools": {"acme": {"program": "/opt/acme/acme", "define": "SHARED"}, "petcat": {"program": "  "}},
  "machines": [
    {"id": "u1", "name": "Desk Ultimate", "kind": "c64u", "address": "10.0.0.5", "has_password": true},
    {"id": "u2", "name": "Spare", "kind": "c64u", "address": "10.0.0.6"},
    {"id": "m1", "name": "Mega", "kind": "mega65", "address": "10.0.0.7"},
    {"id": "a1", "name": "Vampire", "kind": "apollo", "address": "10.0.0.8", "drawer": "Work:Code"}
  ],
  "defaults": {"c64u": "u2"}
})";

project::Target target_with(std::string_view settings) {
    auto target = testing::acme_target();
    target.settings = settings_from(settings);
    return target;
}

TEST(BuildContext, SettingsComeFromTheTargetThenTheSharedSetup) {
    TempFolder folder;
    // Here define is an empty text over the shared SHARED, n is a number where texts are expected,
    // and both passwords are written as plain settings, which the context must not hand out.
    const auto context = make_context(folder.path(), target_with(R"({"acme": {"define": "", "password": "x", "n": 3},
                                                      "kickassembler": {"password": "secret"}})"),
                                      setup_from(machines_setup));
    EXPECT_EQ(context.setting("acme", "define"), "");      // an empty text hides the shared value
    EXPECT_EQ(context.setting("acme", "n"), std::nullopt); // another type answers nothing, and stops there
    EXPECT_EQ(context.setting("acme", "program"), "/opt/acme/acme");
    EXPECT_EQ(context.setting("acme", "password"), std::nullopt);
    EXPECT_EQ(context.setting("kickassembler", "password"), std::nullopt);
    EXPECT_EQ(context.setting("petcat", "program"), std::nullopt);
    // Neither layer sets a drawer, so this is the built-in default.
    EXPECT_EQ(context.setting("apollo", "drawer"), "Personal:Sources");
    // The page is that of the layer that decides, even when its value is unusable: n answers
    // nothing, yet the Target page is where to correct it.
    EXPECT_EQ(context.setting_page("acme", "n"), "Target");
    EXPECT_EQ(context.setting_page("acme", "program"), "Machine");
}

TEST(BuildContext, AnEmptyProgramSettingFallsThroughToTheInstalledCopy) {
    TempFolder folder;
    const auto installed = folder.write("tools/acme", "");
    auto setup = setup_from(R"({"tools": {}})");
    // The installed copy is recorded apart from the user's own settings, as the lowest choice for
    // tool().
    setup.set_managed("acme", "program", installed.string());
    const auto context = make_context(folder.path(), target_with(R"({"acme": {"program": ""}})"), setup);
    // The two calls differ on purpose: setting() reports the empty text as it stands, while tool()
    // takes it as no choice and goes on to the installed copy.
    EXPECT_EQ(context.setting("acme", "program"), "");
    EXPECT_EQ(context.tool("acme", "program"), installed.string());

    // The same context is asked again after the removal, so tool() has to look at the disk on each
    // call; a remembered answer would still name the deleted file.
    std::filesystem::remove(installed);
    const auto gone = context.tool("acme", "program");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "acme: Studio installed it at " + installed.string() +
                                ", which no longer exists — reinstall it in Studio or set its path in Settings ▸ "
                                "Machine");
}

TEST(BuildContext, MachinesAreFoundByTrimmedNameOfTheWantedKind) {
    TempFolder folder;
    const auto setup = setup_from(machines_setup);
    // Spaces at the ends and letter case are ignored when matching, so this text finds "Desk
    // Ultimate".
    const auto named =
        make_context(folder.path(), target_with(R"({"c64-ultimate": {"machine": "  desk ULTIMATE "}})"), setup);
    ASSERT_TRUE(named.machine("c64-ultimate"));
    EXPECT_EQ(named.machine("c64-ultimate")->value().id, "u1");
    EXPECT_EQ(named.machine_setting("c64-ultimate", "host"), "10.0.0.5");
    // The request carries the target's text untouched, not the name or id of the machine it was
    // matched to.
    EXPECT_EQ(named.run_request("c64-ultimate", {folder / "build/a.prg", "c64-prg"}).machine, "  desk ULTIMATE ");

    // Mega exists but is a mega65, so it does not match, and the sentence lists only machines of
    // the wanted kind.
    const auto wrong_kind = make_context(folder.path(), target_with(R"({"c64-ultimate": {"machine": "Mega"}})"), setup);
    EXPECT_EQ(wrong_kind.machine("c64-ultimate").error(),
              "C64 Ultimate machine “Mega” was not found; machines on the Machine page: Desk Ultimate, Spare");
    // The machine's error wins even over a key the target sets itself.
    const auto both = make_context(
        folder.path(), target_with(R"({"mega65-etherload": {"machine": "Nope", "address": "1.2.3.4"}})"), setup);
    EXPECT_EQ(both.machine_setting("mega65-etherload", "address").error(),
              "MEGA65 machine “Nope” was not found; machines on the Machine page: Mega");

    const auto defaults = make_context(folder.path(), target_with("{}"), setup);
    EXPECT_EQ(defaults.machine("c64-ultimate")->value().id, "u2");
    // The outer value() must succeed: having no machine chosen is an empty answer, not an error.
    EXPECT_EQ(defaults.machine("mega65-etherload").value(), std::nullopt); // no default for the kind
    EXPECT_EQ(defaults.machine("vice-x64sc").value(), std::nullopt);
    // The default u2 is not written into the request; only a machine the target names itself
    // appears there.
    EXPECT_EQ(defaults.run_request("c64-ultimate", {folder / "build/a.prg", "c64-prg"}).machine, std::nullopt);

    const auto none =
        make_context(folder.path(), target_with(R"({"apollo": {"machine": "x"}})"), setup_from(R"({"machines": []})"));
    EXPECT_EQ(none.machine("apollo").error(),
              "Apollo machine “x” was not found; machines on the Machine page: none — add one on the Machine page");
}

TEST(BuildContext, ApolloDrawerComesFromTheTargetTheMachineOrTheDefault) {
    TempFolder folder;
    const auto setup = setup_from(machines_setup);
    EXPECT_EQ(make_context(folder.path(), target_with("{}"), setup_from("{}")).machine_setting("apollo", "drawer"),
              "Personal:Sources");
    EXPECT_EQ(make_context(folder.path(), target_with(R"({"apollo": {"machine": "vampire"}})"), setup)
                  .machine_setting("apollo", "drawer"),
              "Work:Code");
    // A blank drawer in the target does not fall through to the machine's Work:Code: it hides it
    // and answers nothing. Compare the case above, where the key is absent.
    EXPECT_EQ(make_context(folder.path(), target_with(R"({"apollo": {"machine": "vampire", "drawer": "   "}})"), setup)
                  .machine_setting("apollo", "drawer"),
              std::nullopt);
    EXPECT_EQ(make_context(folder.path(), target_with(R"({"apollo": {"machine": "vampire", "drawer": " D: "}})"), setup)
                  .machine_setting("apollo", "drawer"),
              "D:");
}

// The keychain is counted as well as asked, because a needless read could bring up an unlock
// prompt.
TEST(BuildContext, PasswordsComeFromTheKeychainOnlyForMachinesThatHaveOne) {
    TempFolder folder;
    auto keychain = std::make_shared<::run::credentials::MemoryKeychain>();
    const auto setup = setup_from(machines_setup);
    const auto vice = make_context(folder.path(), target_with("{}"), setup, keychain);
    EXPECT_EQ(vice.password("vice-x64sc"), std::nullopt);
    EXPECT_EQ(vice.password("c64-ultimate"), std::nullopt); // the default machine has no password
    EXPECT_EQ(keychain->reads(), 0u);

    const auto desk =
        make_context(folder.path(), target_with(R"({"c64-ultimate": {"machine": "Desk Ultimate"}})"), setup, keychain);
    // The setup says u1 has a password but the keychain holds none, which is an error and not an
    // empty answer.
    const auto missing = desk.password("c64-ultimate");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Desk Ultimate password: ")) << missing.error();

    // Entries are filed under the machine's id, not its name.
    keychain->put_raw("u1", "hunter2");
    EXPECT_EQ(desk.password("c64-ultimate"), "hunter2");
    // One failure is queued for the next read; its reason must survive into the sentence, after
    // the machine's name.
    keychain->fail_next(::run::credentials::MemoryKeychain::Operation::Get, "locked");
    const auto refused = desk.password("c64-ultimate");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Desk Ultimate password: ")) << refused.error();
    EXPECT_NE(refused.error().find("locked"), std::string::npos) << refused.error();
}

// A keychain that never answers, as one waiting on its unlock prompt would.
class StuckKeychain final : public ::run::credentials::Keychain {
  public:
    using CredentialError = ::run::credentials::CredentialError;
    std::expected<void, CredentialError> set(std::string_view, std::string_view) override { return {}; }
    std::expected<void, CredentialError> remove(std::string_view) override { return {}; }
    std::expected<std::vector<std::string>, CredentialError> set_shared(std::string_view, std::string_view) override {
        return std::vector<std::string>{};
    }
    std::vector<std::string> family_installed() const override { return {}; }
    std::expected<std::optional<std::string>, ::run::credentials::CredentialError>
    get(std::string_view) const override {
        std::unique_lock lock(mutex_);
        // The flag is tested under the lock, so a get that begins after release() returns at once
        // and a spurious wake-up goes back to waiting.
        released_.wait(lock, [&] { return release_; });
        return std::optional<std::string>("late");
    }
    void release() {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }

  private:
    // Mutable because get() is const and still has to lock and wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    bool release_ = false;
};

TEST(BuildContext, AKeychainThatDoesNotAnswerGivesASentenceInsteadOfHanging) {
    TempFolder folder;
    auto keychain = std::make_shared<StuckKeychain>();
    auto context = make_context(folder.path(), target_with(R"({"c64-ultimate": {"machine": "Desk Ultimate"}})"),
                                setup_from(machines_setup), keychain);
    // A short wait keeps the test quick. As get() blocks until release(), an answer can come back
    // only if the read runs on another thread.
    context.set_keychain_wait(std::chrono::milliseconds(50));
    const auto answer = context.password("c64-ultimate");
    // Released before the assertions: a failing ASSERT leaves the test at once, and the blocked
    // reader would then wait for good.
    keychain->release();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Desk Ultimate password: the keychain did not answer in time — unlock it if it asks, "
                              "then try again");
}

} // namespace
} // namespace studio::build
