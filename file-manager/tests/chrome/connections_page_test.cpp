/*
 * Checks the connections card through its visible texts. A test sets the app's state by hand,
 * draws a window from it, presses a text and inspects the message the window recorded. The next
 * state is again set by hand and drawn in a new window, so what is tested is the mapping from
 * state to texts and from presses to messages, not the handling of those messages.
 */
#include "window_fixture.hpp"

#include "../../src/app/chrome/window_parts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace file_manager::chrome::window_tests {
namespace {

using run::setup::Kind;
using run::setup::Machine;

class ConnectionsPage : public WindowView {
  protected:
    // The card is open from the start; tests choose a section where they need a particular one.
    ConnectionsPage() { app().card = app::Card::Connections; }
    void section(app::ConnectionsSection chosen) { app().connections_section = chosen; }
    // The root path is the host plus ":/", so "U64.Local" shows as "U64.Local:/". Browse is the
    // only capability added, which is why the card lists the other actions as not offered.
    static machines::RetroTarget target(std::string id, std::string host, std::string label) {
        Location root;
        root.display_path = host + ":/";
        root.capabilities.insert(Capability::Browse);
        return machines::RetroTarget{std::move(id), std::move(host), std::move(label), root};
    }
    static Machine machine(std::string id, std::string name, Kind kind, std::optional<std::string> address) {
        Machine m;
        m.id = std::move(id);
        m.name = std::move(name);
        m.kind = kind;
        m.address = std::move(address);
        return m;
    }
    // Presses the text and returns what the page sent, if anything.
    static std::optional<AppMessage> press(Ui& window, std::string_view text, std::size_t nth = 0) {
        std::vector<QRectF> found;
        for (const auto& [bounds, shown] : texts_in(window))
            if (shown == text)
                found.push_back(bounds);
        EXPECT_LT(nth, found.size()) << text;
        // EXPECT_LT does not leave the function, so this return keeps the index below in range.
        if (nth >= found.size())
            return std::nullopt;
        // The record keeps growing over several presses on one window. Comparing sizes stops an
        // older message from being taken for the answer to this press.
        const std::size_t before = window.state().seen.size();
        window->click(found[nth].center());
        if (window.state().seen.size() == before)
            return std::nullopt;
        return window.state().seen.back();
    }
    // Whether the text is drawn shortened with "…" and whole once the pointer rests on it.
    static bool reads_whole_on_hover(Ui& window, std::string_view whole) {
        // True only for the full sequence: the text is first drawn cut off, the whole text is
        // nowhere to be seen, and resting the pointer on the cut text brings it up. A text that
        // fits from the start gives false.
        window->render();
        std::optional<QRectF> shortened;
        for (const auto& [bounds, shown] : texts_in(window)) {
            // "…" takes three bytes in UTF-8, so the cut is made in bytes. For a text shorter than
            // that the subtraction wraps to a huge length, which substr limits to the text's end;
            // the ends_with test then rejects it.
            const std::string_view kept =
                std::string_view(shown).substr(0, shown.size() - std::string_view("…").size());
            // The size test leaves out a lone "…", whose empty beginning would match any text.
            if (shown.ends_with("…") && shown.size() > std::string_view("…").size() && whole.starts_with(kept))
                shortened = bounds;
        }
        if (!shortened || shows(window, whole))
            return false;
        window->move_to(shortened->center());
        // Moves the window's time on so that a delayed hover text has time to appear before the
        // next drawing.
        window->advance(std::chrono::milliseconds(400));
        window->render();
        return shows(window, whole);
    }
    static std::size_t count(Ui& window, std::string_view text) {
        const auto texts = plain_texts_in(window);
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }
};

TEST_F(ConnectionsPage, PanelAndRailFollowTheWindowAndTheText) {
    struct Case {
        float h;
        float panel;
    };
    // The height does not simply scale with the window: doubling 500 to 1000 takes the panel from
    // 260 to 400, not to 520. The rail behaves alike, as halving 30 to 15 gives 140 and not 105.
    for (const Case c : {Case{500, 260}, Case{300, 160}, Case{1000, 400}})
        EXPECT_EQ(window_parts::connections_panel_height(c.h), c.panel) << c.h;
    EXPECT_FLOAT_EQ(window_parts::connections_rail_width(30), 210);
    EXPECT_FLOAT_EQ(window_parts::connections_rail_width(15), 140);

    Ui window = ui();
    EXPECT_TRUE(shows(window, "Connections"));
    for (const char* entry : {"SSHFS", "C64 Ultimate", "Apollo", "MEGA65"})
        EXPECT_TRUE(shows(window, entry)) << entry;
    const auto sent = press(window, "Apollo");
    ASSERT_TRUE(sent.has_value());
    const auto* chosen = std::get_if<app::msg::ConnectionsSection>(&sent->variant());
    ASSERT_NE(chosen, nullptr);
    // Sections are numbered from zero in the order listed above, which makes Apollo, the third,
    // number 2.
    EXPECT_EQ(chosen->section, 2);
    const auto close = press(window, "Close (Esc)");
    ASSERT_TRUE(close.has_value());
    EXPECT_TRUE(std::holds_alternative<app::msg::CloseCards>(close->variant()));
}

TEST_F(ConnectionsPage, SavedSshfsConnectionsOfferOpenOnlyWhenMounted) {
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "No saved SSHFS connections yet."));
    }
    app().config.sshfs_connections = {{"pi:/home", "/mnt/pi"}, {"nas:/data", "/mnt/nas"}};
    // Flags belong to connections by position. With two connections and one flag, the second
    // connection must count as not mounted instead of reading past the end, so it offers Connect
    // where the first offers Open.
    app().sshfs_mounted = {true}; // the second is past the flags' end
    Ui window = ui();
    EXPECT_FALSE(shows(window, "No saved SSHFS connections yet."));
    const auto open = press(window, "Open");
    ASSERT_TRUE(open.has_value());
    ASSERT_NE(std::get_if<app::msg::OpenSshfsMount>(&open->variant()), nullptr);
    EXPECT_EQ(std::get<app::msg::OpenSshfsMount>(open->variant()).index, 0u);
    const auto connect = press(window, "Connect");
    ASSERT_TRUE(connect.has_value());
    ASSERT_NE(std::get_if<app::msg::UseSshfsConnection>(&connect->variant()), nullptr);
    EXPECT_EQ(std::get<app::msg::UseSshfsConnection>(connect->variant()).index, 1u);
    // Both rows have a Forget, so the second one is pressed and must carry index 1.
    const auto forget = press(window, "Forget", 1);
    ASSERT_TRUE(forget.has_value());
    EXPECT_EQ(std::get<app::msg::ForgetSshfsConnection>(forget->variant()).index, 1u);
    const auto once = press(window, "Connect once");
    ASSERT_TRUE(once.has_value());
    // Connecting once goes through the same message as a saved connection and differs in this
    // flag.
    EXPECT_FALSE(std::get<app::msg::ConnectSshfs>(once->variant()).save);
    EXPECT_FALSE(shows(window, "Disconnect current…")) << "the active pane is not inside a mount";
}

