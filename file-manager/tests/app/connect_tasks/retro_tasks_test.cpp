/*
 * Exercises the connect functions for networked and cabled retro machines and checks both what
 * they return and what the router holds afterwards. A successful connect returns the root with its
 * entries and leaves a provider registered under the returned id. A failed one returns a message
 * for the user. The success path runs against a local FTP test device, the failure paths against a
 * provider that refuses every listing or against unusable arguments.
 */
#include <file_manager/app/connect_tasks/retro_tasks.hpp>

#include "ftp_device.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

TEST(RetroConnect, AnUltimateOpensAtItsRootAndAReconnectReplacesIt) {
    testing::TempFolder folder;
    test_support::FtpDevice device(folder.path());
    std::ofstream(device.root() / "GAME.PRG") << "x";
    fs::create_directory(device.root() / "Usb0");
    ProviderRouter router;
    auto connected = connect_work::ultimate(router, "  127.0.0.1 ", device.port(), std::nullopt);
    ASSERT_TRUE(connected) << connected.error().message;
    EXPECT_EQ(connected->id, "ultimate:127.0.0.1");
    EXPECT_EQ(connected->host, "127.0.0.1");
    EXPECT_FALSE(connected->label.empty());
    EXPECT_EQ(connected->root.id.opaque, "/");
    EXPECT_EQ(connected->entries.size(), 2u);
    // Kept for comparison with the provider found under the same id after the second connect.
    auto first = router.provider_for(ProviderId::make("ultimate:127.0.0.1"));
    ASSERT_TRUE(first);

    auto again = connect_work::ultimate(router, "127.0.0.1", device.port(), std::nullopt);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_NE(router.provider_for(ProviderId::make("ultimate:127.0.0.1")), first);

    // Three spaces trim to nothing, which is answered with a prompt to the user.
    auto blank = connect_work::ultimate(router, "   ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "Enter the Ultimate's host name or address.");
}

// A machine that answers but whose root cannot be listed.
class UnlistableProvider final : public Provider {
  public:
    // The test asks the router for this same id after the failed connect.
    ProviderId id() const override { return ProviderId::make("apollo:v4"); }
    Result<std::vector<Location>> root_locations() const override { return refuse(); }
    Result<Location> describe_location(const LocationId&) const override { return refuse(); }
    Result<std::vector<Entry>> list(const LocationId&) const override { return refuse(); }
    Result<Location> child_location(const EntryId&) const override { return refuse(); }
    Result<Location> open_location(const EntryId&) const override { return refuse(); }
    Result<std::optional<Location>> parent_location(const LocationId&) const override { return refuse(); }
    Result<Entry> create_directory(const LocationId&, std::string_view) const override { return refuse(); }
    Result<Entry> create_file(const LocationId&, std::string_view) const override { return refuse(); }
    Result<Entry> rename(const EntryId&, std::string_view) const override { return refuse(); }
    Result<DeleteOutcome> remove(const EntryId&, bool, bool) const override { return refuse(); }
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId&) const override { return refuse(); }
    Result<ExclusiveFile> create_file_exclusive(const LocationId&, std::string_view) const override { return refuse(); }
    Result<Entry> move_within(const EntryId&, const LocationId&, std::string_view) const override { return refuse(); }

  private:
    // The bare unexpected value converts to each Result type above, so one function serves all the
    // overrides.
    static std::unexpected<ProviderError> refuse() {
        return fail(ProviderErrorKind::PermissionDenied, "The volume list is not readable.");
    }
};

TEST(RetroConnect, AMachineWhoseRootCannotBeListedIsNeverRegistered) {
    ProviderRouter router;
    auto provider = std::make_shared<UnlistableProvider>();
    RetroConnection target{"apollo:v4", "v4", "ApolloExplorer 1.2.3", Location{}, {}};
    target.root.id = LocationId::make(provider->id(), "");
    // The machine counts as having answered here, so what is left is listing its root. The
    // provider's error must come through unchanged, and the id must stay out of the router.
    auto failed = connect_work::finish_retro(router, connect_work::Answered{provider, target});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "The volume list is not readable.");
    EXPECT_FALSE(router.is_registered(ProviderId::make("apollo:v4")));

    // Both calls below are turned down because of their arguments: a blank host, then a tool path
    // where no file exists.
    auto refused = connect_work::apollo(router, "  ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Enter the Apollo's host name or address.");
    auto missing_tool = connect_work::mega65(router, "/nonexistent/mega65_ftp", std::nullopt);
    ASSERT_FALSE(missing_tool);
    EXPECT_EQ(missing_tool.error().message,
              "mega65_ftp is not at /nonexistent/mega65_ftp \u2014 set the tool path in Connections.");
}

} // namespace
} // namespace file_manager
