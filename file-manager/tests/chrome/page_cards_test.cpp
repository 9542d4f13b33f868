/*
 * Checks the settings, shortcuts, about and licences cards, and the one-line summary of
 * capabilities. A window test sets the application's state, builds a window from it, looks for
 * texts and clicks on them where they are laid out, then reads the last message of the expected
 * type. A click is judged by its message alone, and the tests set the state for the next step
 * themselves. The licences page is also held against the system: the libraries that ldd finds for
 * the running test program are traced to their Debian packages, and each must be on the page with
 * its installed version.
 */
#include "window_fixture.hpp"
#include <file_manager/app/help/licences.hpp>

#include "test_support.hpp"

#include <set>
#include <sstream>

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
        // last_of gives a pointer that is null when no such message came, so each one is asserted
        // before its fields are read.
        ASSERT_NE(larger, nullptr);
        EXPECT_EQ(larger->step, 0);
        window->click(text_bounds(window, "File panes")->center());
        const auto* section = last_of<msg::SettingsSection>(window);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->section, 1);
    }
    // The same index that the click on "File panes" asked for. A new window is built below, after
    // the state and the configuration have been changed.
    app().settings_section = 1;
    // These two switches put the filled circle on "● Type" and "● Exact bytes"; a column that is
    // off carries the hollow one.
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
        // The message carries the column as a plain byte, so the enum value is cast for the
        // comparison.
        EXPECT_EQ(toggle->column, static_cast<std::uint8_t>(FileColumn::Permissions));
        window->click(text_bounds(window, "Human size")->center());
        const auto* format = last_of<msg::ExactSizes>(window);
        ASSERT_NE(format, nullptr);
        // The configuration shows exact bytes at this point, so choosing "Human size" has to send
        // false.
        EXPECT_FALSE(format->exact);
    }
    // Sizes in their shortest form, and the rail grows with the chrome.
    app().text_size = 15.5f;
    // Back to the section with the text size. 15 was shown as "15 pt" and 15.5 keeps its fraction,
    // so the decimal appears only where it is needed.
    app().settings_section = 0;
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "15.5 pt"));
    }
}

TEST_F(WindowView, HelpSpellsKeysTheWayThisSystemDoes) {
    const auto rows = help_rows();
    ASSERT_EQ(rows.size(), 30u);
    // Finds a row by its exact description. A description that is not there gives "(missing)", so
    // the failed comparison itself shows that the row, not the key, is at fault.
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
    EXPECT_EQ(rows.back().keys, "Alt+Double-click");
    // No row may use the Mac signs for Command, Option and Control; the keys are spelled out as
    // words here.
    for (const auto& row : rows)
        for (std::string_view sign : {"⌘", "⌥", "⌃"})
            EXPECT_EQ(row.keys.find(sign), std::string::npos) << row.keys;

    // The heights fit the window's height less 240, held between 160 and 460: 500 gives 260, 1,000
    // would give 760 and stops at 460, 300 would give 60 and is lifted to 160.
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
    EXPECT_TRUE(shows(window, "Version 1.5.0-beta.7"));
    EXPECT_TRUE(shows(window, "© 2026 Tamlore Labs"));
    window->click(text_bounds(window, "Third-Party Licences")->center());
    // The way to the licences is a ShowCard message naming the target card; the licences test
    // below checks the way back with the same message type.
    const auto* show = last_of<msg::ShowCard>(window);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->card, app::Card::Licences);
}

