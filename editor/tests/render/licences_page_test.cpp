// The licence page: every package the program loads named with its version, the licence texts grouped by
// family with each text once, every copyright line of the packages kept, and far smaller than the
// packages' copyright files one after another.

#include <editor/legal/legal.hpp>

#include "../support/run_program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace editor::legal {
namespace {

// One "###" section: its "##" family, the components of its "Used by:" line and its fenced notice.
struct LicenceSection {
    std::string family;
    std::string heading;
    std::vector<std::string> used_by;
    std::string notice;
};

std::vector<std::string> used_by_items(std::string_view list) {
    std::vector<std::string> items;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(", ", start), list.size());
        items.emplace_back(list.substr(start, comma - start));
        start = comma + 2;
    }
    return items;
}

std::vector<LicenceSection> licence_sections(std::string_view page) {
    std::vector<LicenceSection> sections;
    std::string family;
    bool fenced = false, after_heading = false;
    std::istringstream lines{std::string(page)};
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("```")) {
            fenced = !fenced;
        } else if (fenced) {
            if (!sections.empty())
                sections.back().notice += line + "\n";
        } else if (line.starts_with("## ")) {
            family = line.substr(3);
        } else if (line.starts_with("### ")) {
            sections.push_back({family, line.substr(4), {}, {}});
            after_heading = true;
            continue;
        } else if (after_heading && line.starts_with("Used by: ")) {
            sections.back().used_by = used_by_items(std::string_view(line).substr(9));
        }
        after_heading = false;
    }
    return sections;
}

// Every "name version" the page names in a "Used by:" line.
std::set<std::string> named_components(std::string_view page) {
    std::set<std::string> named;
    for (const LicenceSection& section : licence_sections(page))
        named.insert(section.used_by.begin(), section.used_by.end());
    return named;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The package of a component that has a Debian copyright file; empty for the npm packages.
std::string debian_package(const std::string& component) {
    const std::string name = component.substr(0, component.find(' '));
    return std::filesystem::exists("/usr/share/doc/" + name + "/copyright") ? name : std::string();
}

// Every Debian package that holds a library the program loads (the executable, and the studio's module it
// loads beside it), and every npm package, is named on the licence page with its version (the sanitizer
// runtimes of test builds are not shipped).
TEST(Licences, NameEveryLinkedPackageAndNpmPackage) {
    const std::string_view page = licences_text();
    const std::set<std::string> named = named_components(page);
    // One dpkg call for every library, under its own path and under /usr (merged /usr), and one for the versions.
    std::vector<std::string> ask_owners{"dpkg", "-S"};
    for (const char* loaded : {TAMLORE_CORVANA_EXE, TAMLORE_CORVANA_MODULE}) {
        auto ldd = editor::testing::run_program({"ldd", loaded}, {}, {"LC_ALL=C"});
        ASSERT_EQ(ldd.exit_status, 0) << loaded;
        std::istringstream lines(ldd.out);
        for (std::string line; std::getline(lines, line);) {
            auto arrow = line.find("=> /");
            if (arrow == std::string::npos)
                continue;
            std::string path = line.substr(arrow + 3, line.find(' ', arrow + 3) - arrow - 3);
            ask_owners.push_back(path);
            ask_owners.push_back("/usr" + path);
        }
    }
    std::set<std::string> packages;
    std::istringstream owners(editor::testing::run_program(ask_owners, {}, {"LC_ALL=C"}).out);
    for (std::string line; std::getline(owners, line);)
        if (!line.starts_with("dpkg") && line.find(": /") != std::string::npos)
            packages.insert(line.substr(0, line.find(':')));
    ASSERT_TRUE(packages.contains("libqt6core6"));
    std::vector<std::string> ask_versions{"dpkg-query", "-W", "-f", "${Package} ${Version}\\n"};
    for (const auto& package : packages)
        if (!package.starts_with("libasan") && !package.starts_with("libubsan"))
            ask_versions.push_back(package);
    auto versions = editor::testing::run_program(ask_versions, {}, {"LC_ALL=C"});
    ASSERT_EQ(versions.exit_status, 0);
    std::istringstream listed(versions.out);
    std::size_t checked = 0;
    for (std::string line; std::getline(listed, line); ++checked)
        EXPECT_TRUE(named.contains(line)) << line;
    EXPECT_EQ(checked, ask_versions.size() - 4);
    EXPECT_NE(page.find("### Hack"), std::string_view::npos);
    EXPECT_NE(page.find("### Lucide"), std::string_view::npos);
    EXPECT_TRUE(std::ranges::any_of(named, [](const std::string& c) { return c.starts_with("tree-sitter 0."); }));
}

TEST(LicencePage, HasTheFontsAndIconsThenOneSectionPerLicenceFamily) {
    const std::string_view page = licences_text();
    EXPECT_TRUE(page.starts_with("# Third-Party Licences\n\nTamlore Editor is © 2026 Tamlore Labs. "));
    EXPECT_NE(page.find("This page was generated when the program was built."), std::string_view::npos);
    std::vector<std::string> families;
    std::istringstream lines{std::string(page)};
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("```"))
            fenced = !fenced;
        else if (!fenced && line.starts_with("## "))
            families.push_back(line.substr(3));
    }
    EXPECT_FALSE(fenced) << "every fence is closed";
    EXPECT_EQ(families,
              (std::vector<std::string>{"Fonts and icons", "Apache License 2.0", "BSD 2-Clause", "BSD 3-Clause",
                                        "Creative Commons Zero", "ISC", "MIT", "zlib", "Other licences"}));
    EXPECT_EQ(page.find("@PRODUCT@"), std::string_view::npos);
}