TEST_F(ConnectionsPage, AConnectionUnderWayLocksTheForm) {
    app().sshfs_connecting = true;
    app().sshfs_status = Notice{"Mounting pi:/home…", NoticeTone::Neutral};
    Ui window = ui();
    EXPECT_TRUE(shows(window, "Mounting pi:/home…"));
    EXPECT_FALSE(shows(window, "Save & Connect"));
    // The button's text must still be drawn, since press fails on a missing text, yet pressing it
    // sends nothing. The same holds for "Connect once".
    EXPECT_FALSE(press(window, "Connecting…").has_value());
    EXPECT_FALSE(press(window, "Connect once").has_value());
}

TEST_F(ConnectionsPage, ConnectedUltimateMatchesItsSavedMachineIgnoringCase) {
    section(app::ConnectionsSection::Ultimate);
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "No saved C64 Ultimate machines yet."));
    }
    // The host is spelt with capitals here and in lower case in the machine saved further down, so
    // only a comparison that ignores case can pair them.
    app().retro.retro_targets = {target("ultimate:u64.local", "U64.Local", "Ultimate 64")};
    {
        Ui window = ui();
        EXPECT_FALSE(shows(window, "No saved C64 Ultimate machines yet.")) << "a connected machine alone hides it";
        const auto remember = press(window, "Remember");
        ASSERT_TRUE(remember.has_value());
        // The message keeps the host as the target spells it; ignoring case is for matching, not
        // for storing.
        EXPECT_EQ(std::get<app::msg::SaveUltimateMachine>(remember->variant()).host, "U64.Local");
        // The capability line is wider than the card: it ends in "…" and reads whole on hover.
        EXPECT_TRUE(reads_whole_on_hover(
            window, "U64.Local:/ · can: browse · not offered: read, write, new folder, new empty file, rename, "
                    "copy into, move into, trash, delete permanently"));
    }
    // The names differ, "Desk" against "Ultimate 64", so the pairing rests on the address. Once
    // paired, the connected row no longer offers Remember.
    app().retro.machines = {machine("m1", "Desk", Kind::C64u, "u64.local")};
    // Defaults are held as machine ids, and "m1" being listed is what adds "· default" to the row.
    app().retro.default_machines = {"m1"};
    Ui window = ui();
    EXPECT_FALSE(shows(window, "Remember"));
    EXPECT_TRUE(shows(window, "Desk · default"));
    EXPECT_EQ(count(window, "Open"), 2u) << "the connected row and the saved row";
    // The first Open belongs to the connected row. The second is the saved row's and asks to
    // connect by machine id.
    const auto open = press(window, "Open", 1);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(std::get<app::msg::ConnectMachine>(open->variant()).id, "m1");
    const auto remove = press(window, "Remove…");
    ASSERT_TRUE(remove.has_value());
    EXPECT_EQ(std::get<app::msg::RemoveMachine>(remove->variant()).id, "m1");
}

