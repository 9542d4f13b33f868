#include <file_manager/mega65_card/mega65_card_provider.hpp>

#include "reading.hpp"
#include "stand_in.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

namespace file_manager {
namespace {

namespace m65 = transfer::mega65ftp;
using transfer::testing::StandIn;
using transfer::testing::write_stand_in;

const std::string card_listing = "Directory of /\n"
                                 "5 | 2024-01-02 03:04:05 | README.TXT | \n"
                                 "type: $01\n"
                                 "<DIR> | 2024-01-02 03:04:05 | GAMES | \n"
                                 "type: $02\n"
                                 "12 | 2024-01-02 03:04:05 | A.PRG | \n"
                                 "type: $01\n"
                                 "  1 Dir(s), 2 File(s)\n"
                                 "Downloaded 5 bytes in 0.1 seconds\n";

class Mega65CardTest : public ::testing::Test {
  protected:
    // Connecting already runs the tool, so the behaviour must be fixed beforehand. After a failure
    // it records the error and returns null, so callers assert the pointer before using it.
    std::shared_ptr<Mega65CardProvider> connect(const StandIn& behaviour, m65::Target target = m65::Ethernet{}) {
        const std::string tool = write_stand_in(folder.path(), behaviour);
        auto provider = Mega65CardProvider::connect(tool, std::move(target));
        EXPECT_TRUE(provider) << (provider ? "" : provider.error().message);
        return provider ? *provider : nullptr;
    }
    std::string argv() const { return test_support::slurp(folder / "argv"); }
    LocationId at(const Mega65CardProvider& provider, std::string path) const {
        return LocationId{provider.id(), std::move(path)};
    }

    disk::cbm::testing::TempFolder folder;
};

// A missing tool is refused with advice on where to set its path. After that the target decides
// the names: an address appears in the id and in the root's name, and without one the id ends in
// "discovered".
TEST_F(Mega65CardTest, ConnectNamesTheCardAndListsFoldersFirst) {
    auto missing = Mega65CardProvider::connect(folder / "nowhere", m65::Ethernet{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ProviderErrorKind::Unavailable);
    EXPECT_EQ(missing.error().message,
              "mega65_ftp is not at " + (folder / "nowhere").string() + " \u2014 set the tool path in Connections.");

    auto discovered = connect({.out = card_listing});
    ASSERT_TRUE(discovered);
    EXPECT_EQ(discovered->id().text(), "mega65:discovered");
    EXPECT_EQ(discovered->label(), "MEGA65 SD card");
    auto addressed = connect({.out = card_listing}, m65::Ethernet{"192.168.1.65"});
    ASSERT_TRUE(addressed);
    EXPECT_EQ(addressed->id().text(), "mega65:192.168.1.65");
    const auto root = addressed->location("/");
    EXPECT_EQ(root.name, "MEGA65 192.168.1.65");
    EXPECT_EQ(root.display_path, "MEGA65 192.168.1.65:/");

    auto listing = addressed->list(at(*addressed, "/"));
    ASSERT_TRUE(listing) << listing.error().message;
    ASSERT_EQ(listing->size(), 3u);
    // Folders come first and files follow by name, so the order is GAMES, A.PRG, README.TXT,
    // although the tool printed README.TXT first.
    EXPECT_EQ((*listing)[0].name, "GAMES");
    EXPECT_EQ((*listing)[1].name, "A.PRG");
    EXPECT_EQ((*listing)[2].id.opaque, "/README.TXT");
    EXPECT_TRUE((*listing)[1].modified);
    EXPECT_EQ((*addressed->parent_location(at(*addressed, "/GAMES/DEMO")))->id.opaque, "/GAMES");
    EXPECT_EQ((*addressed->parent_location(at(*addressed, "/GAMES")))->id.opaque, "/");
    // The star unwraps a successful result, and the optional inside it is empty: the root has no
    // parent, and asking for it is not an error.
    EXPECT_FALSE(*addressed->parent_location(at(*addressed, "/")));
}

TEST_F(Mega65CardTest, RefusalsRunNoTool) {
    auto provider = connect({.out = card_listing});
    ASSERT_TRUE(provider);
    // The card already has README.TXT, and names are compared without regard to case, so
    // readme.txt is a conflict. It has to be found before any put command is sent.
    auto clash = provider->create_file_exclusive(at(*provider, "/"), "readme.txt");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().kind, ProviderErrorKind::Conflict);
    EXPECT_EQ(argv().find("put"), std::string::npos);

    ::unlink((folder / "argv").c_str());
    // Each call below breaks a different rule: moving to another folder, removing, reading the
    // root as a file, and using a name that is a path or "..".
    const EntryId game{at(*provider, "/"), "/A.PRG"};
    EXPECT_EQ(provider->move_within(game, at(*provider, "/GAMES"), "A.PRG").error().kind,
              ProviderErrorKind::CrossDevice);
    EXPECT_EQ(provider->remove(game, false, false).error().kind, ProviderErrorKind::Unsupported);
    EXPECT_EQ(provider->open_read(EntryId{at(*provider, "/"), "/"}).error().message,
              "Cannot read the root of MEGA65 SD card as a file");
    EXPECT_EQ(provider->rename(game, "a/b").error().message, "'a/b' is a path, not a name.");
    EXPECT_EQ(provider->create_directory(at(*provider, "/"), "..").error().message, "Enter a file name.");
    EXPECT_FALSE(std::filesystem::exists(folder / "argv"));
}

TEST_F(Mega65CardTest, ReadsGoThroughAPrivateFolder) {
    auto provider = connect({.out = card_listing, .get_bytes = 5});
    ASSERT_TRUE(provider);
    auto reader = provider->open_read(EntryId{at(*provider, "/"), "/README.TXT"});
    ASSERT_TRUE(reader) << reader.error().message;
    const std::string args = argv();
    // The search text is 18 characters long, 4 for the command and its space, 12 for the quoted
    // name, then a space and the opening quote. The local path therefore starts at quote + 18 and
    // runs to the next quote.
    const std::size_t quote = args.find("get \"README.TXT\" \"");
    ASSERT_NE(quote, std::string::npos) << args;
    const std::string local = args.substr(quote + 18, args.find('"', quote + 18) - quote - 18);
    struct stat info {};
    ASSERT_EQ(::stat(std::filesystem::path(local).parent_path().c_str(), &info), 0);
    // Only the owner may enter the folder, so other users of the computer cannot read the
    // downloaded copy.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(test_support::read_all(**reader), "xxxxx");
    // This resets the owned reader, not the expected around it. The folder lives as long as the
    // reader does, so the contents have to be read before this line.
    reader->reset();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(local).parent_path()));
}