// What the catalog's search keeps of the page are its headings and "Used by:" lines: each section names
// its components there with their versions, and its heading names them too.
TEST(LicencePage, EverySectionNamesItsComponentsWithVersionsOverItsNotice) {
    const std::string_view page = licences_text();
    const auto sections = licence_sections(page);
    ASSERT_GT(sections.size(), 20u);
    const std::regex component(R"([@A-Za-z0-9][@A-Za-z0-9.+/_-]* [0-9][0-9A-Za-z.+:~_-]*)");
    std::set<std::string> libraries;
    for (const LicenceSection& section : sections) {
        EXPECT_FALSE(section.used_by.empty()) << section.heading;
        EXPECT_FALSE(section.notice.empty()) << section.heading;
        for (const std::string& item : section.used_by) {
            EXPECT_TRUE(std::regex_match(item, component)) << section.heading << ": " << item;
            EXPECT_NE(section.heading.find(item.substr(0, item.find(' '))), std::string::npos) << section.heading;
            if (section.family != "Fonts and icons")
                libraries.insert(item);
        }
    }
    // The introduction counts the libraries that follow.
    EXPECT_NE(page.find("built with " + std::to_string(libraries.size()) + " open-source libraries"),
              std::string_view::npos);
}

// Where a component's licence text is filed, by its Debian or npm licence name, and that the Qt 6 the
// program is drawn with is there.
TEST(LicencePage, FilesEachComponentUnderItsLicenceFamily) {
    const auto sections = licence_sections(licences_text());
    const auto filed_under = [&](std::string_view package, std::string_view family) {
        return std::ranges::any_of(sections, [&](const LicenceSection& section) {
            return section.family == family && std::ranges::any_of(section.used_by, [&](const std::string& item) {
                       return item.starts_with(std::string(package) + " ");
                   });
        });
    };
    for (const auto& [package, family] : std::vector<std::pair<std::string_view, std::string_view>>{
             {"fonts-hack", "Fonts and icons"},
             {"lucide-static", "Fonts and icons"},
             {"tree-sitter-c", "MIT"},                  // npm, "MIT"
             {"libtomlplusplus3", "MIT"},               // Debian, "Expat"
             {"libexpat1", "MIT"},                      // Debian, "MIT"
             {"zlib1g", "zlib"},                        // Debian, "Zlib"
             {"libdouble-conversion3", "BSD 3-Clause"}, // Debian, "BSD-3-clause"
             {"liblz4-1", "BSD 2-Clause"},              // Debian, "BSD-2-clause"
             {"libb2-1", "Creative Commons Zero"},      // Debian, "CC0"
             {"liblhasa0", "ISC"},                      // Debian, "ISC", without a format line
             {"libsecret-1-0", "Apache License 2.0"},   // Debian, "Apache-2.0"
             {"libqt6core6", "Other licences"},         // "LGPL-3 or GPL-2"
             {"libqt6core6", "MIT"},                    // its third-party parts under "Expat"
             {"libqt6gui6", "Other licences"},
             {"libqt6widgets6", "Other licences"},
             {"libqt6svg6", "Other licences"},
             {"libc6", "Other licences"}}) // a copyright file in free form
        EXPECT_TRUE(filed_under(package, family)) << package << " under " << family;
    EXPECT_FALSE(filed_under("lucide-static", "ISC")) << "the icons are listed once, with the fonts";
}