TEST_F(ConnectionsPage, DiscoveredMega65MatchesTheSavedOneWithoutAddress) {
    section(app::ConnectionsSection::Mega65);
    app().retro.retro_targets = {target("mega65:discovered", "MEGA65", "MEGA65")};
    {
        Ui window = ui();
        const auto remember = press(window, "Remember");
        ASSERT_TRUE(remember.has_value());
        // A machine found by discovery is saved without an address, not with its "MEGA65" host
        // name as one.
        EXPECT_EQ(std::get<app::msg::SaveMega65Machine>(remember->variant()).address, std::nullopt);
    }
    // With no address on the saved side there is no host to compare, yet the discovered target
    // must still count as this machine. Otherwise Remember would stay and invite a duplicate.
    app().retro.machines = {machine("m2", "Bench", Kind::Mega65, std::nullopt)};
    Ui window = ui();
    EXPECT_FALSE(shows(window, "Remember"));
    EXPECT_TRUE(shows(window, "automatic discovery"));
    EXPECT_EQ(count(window, "Open"), 2u);
}

TEST_F(ConnectionsPage, PromptsTakeTheSectionsPlace) {
    section(app::ConnectionsSection::Apollo);
    // The section's own content, such as the "Apollo / Vampire" row, must vanish while the prompt
    // is open.
    app().retro.removing_machine = machine("m3", "Vampire", Kind::Apollo, "v4.local");
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Remove “Vampire”?"));
        EXPECT_TRUE(shows(window, "Removes “Vampire” from the saved machines, here and in Settings ▸ Machine."));
        EXPECT_FALSE(shows(window, "Apollo / Vampire"));
        const auto confirm = press(window, "Remove");
        ASSERT_TRUE(confirm.has_value());
        EXPECT_TRUE(std::holds_alternative<app::msg::ConfirmRemoveMachine>(confirm->variant()));
    }
    // Each prompt's state is cleared before the next one is checked, so that two are not open
    // together.
    app().retro.removing_machine.reset();
    // The test adds no target with this id, so the prompt names the raw id and leaves the quoted
    // part empty. The notice from a failed attempt is shown along with it.
    app().disconnect = app::disconnect::Retro{"apollo:gone", Notice{"Still busy.", NoticeTone::Failure}};
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Disconnect apollo:gone ('')?"));
        EXPECT_TRUE(shows(window, "Still busy."));
        const auto confirm = press(window, "Disconnect");
        ASSERT_TRUE(confirm.has_value());
        EXPECT_TRUE(std::holds_alternative<app::msg::ConfirmDisconnectRetro>(confirm->variant()));
    }
    // With 1 the warning takes the section's place. The test of places and keys sets 2 and sees
    // the section itself.
    app().mega65_warning = 1;
    section(app::ConnectionsSection::Mega65);
    app().disconnect.reset();
    Ui window = ui();
    EXPECT_TRUE(shows(window, "Connecting takes the machine over"));
    const auto stop = press(window, "Connect, stop asking");
    ASSERT_TRUE(stop.has_value());
    EXPECT_TRUE(std::get<app::msg::Mega65WarningAccept>(stop->variant()).remember);
}

