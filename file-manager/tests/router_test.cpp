/*
 * Checks how the router picks a provider by the id inside a location, and what it answers when
 * that id is unknown. NamedProvider stands in for a connected machine and puts its tag into its
 * answers, which shows which registration was reached. Each test has its own router, so
 * registrations do not carry over from one to the next.
 */
#include <file_manager/sources/router.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager {
namespace {

// A provider that answers every call with its own name, so forwarding can be seen.
class NamedProvider final : public Provider {
  public:
    // The id is what the router looks up, while the tag tells apart two providers registered under
    // the same id.
    explicit NamedProvider(std::string id, std::string tag = "") : id_(std::move(id)), tag_(std::move(tag)) {}
    ProviderId id() const override { return ProviderId::make(id_); }
    Result<std::vector<Location>> root_locations() const override {
        return std::vector<Location>{Location{.id = LocationId::make(id(), "/"), .name = tag_}};
    }
    // The kind and display path set here are the two values that location_context is later
    // expected to return as a pair.
    Result<Location> describe_location(const LocationId& l) const override {
        return Location{.id = l, .name = tag_, .display_path = "host:/" + tag_, .kind = LocationKind::RetroTarget};
    }
    Result<std::vector<Entry>> list(const LocationId&) const override {
        return std::vector<Entry>{Entry{.name = tag_}};
    }
    Result<Location> child_location(const EntryId&) const override { return no(); }
    Result<Location> open_location(const EntryId&) const override { return no(); }
    Result<std::optional<Location>> parent_location(const LocationId&) const override { return no(); }
    Result<Entry> create_directory(const LocationId&, std::string_view) const override { return no(); }
    Result<Entry> create_file(const LocationId&, std::string_view) const override { return no(); }
    Result<Entry> rename(const EntryId&, std::string_view) const override { return no(); }
    Result<DeleteOutcome> remove(const EntryId&, bool, bool) const override { return no(); }
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId&) const override { return no(); }
    Result<ExclusiveFile> create_file_exclusive(const LocationId&, std::string_view) const override { return no(); }
    // Succeeds, unlike the calls around it, so that a move within one provider can be seen to
    // arrive.
    Result<Entry> move_within(const EntryId&, const LocationId&, std::string_view) const override {
        return Entry{.name = "moved by " + tag_};
    }

  private:
    // The bare error converts to each of the Result types above, so one helper serves all the
    // refused calls.
    std::unexpected<ProviderError> no() const { return fail(ProviderErrorKind::Other, tag_); }
    std::string id_;
    std::string tag_;
};

TEST(ProviderRouter, KnowsLocalAndTheImageProvidersFromTheStart) {
    ProviderRouter router;
    EXPECT_EQ(router.id().text(), "router");
    for (const char* id : {"local", "cbm-image", "amiga-image"}) {
        EXPECT_TRUE(router.is_registered(ProviderId::make(id))) << id;
    }
    EXPECT_FALSE(router.is_registered(ProviderId::make("ultimate:c64")));
    auto roots = router.root_locations();
    ASSERT_TRUE(roots) << roots.error().message;
    // The number of roots is not the number of providers: three ids are registered here, yet two
    // roots come back.
    EXPECT_EQ(roots->size(), 2u);
}

TEST(ProviderRouter, UnknownProvidersAreNotConnected) {
    ProviderRouter router;
    const LocationId remote = LocationId::make(ProviderId::make("ultimate:192.168.1.64"), "/");
    auto listed = router.list(remote);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, ProviderErrorKind::Unavailable);
    // The message names the source as the user knows it, without the "ultimate:" prefix.
    EXPECT_EQ(listed.error().message, "'192.168.1.64' is not connected.");
    auto context = router.location_context(remote);
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error().message, "'192.168.1.64' is not connected.");
    EXPECT_FALSE(router.local_path(EntryId{remote, "/x"}));
}

TEST(ProviderRouter, SourcesAreShownAsTheUserNamedThem) {
    // The part after the colon is shown, with two exceptions: "mega65:discovered" holds no address
    // and becomes MEGA65, and an id with nothing after its colon is shown whole, so the name is
    // never blank in these cases.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ultimate:192.168.1.64", "192.168.1.64"},
        {"apollo:vampire.local", "vampire.local"},
        {"mega65:10.0.0.65", "10.0.0.65"},
        {"mega65:discovered", "MEGA65"},
        {"local", "local"},
        {"ultimate:", "ultimate:"},
    };
    for (const auto& [id, shown] : cases)
        EXPECT_EQ(shown_source(ProviderId::make(id)), shown) << id;
}

TEST(ProviderRouter, MovesBetweenProvidersNeedACopy) {
    disk::cbm::testing::TempFolder folder;
    std::ofstream(folder / "f") << "x";
    ProviderRouter router;
    const EntryId local{local_location_id(folder.path()), (folder / "f").native()};
    // Source and target belong to different providers, so the router refuses with CrossDevice, the
    // kind that tells the caller to copy instead. The file must still be in its old place
    // afterwards.
    auto moved = router.move_within(local, LocationId::make(ProviderId::make("cbm-image"), "/x.d64"), "f");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, ProviderErrorKind::CrossDevice);
    EXPECT_EQ(moved.error().message, "'local' and 'cbm-image' are different providers; the move needs a copy.");
    EXPECT_TRUE(std::filesystem::exists(folder / "f"));
    EXPECT_EQ(router.local_path(local), folder / "f");
}

TEST(ProviderRouter, RegisterReplacesUnregisterForgetsAndLocalStaysLocal) {
    ProviderRouter router;
    const ProviderId apollo = ProviderId::make("apollo:amiga");
    router.register_provider(std::make_shared<NamedProvider>("apollo:amiga", "first"));
    // Registering the same id again replaces the earlier provider, so the answers below carry the
    // tag "second".
    router.register_provider(std::make_shared<NamedProvider>("apollo:amiga", "second"));
    const LocationId there = LocationId::make(apollo, "Work:");
    auto listed = router.list(there);
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)[0].name, "second");
    auto context = router.location_context(there);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->first, LocationKind::RetroTarget);
    EXPECT_EQ(context->second, "host:/second");
    auto moved = router.move_within(EntryId{there, "a"}, there, "b");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->name, "moved by second");
    auto roots = router.root_locations();
    ASSERT_TRUE(roots);
    // The two roots a new router has, plus the one NamedProvider returns.
    EXPECT_EQ(roots->size(), 3u);

    // The result says whether something was removed, so repeating the call gives false. The local
    // provider cannot be removed at all.
    EXPECT_TRUE(router.unregister(apollo));
    EXPECT_FALSE(router.unregister(apollo));
    EXPECT_FALSE(router.unregister(ProviderId::make("local")));

    // A provider claiming the id "local" is not taken in: lookups still return the router's own
    // local provider.
    router.register_provider(std::make_shared<NamedProvider>("local", "impostor"));
    EXPECT_EQ(router.provider_for(ProviderId::make("local")), router.local());
}

} // namespace
} // namespace file_manager