// The grammars share one MIT text, shown once with each one's copyright lines.
TEST(LicencePage, ShowsASharedTextOnceWithTheCopyrightLinesOfEachUser) {
    const auto sections = licence_sections(licences_text());
    const auto with = [&](std::string_view package) {
        return std::ranges::find_if(sections, [&](const LicenceSection& section) {
            return section.family == "MIT" && std::ranges::any_of(section.used_by, [&](const std::string& item) {
                       return item.starts_with(std::string(package) + " ");
                   });
        });
    };
    const auto shared = with("tree-sitter-c");
    ASSERT_NE(shared, sections.end());
    EXPECT_EQ(with("tree-sitter-rust"), shared);
    EXPECT_EQ(with("tree-sitter-json"), shared);
    EXPECT_NE(shared->notice.find("Copyright (c) 2014 Max Brunsfeld"), std::string::npos);
    EXPECT_NE(shared->notice.find("Copyright (c) 2017 Maxim Sokolov"), std::string::npos);
    const auto first = shared->notice.find("Permission is hereby granted, free of charge");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(shared->notice.find("Permission is hereby granted, free of charge", first + 1), std::string::npos);
}

// No notice is lost: every copyright line of a machine-readable copyright file, and the whole of a
// free-form one, is on the page; yet the page is well under half of those files one after another.
TEST(LicencePage, KeepsEveryCopyrightLineAndIsFarSmallerThanTheFiles) {
    const std::string_view page = licences_text();
    std::size_t files_size = 0;
    std::size_t packages = 0;
    for (const std::string& component : named_components(page)) {
        const std::string package = debian_package(component);
        if (package.empty())
            continue;
        ++packages;
        const std::string text = read_file("/usr/share/doc/" + package + "/copyright");
        files_size += text.size();
        std::vector<std::string> holders;
        bool machine_readable = false, in_copyright = false;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("#"))
                continue;
            if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
                if (in_copyright)
                    holders.push_back(line);
                continue;
            }
            machine_readable = machine_readable || line.starts_with("Files:");
            in_copyright = line.starts_with("Copyright:");
            if (in_copyright)
                holders.push_back(line.substr(10));
        }
        if (!machine_readable) {
            const auto end = text.find_last_not_of(" \t\n");
            EXPECT_NE(page.find(text.substr(0, end + 1)), std::string_view::npos) << package;
            continue;
        }
        for (std::string holder : holders) {
            holder.erase(0, holder.find_first_not_of(" \t"));
            holder.erase(holder.find_last_not_of(" \t") + 1);
            if (holder.empty() || holder == "." || holder == "-")
                continue;
            EXPECT_NE(page.find(holder), std::string_view::npos) << package << ": " << holder;
        }
    }
    EXPECT_GT(packages, 40u);
    EXPECT_LT(page.size(), files_size / 2);
}

} // namespace
} // namespace editor::legal