// Every section speaks of this system's places and keys: no application bundles, no /Applications, no ⌥, and
// Linux's interface names.
TEST_F(ConnectionsPage, SectionsNameLinuxPlacesAndKeys) {
    app().mega65_warning = 2;
    for (const auto chosen : {app::ConnectionsSection::Sshfs, app::ConnectionsSection::Ultimate,
                              app::ConnectionsSection::Apollo, app::ConnectionsSection::Mega65}) {
        section(chosen);
        Ui window = ui();
        // Every drawn text is searched, and the trace names the one that fails.
        for (const auto& shown : plain_texts_in(window)) {
            SCOPED_TRACE(shown);
            EXPECT_EQ(shown.find(".app"), std::string::npos);
            EXPECT_EQ(shown.find("/Applications"), std::string::npos);
            EXPECT_EQ(shown.find(".osx"), std::string::npos);
            EXPECT_EQ(shown.find("⌥"), std::string::npos);
            EXPECT_EQ(shown.find("%en0"), std::string::npos);
        }
    }
    // The searches above would also pass on an empty page, so this part requires two texts to be
    // present.
    section(app::ConnectionsSection::Mega65);
    Ui window = ui();
    EXPECT_TRUE(shows(window, "mega65_ftp — the vendor tool that comes with M65Connect"));
    EXPECT_TRUE(shows(window, "etherload — runs a program on the MEGA65 (Alt+double-click); it resets the machine"));
}

TEST_F(ConnectionsPage, RunSettingsSaveOnlyWhenChanged) {
    section(app::ConnectionsSection::Apollo);
    // Input and saved value are equal, so Save is drawn but sends nothing. Changing the input
    // alone is enough to make it send.
    app().retro.drawer_input = app().retro.drawer_saved = "Work:Src";
    {
        Ui window = ui();
        EXPECT_FALSE(press(window, "Save").has_value());
    }
    app().retro.drawer_input = "Work:New";
    Ui window = ui();
    const auto save = press(window, "Save");
    ASSERT_TRUE(save.has_value());
    // Save's message is wrapped: the outer Run carries a second variant that holds the actual
    // request.
    const auto* run = std::get_if<app::msg::Run>(&save->variant());
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(std::holds_alternative<app::run_msg::SaveDrawer>(run->message));
}

} // namespace
} // namespace file_manager::chrome::window_tests
