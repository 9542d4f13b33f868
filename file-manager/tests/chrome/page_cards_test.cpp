#include "window_fixture.hpp"

namespace file_manager::chrome::window_tests {
namespace {

TEST_F(WindowView, SettingsOfferTheTextSizeAndTheColumns) {
    app().card = app::Card::Settings;
    {
        Ui window = ui();
        for (const char* text : {"Settings", "Appearance", "File panes", "Theme and menu bar follow Studio.",
                                 "File Manager text size", "15 pt", "Close (Esc)"})
            EXPECT_TRUE(shows(window, text)) << text;
        EXPECT_FALSE(shows(window, "Emulators")) << "the studio sets the emulators up";
        window->click(text_bounds(window, "+")->center());
        const auto* larger = last_of<msg::TextSize>(window);
        ASSERT_NE(larger, nullptr);
        EXPECT_EQ(larger->step, 0);
        window->click(text_bounds(window, "File panes")->center());
        const auto* section = last_of<msg::SettingsSection>(window);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->section, 1);
    }
    app().settings_section = 1;
    app().config.file.show_type = true;
    app().config.file.exact_size = true;
    {
        Ui window = ui();
        for (const char* text :
             {"Columns", "Name is always shown. The same choices and widths apply to both panes.", "● Size",
              "● Modified", "○ Permissions", "● Type", "Size format", "Human size", "● Exact bytes"})
            EXPECT_TRUE(shows(window, text)) << text;
        window->click(text_bounds(window, "○ Permissions")->center());
        const auto* toggle = last_of<msg::ToggleColumn>(window);
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->column, static_cast<std::uint8_t>(FileColumn::Permissions));
        window->click(text_bounds(window, "Human size")->center());
        const auto* format = last_of<msg::ExactSizes>(window);
        ASSERT_NE(format, nullptr);
        EXPECT_FALSE(format->exact);
    }
    // Sizes in their shortest form, and the rail grows with the chrome.
    app().text_size = 15.5f;
    app().settings_section = 0;
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "15.5 pt"));
    }
}

TEST_F(WindowView, HelpSpellsKeysTheWayThisSystemDoes) {
    const auto rows = help_rows();
    ASSERT_EQ(rows.size(), 30u);
    auto keys_of = [&](std::string_view description) {
        for (const auto& row : rows)
            if (row.description == description)
                return row.keys;
        return std::string("(missing)");
    };
    EXPECT_EQ(rows.front().keys, "Tab");
    EXPECT_EQ(keys_of("Back / forward"), "Alt+←  Alt+→");
    EXPECT_EQ(keys_of("Go to a bookmark or recent folder"), "Ctrl+Shift+B");
    EXPECT_EQ(keys_of("Show / hide the menu bar"), "Ctrl+Shift+Alt+M");
    EXPECT_EQ(rows.back().keys, "Alt+double-click");
    for (const auto& row : rows)
        for (std::string_view sign : {"⌘", "⌥", "⌃"})
            EXPECT_EQ(row.keys.find(sign), std::string::npos) << row.keys;

    for (const auto& [height, list] :
         {std::pair{500.0f, 260.0f}, std::pair{1000.0f, 460.0f}, std::pair{300.0f, 160.0f}})
        EXPECT_EQ(help_list_height(height), list) << height;

    app().card = app::Card::Shortcuts;
    Ui window = ui();
    EXPECT_TRUE(shows(window, "Keyboard and Mouse"));
    EXPECT_TRUE(shows(window, "Keys as this platform spells them."));
    const auto list = window->bounds_of(gui::Id("fm-help-scroll"));
    ASSERT_TRUE(list.has_value());
    EXPECT_NEAR(list->height(), 460, 0.5);
    window->click(text_bounds(window, "Close (Esc)")->center());
    EXPECT_NE(last_of<msg::CloseCards>(window), nullptr);
}

TEST_F(WindowView, AboutLeadsToTheLicences) {
    app().card = app::Card::About;
    Ui window = ui();
    EXPECT_TRUE(shows(window, "About"));
    EXPECT_TRUE(shows(window, "Version 1.5.0"));
    window->click(text_bounds(window, "Third-Party Licences")->center());
    const auto* show = last_of<msg::ShowCard>(window);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->card, app::Card::Licences);
}

TEST(CapabilitySummary, OfferedThenNotOfferedInOneOrder) {
    EXPECT_EQ(capability_summary(Capabilities::all()), "can: browse, read, write, new folder, new empty file, rename, "
                                                       "copy into, move into, trash, delete permanently");
    EXPECT_EQ(
        capability_summary(Capabilities{Capability::Read, Capability::Browse}),
        "can: browse, read · not offered: write, new folder, new empty file, rename, copy into, move into, trash, "
        "delete permanently");
    EXPECT_EQ(
        capability_summary(Capabilities{}),
        "can:  · not offered: browse, read, write, new folder, new empty file, rename, copy into, move into, trash, "
        "delete permanently");
}

} // namespace
} // namespace file_manager::chrome::window_tests
