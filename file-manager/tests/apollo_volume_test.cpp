#include <file_manager/apollo_volume/apollo_volume_provider.hpp>

#include "apollo_peer.hpp"

#include "reading.hpp"

#include <gtest/gtest.h>

namespace file_manager {
namespace {

using test_support::read_all;
using test_support::slurp;

using transfer::testing::ApolloPeer;

class ApolloVolumeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The spaces around the host are deliberate: the identity and display paths are later
        // compared with the bare host name, so connecting has to trim them.
        auto connected = ApolloVolumeProvider::connect(" " + peer.host() + " ");
        ASSERT_TRUE(connected) << connected.error().message;
        provider = *connected;
    }
    LocationId at(std::string path) const { return LocationId{provider->id(), std::move(path)}; }

    // Declared before `provider`, so the peer exists when SetUp connects and is destroyed after
    // the fixture's reference to the provider is dropped.
    ApolloPeer peer;
    std::shared_ptr<ApolloVolumeProvider> provider;
};

TEST_F(ApolloVolumeTest, BrowsesVolumesAndDrawers) {
    EXPECT_EQ(provider->id().text(), "apollo:" + peer.host());
    EXPECT_TRUE(provider->version().starts_with("ApolloExplorer "));
    peer.write("Work/b/inner", "i");
    peer.write("Work/A", "big A");
    peer.write("Work/a", "small a");
    auto volumes = provider->list(at(""));
    ASSERT_TRUE(volumes) << volumes.error().message;
    ASSERT_EQ(volumes->size(), 2u);
    auto work = provider->child_location(EntryId{at(""), "Work"});
    ASSERT_TRUE(work);
    EXPECT_EQ(work->id.opaque, "Work:");
    EXPECT_EQ(work->name, "Work");
    EXPECT_EQ(work->display_path, peer.host() + " \u00b7 Work:");
    auto listing = provider->list(work->id);
    ASSERT_TRUE(listing) << listing.error().message;
    ASSERT_EQ(listing->size(), 3u);
    EXPECT_EQ((*listing)[0].name, "b");
    EXPECT_EQ((*listing)[0].kind, EntryKind::Directory);
    // The order of "A" and "a" is left open; the size tells them apart, 5 bytes for "big A" and 7
    // for "small a". Only the drawer coming first is fixed.
    EXPECT_EQ((*listing)[1].size, (*listing)[1].name == "A" ? 5u : 7u);

    auto reader = provider->open_read(EntryId{work->id, "A"});
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_EQ(read_all(**reader), "big A");

    EXPECT_EQ((*provider->parent_location(at("Work:Sources/Demo")))->id.opaque, "Work:Sources");
    EXPECT_EQ((*provider->parent_location(at("Work:Sources")))->id.opaque, "Work:");
    EXPECT_EQ((*provider->parent_location(at("Work:")))->id.opaque, "");
    // The call itself succeeds and the optional inside is empty: the list of volumes has no
    // parent, which is not an error.
    EXPECT_FALSE(*provider->parent_location(at("")));
    EXPECT_EQ(provider->location("").display_path, peer.host() + " \u00b7 volumes");
}