// A machine that does not answer: the tool's own words when it finds no MEGA65 become the sentence that
// points at a firewall holding back the discovery broadcasts; other failures keep the tool's text.
TEST_F(Mega65CardTest, AMachineThatDoesNotAnswerPointsAtAFirewall) {
    // Builds the expected sentence; the tool's own words go in brackets at the end, so the
    // original cause is not lost.
    const auto nobody = [](std::string_view detail) {
        return fmt::format("No MEGA65 answered. Either it is switched off, or a firewall is blocking mega65_ftp from "
                           "finding devices on your local network \u2014 check that UDP broadcasts on the local "
                           "network are allowed. ({})",
                           detail);
    };
    struct Case {
        std::string err;
        ProviderErrorKind kind;
        std::string message;
    };
    // Kind and message are chosen separately: the first two cases share the firewall sentence but
    // differ in kind. The last three keep the tool's text, and every message loses the final
    // newline.
    const Case cases[] = {
        {"2024-05-01 12:00:00.000 CRIT Unable to find a mega65 on the local network\n", ProviderErrorKind::Other,
         nobody("2024-05-01 12:00:00.000 CRIT Unable to find a mega65 on the local network")},
        {"ERROR: Unable to initialize the ethernet connection\n", ProviderErrorKind::Unavailable,
         nobody("ERROR: Unable to initialize the ethernet connection")},
        {"No response from the MEGA65\n", ProviderErrorKind::Unavailable, "No response from the MEGA65"},
        {"Could not load ETHLOAD.M65\n", ProviderErrorKind::Unavailable, "Could not load ETHLOAD.M65"},
        {"SD card is not ready\n", ProviderErrorKind::Other, "SD card is not ready"},
    };
    for (const Case& c : cases) {
        const std::string tool = write_stand_in(folder.path(), {.err = c.err, .code = 1});
        auto refused = Mega65CardProvider::connect(tool, m65::Ethernet{});
        ASSERT_FALSE(refused) << c.err;
        EXPECT_EQ(refused.error().kind, c.kind) << c.err;
        EXPECT_EQ(refused.error().message, c.message);
        EXPECT_EQ(refused.error().message.find("macOS"), std::string::npos);
    }
}

} // namespace
} // namespace file_manager