// The page lists what the program is built with, under this tool's own name; it scrolls in a list as
// high as the window allows and is as wide as 80 characters where the window has room.
TEST_F(WindowView, LicencesListWhatTheToolIsBuiltWith) {
    const std::string_view page = licences_text();
    for (std::string_view part : {"# Third-Party Licences\n\nTamlore File Manager is © 2026 Tamlore Labs",
                                  "## Fonts and icons", "### Hack", "### Lucide", "## MIT", "## Other licences"})
        EXPECT_NE(page.find(part), std::string_view::npos) << part;
    EXPECT_EQ(page.find("Tamlore Editor"), std::string_view::npos) << "the page names this tool only";
    // The components the page names with their versions, in its "Used by:" lines.
    std::set<std::string> components;
    std::istringstream page_lines{std::string(page)};
    for (std::string line; std::getline(page_lines, line);) {
        if (!line.starts_with("Used by: "))
            continue;
        // Splits the rest of the line at ", ", starting after the 9 characters of "Used by: ". For
        // "Used by: a 1, b 2" the comma at 12 gives "a 1" and start becomes 14; no further comma
        // is found, so min yields the length 17, "b 2" is taken, and start 19 ends the loop.
        for (std::size_t start = 9; start <= line.size();) {
            const std::size_t comma = std::min(line.find(", ", start), line.size());
            components.insert(line.substr(start, comma - start));
            start = comma + 2;
        }
    }
    // Every Debian package holding a library this program loads is named with its version (the sanitizer
    // runtimes of test builds are not shipped).
    disk::cbm::testing::TempFolder here;
    // The link is resolved here, in the test's own process. Passed on as it stands, /proc/self/exe
    // would name whichever process opens it and not this program.
    const auto ldd = disk::cbm::testing::run_tool(
        {"/usr/bin/ldd", std::filesystem::read_symlink("/proc/self/exe").string()}, here.path());
    ASSERT_EQ(ldd.exit_code, 0) << ldd.output;
    // One dpkg call for every library, under its own path and under /usr (merged /usr).
    std::vector<std::string> ask_owners{"/usr/bin/dpkg", "-S"};
    std::istringstream lines(ldd.output);
    for (std::string line; std::getline(lines, line);) {
        // Lines look like "liba.so => /lib/liba.so (0x1)". The path starts at the slash, 3 past
        // the arrow, and runs to the next space. Entries without a path after an arrow, such as
        // the kernel's virtual library, are skipped.
        const auto arrow = line.find("=> /");
        if (arrow == std::string::npos)
            continue;
        const std::string path = line.substr(arrow + 3, line.find(' ', arrow + 3) - arrow - 3);
        ask_owners.push_back(path);
        ask_owners.push_back("/usr" + path);
    }
    std::set<std::string> packages;
    // The exit code is not checked: of the two spellings asked for each library one is usually
    // unknown to dpkg, which then reports a failure although the other was found.
    std::istringstream owners(disk::cbm::testing::run_tool(ask_owners, here.path()).output);
    // An answer reads "libqt6core6:amd64: /usr/lib/…", and cutting at the first colon leaves the
    // bare package name. Lines that begin with dpkg are its own reports of paths without an owner.
    // The set folds libraries of one package together.
    for (std::string line; std::getline(owners, line);)
        if (!line.starts_with("dpkg") && line.find(": /") != std::string::npos)
            packages.insert(line.substr(0, line.find(':')));
    // Also shows that the search found something. Without any name, dpkg-query -W would list every
    // installed package.
    EXPECT_TRUE(packages.contains("libqt6core6")) << "the Qt the window is drawn with";
    // The doubled backslash hands dpkg-query the two characters \n, which it turns into a line
    // break itself.
    std::vector<std::string> ask_versions{"/usr/bin/dpkg-query", "-W", "-f", "${Package} ${Version}\\n"};
    for (const auto& package : packages)
        if (!package.starts_with("libasan") && !package.starts_with("libubsan"))
            ask_versions.push_back(package);
    const auto versions = disk::cbm::testing::run_tool(ask_versions, here.path());
    ASSERT_EQ(versions.exit_code, 0) << versions.output;
    std::istringstream listed(versions.output);
    std::size_t named = 0;
    for (std::string line; std::getline(listed, line); ++named)
        EXPECT_TRUE(components.contains(line)) << line;
    // The first 4 entries are the program and its options, the rest are packages. Equal counts
    // mean that every package asked for gave a line and so was compared above.
    EXPECT_EQ(named, ask_versions.size() - 4);

    // The same rule as for the shortcuts list, with a higher ceiling of 560.
    for (const auto& [height, list] :
         {std::pair{500.0f, 260.0f}, std::pair{1000.0f, 560.0f}, std::pair{300.0f, 160.0f}})
        EXPECT_EQ(licences_list_height(height), list) << height;

    app().card = app::Card::Licences;
    // In the wide window the card has its full width for text size 15 and the list is 48 narrower.
    // At 800 the window sets the limit: 800 - 48 - 48 = 704.
    for (const auto& [width, list_width] :
         {std::pair{2000.0f, licences_card_width(15) - 48}, std::pair{800.0f, 800.0f - 48 - 48}}) {
        size(width, 1000);
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Third-Party Licences"));
        EXPECT_TRUE(shows(window, "Fonts and icons")) << "the document is rendered, not shown as source";
        const auto list = window->bounds_of(gui::Id("fm-licences-scroll"));
        ASSERT_TRUE(list.has_value());
        EXPECT_NEAR(list->height(), 560, 0.5);
        EXPECT_NEAR(list->width(), list_width, 0.5) << width;
        window->click(text_bounds(window, "Back")->center());
        const auto* back = last_of<msg::ShowCard>(window);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->card, app::Card::About);
        window->click(text_bounds(window, "Close (Esc)")->center());
        EXPECT_NE(last_of<msg::CloseCards>(window), nullptr);
    }
}

// The order is fixed by the summary and not by the caller: Read is given before Browse and still
// comes second. With nothing missing the "not offered" part is left out, while "can:" stays even
// when nothing is offered, which leaves two spaces before the dot.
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