TEST_F(ApolloVolumeTest, UploadsCreateAndDeleteWithoutReplacing) {
    const std::string bytes(70000, 'z');
    auto upload = provider->create_file_exclusive(at("Work:"), "new.bin");
    ASSERT_TRUE(upload) << upload.error().message;
    ASSERT_TRUE(upload->sink->write_all(bytes));
    ASSERT_TRUE(upload->sink->finish());
    EXPECT_EQ(upload->sink->finish().error().message, "This upload was already finished.");
    EXPECT_EQ(upload->sink->write_all("x").error().message, "this upload is already finished");
    auto back = provider->open_read(upload->id);
    ASSERT_TRUE(back);
    EXPECT_EQ(read_all(**back), bytes);

    // Differs from the uploaded name only in case and still conflicts, so names in a drawer are
    // matched without regard to case here.
    auto clash = provider->create_file_exclusive(at("Work:"), "NEW.bin");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().kind, ProviderErrorKind::Conflict);

    // An upload that received no bytes is refused at `finish`, and `abandon` then succeeds with an
    // empty optional, meaning that no partial file is left to remove.
    auto empty = provider->create_file_exclusive(at("Work:"), "empty");
    ASSERT_TRUE(empty);
    auto refused = empty->sink->finish();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ProviderErrorKind::InvalidInput);
    auto nothing = empty->sink->abandon();
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);

    auto drawer = provider->create_directory(at("Work:"), "Drawer");
    ASSERT_TRUE(drawer) << drawer.error().message;
    // Gives the drawer some content, so that deleting it needs the confirmation passed as the last
    // argument.
    peer.write("Work/Drawer/x", "x");
    auto unconfirmed = provider->remove(EntryId{at("Work:"), "Drawer"}, true, false);
    ASSERT_FALSE(unconfirmed);
    EXPECT_EQ(unconfirmed.error().message, "Recursive deletion was not confirmed for 'Drawer'.");
    // The stand-in reports the drawer deleted but keeps it: the provider looks again and says so.
    auto left = provider->remove(EntryId{at("Work:"), "Drawer"}, true, true);
    ASSERT_FALSE(left);
    EXPECT_EQ(left.error().kind, ProviderErrorKind::Other);
    EXPECT_EQ(left.error().message, "'Drawer' is still on " + peer.host() +
                                        " after deleting it \u2014 something in it could not be removed.");
    // The last argument is false again, yet this succeeds: a single file needs no confirmation of
    // recursive deletion.
    auto file_removed = provider->remove(upload->id, true, false);
    ASSERT_TRUE(file_removed) << file_removed.error().message;
    EXPECT_FALSE(std::filesystem::exists(peer.root() / "Work" / "new.bin"));
    auto volume = provider->remove(EntryId{at(""), "Work"}, true, true);
    ASSERT_FALSE(volume);
    EXPECT_EQ(volume.error().kind, ProviderErrorKind::Unsupported);
}

TEST_F(ApolloVolumeTest, UnknownVolumesAndBadNamesSendNothing) {
    // The log is taken before the refused listing and compared right after it, which shows that
    // the provider decided without asking the device. A call added between the two must send
    // nothing either.
    const std::string before = peer.log();
    auto unknown = provider->list(at("Games:Docs"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, ProviderErrorKind::NotFound);
    EXPECT_TRUE(unknown.error().message.starts_with("'Games:' is not mounted on " + peer.host() + ". It has: "))
        << unknown.error().message;
    EXPECT_EQ(peer.log(), before);
    EXPECT_TRUE(provider->cleared("work:Docs")); // volume names compare without ASCII case
    for (const auto& [name, message] :
         std::vector<std::pair<std::string, std::string>>{{"", "Enter a name."},
                                                          {"..", "Enter a name."},
                                                          {"a/b", "'a/b' is a path, not a name."},
                                                          {"Disk:x", "'Disk:x' is a path, not a name."}}) {
        auto refused = provider->create_directory(at("Work:"), name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().message, message);
    }
    // The euro sign has no Latin-1 code, and a name containing it is refused.
    EXPECT_FALSE(provider->create_directory(at("Work:"), "\u20ac"));
    EXPECT_EQ(provider->rename(EntryId{at("Work:"), "a"}, "b").error().kind, ProviderErrorKind::Unsupported);
    // Moving is refused with a different kind than renaming, even though source and destination
    // are the same volume, so callers can tell the two apart.
    EXPECT_EQ(provider->move_within(EntryId{at("Work:"), "a"}, at("Work:"), "b").error().kind,
              ProviderErrorKind::CrossDevice);
    EXPECT_EQ(provider->create_directory(at(""), "x").error().kind, ProviderErrorKind::Unsupported);
    // Trimming leaves nothing of this host name, so connecting fails with a request to enter one.
    auto blank = ApolloVolumeProvider::connect("   ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "Enter the Apollo's host name or address.");
}

} // namespace
} // namespace file_manager
