// Go ▸ Disconnect Remote Mount… over a real sshfs mount, from wherever the user stands: the question comes up
// on the connections card whatever was showing, the other pane may show a disk image or anything else, and
// every pane inside the mount (a disk image opened from it too) goes back to the mount's parent.

#include "../chrome/window_fixture.hpp"
#include "../sshfs_peer.hpp"

#include <disk/cbm/mutate.hpp>

namespace file_manager::app::testing {
namespace {

namespace fs = std::filesystem;
using chrome::window_tests::Ui;
using chrome::window_tests::WindowHost;

class DisconnectMount : public sshfs_testing::SshfsPeerTest {
  protected:
    void mount() {
        auto connected = sshfs::connect("testhost:" + (folder / "remote").string(), folder / "mnt", programs);
        ASSERT_TRUE(connected) << connected.error().message;
        ASSERT_TRUE(mounted(folder / "mnt"));
    }
    // A disk image's root, opened from its folder as a pane opens it.
    Location image_root(const fs::path& image) {
        auto opened = harness.app().router->open_location(EntryId{local_location(image.parent_path()).id, image});
        EXPECT_TRUE(opened) << opened.error().message;
        return opened ? *opened : Location{};
    }
    // The window as drawn now; presses the text and applies what the window sent, as the studio does.
    void press(std::string_view text) {
        Ui window(WindowHost{&harness.app(), {}}, chrome::window_tests::window_app(), QSize(1024, 768));
        window->render();
        std::optional<QRectF> found;
        for (const auto& [bounds, shown] : chrome::testing::texts_in(window))
            if (shown == text)
                found = bounds;
        ASSERT_TRUE(found) << text << " is not drawn";
        window->click(found->center());
        ASSERT_FALSE(window.state().seen.empty()) << text << " sent nothing";
        for (auto& sent : window.state().seen)
            harness.send(std::move(sent));
    }
    bool drawn(std::string_view text) {
        Ui window(WindowHost{&harness.app(), {}}, chrome::window_tests::window_app(), QSize(1024, 768));
        window->render();
        return chrome::testing::shows(window, text);
    }

    AppHarness harness;
};

TEST_F(DisconnectMount, TheMenuAsksOnTheCardAndEveryPaneInsideGoesToTheParent) {
    harness.run(std::move(harness.first_task));
    harness.app().window_size = Size{1024, 768};
    harness.app().window_bounds = Bounds{0, 0, 1024, 768};
    const fs::path point = folder / "mnt";
    ASSERT_TRUE(disk::cbm::mutate::create_image(disk::cbm::Format::D64, "OUTSIDE", "01",
                                                harness.right_folder() / "outside.d64"));
    ASSERT_TRUE(disk::cbm::mutate::create_image(disk::cbm::Format::D64, "INSIDE", "02", folder / "remote" / "in.d64"));

    // The active pane shows a disk image beside the mount; the other pane is inside the mount.
    mount();
    App& app = harness.app();
    app.pane(PaneId::Left).navigate_to(local_location(point / "sub"));
    app.pane(PaneId::Right).navigate_to(image_root(harness.right_folder() / "outside.d64"));
    app.active = PaneId::Right;
    harness.send(msg::DisconnectMount{});
    ASSERT_TRUE(app.disconnect.has_value()) << ::testing::PrintToString(notice_texts(app));
    EXPECT_EQ(app.card, Card::Connections);
    EXPECT_EQ(app.connections_section, ConnectionsSection::Sshfs);
    EXPECT_TRUE(drawn(fmt::format("Disconnect '{}'?", point.string())));
    press("Disconnect");
    ASSERT_FALSE(mounted(point)) << ::testing::PrintToString(notice_texts(app));
    EXPECT_EQ(fs::path(app.pane(PaneId::Left).location.id.opaque), folder.path());
    EXPECT_EQ(app.pane(PaneId::Right).location.id.provider.text(), "cbm-image") << "a pane outside stays";
    EXPECT_FALSE(app.disconnect.has_value());

    // Standing in a local folder outside, with a disk image from the mount in the other pane: that pane goes.
    mount();
    app.pane(PaneId::Left).navigate_to(local_location(harness.left_folder()));
    app.pane(PaneId::Right).navigate_to(image_root(point / "in.d64"));
    app.active = PaneId::Left;
    app.card = Card::None;
    harness.send(msg::DisconnectMount{});
    ASSERT_TRUE(app.disconnect.has_value()) << ::testing::PrintToString(notice_texts(app));
    EXPECT_EQ(app.card, Card::Connections);
    press("Disconnect");
    ASSERT_FALSE(mounted(point)) << ::testing::PrintToString(notice_texts(app));
    EXPECT_EQ(fs::path(app.pane(PaneId::Right).location.id.opaque), folder.path());
    EXPECT_EQ(fs::path(app.pane(PaneId::Left).location.id.opaque), harness.left_folder());

    // Nothing mounted in either pane: the plain refusal, and no card.
    app.card = Card::None;
    harness.send(msg::DisconnectMount{});
    EXPECT_FALSE(app.disconnect.has_value());
    EXPECT_EQ(app.card, Card::None);
    EXPECT_EQ(notice_texts(app).back(), "The active pane is not inside a remote mount.");
}

} // namespace
} // namespace file_manager::app::testing
