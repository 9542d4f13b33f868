/*
 * Checks how theme files in a folder become themes: extending, shadowing, derived colours, error
 * texts, limits, listing and the start-up choice. Most tests write small TOML files into the
 * fixture's temporary folder, load one by name and compare the theme or its one-line error. A file
 * starts from its parent, or from neon-retro when it names none; its own keys then apply, and
 * colours tied to them follow. Two tests also run texts through Python's tomllib, and the start-up
 * checks point HOME at the temporary folder.
 */
#include <core/json.hpp>
#include <core/theme/themes.hpp>

#include "support/env_guard.hpp"
#include "support/python.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include "rgb.hpp"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace core::theme;
using Kind = ThemeError::Kind;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by the next.
class ThemeFolder : public ::testing::Test {
  protected:
    // The name includes the extension, while load takes it without. Binary mode keeps the bytes
    // exactly as given, and the temporary stream closes before the function returns, so a load
    // right after it sees the full text.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / name, std::ios::binary) << text;
    }
    std::expected<Theme, ThemeError> load(std::string_view name) { return load_from_chained(dir.path(), name, {}); }
    // The placeholder makes an unexpected success fail as a readable text mismatch instead of
    // reading an error that is not there.
    std::string error_text(std::string_view name) {
        auto r = load(name);
        return r ? "(loaded)" : r.error().text();
    }
    core::testing::TempDir dir;
};

TEST_F(ThemeFolder, ExtendsChainsAndTheirErrors) {
    write("a.toml", "extends = \"b\"\n");
    write("b.toml", "extends = \"a\"\n");
    // A cycle is reported whole from the theme first asked for, even though it is found while
    // loading a parent.
    EXPECT_EQ(error_text("a"), "extends forms a cycle: a -> b -> a");
    write("self.toml", "extends = \"self\"\n");
    EXPECT_EQ(error_text("self"), "extends forms a cycle: self -> self");

    write("c.toml", "extends = \"d\"\n");
    write("d.toml", "extends = \"nowhere\"\n");
    // d.toml does exist, but its own parent does not. Other than for a cycle, a parent's failure
    // is reported as the parent missing, so c names d and only loading d itself names nowhere.
    EXPECT_EQ(error_text("c"), "extends = \"d\", but no such theme exists");
    EXPECT_EQ(error_text("d"), "extends = \"nowhere\", but no such theme exists");

    write("e.toml", "extends = \"broken\"\n");
    write("broken.toml", "bg = \n");
    // A parent that does not parse gets the same sentence as an absent one; its real error shows
    // when it is loaded directly.
    EXPECT_EQ(error_text("e"), "extends = \"broken\", but no such theme exists");
    EXPECT_EQ(load("broken").error().kind, Kind::Invalid);

    // Three levels: child over parent over the built-in amber. The nearest file that sets a key
    // wins, so bg comes from child, fg from parent and muted from amber.
    write("child.toml", "extends = \"parent\"\nbg = \"#010203\"\n");
    write("parent.toml", "extends = \"amber\"\nfg = \"#040506\"\n");
    auto child = load("child");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->name, "child");
    EXPECT_EQ(child->bg, rgb(0x010203));
    EXPECT_EQ(child->fg, rgb(0x040506));
    EXPECT_EQ(child->muted, Theme::amber().muted);
    EXPECT_EQ(child->syntax.label, rgb(0x040506)); // derived in the parent, inherited as it stands

    EXPECT_EQ(error_text("missing"), "no theme named 'missing'");
    // A name with a path in it gets the same answer as an unknown name.
    EXPECT_EQ(error_text("../escape"), "no theme named '../escape'");
    // The byte e9 is an accented e in Latin-1 but is not valid UTF-8 here.
    write("latin.toml", "name = \"caf\xe9\"\n");
    EXPECT_EQ(error_text("latin"), "could not read theme file: stream did not contain valid UTF-8");
}

TEST_F(ThemeFolder, FilesShadowBuiltinsAndAreNamedByTheirFile) {
    // Not a cycle, unlike self.toml above: a file that extends its own name reaches the built-in
    // theme it shadows.
    write("amber.toml", "extends = \"amber\"\nbg = \"#000\"\n");
    auto amber = load("amber");
    ASSERT_TRUE(amber);
    EXPECT_EQ(amber->name, "amber");
    EXPECT_EQ(amber->bg, rgb(0x000000));
    EXPECT_EQ(amber->fg, Theme::amber().fg);

    // The name key is accepted, but the file name decides what the theme is called.
    write("mine.toml", "name = \"other\"\n");
    EXPECT_EQ(load("mine")->name, "mine");
    EXPECT_EQ(load("cyberpunk"), Theme::cyberpunk());
}

TEST_F(ThemeFolder, DerivedColoursAndThePalette) {
    // The colour has no #, which the reader allows. Changing accent_2 alone replaces palette slot
    // 1 and the directive colour; slots 0 and 2 keep neon-retro's accents, and the rest of the
    // palette stays.
    write("second.toml", "accent_2 = \"123456\"\n");
    auto second = load("second");
    ASSERT_TRUE(second);
    const Theme neon = Theme::neon_retro();
    std::vector<Color> palette{rgb(0x2ee6d6), rgb(0x123456), rgb(0xc9a2ff)};
    palette.insert(palette.end(), neon.tab_palette.begin() + 3, neon.tab_palette.end());
    EXPECT_EQ(second->tab_palette, palette);
    EXPECT_EQ(second->syntax.directive, rgb(0x123456));
    EXPECT_EQ(second->cursor, rgb(0x2ee6d6));

    // The inherited palette has two entries, but a new accent rewrites the first three slots with
    // the three accents. The list therefore grows to three and neither #111 nor #222 is left.
    write("two.toml", "tab_palette = [\"#111\", \"#222\"]\n");
    write("on-two.toml", "extends = \"two\"\naccent = \"#333\"\n");
    auto on_two = load("on-two");
    ASSERT_TRUE(on_two);
    EXPECT_EQ(on_two->tab_palette, (std::vector<Color>{rgb(0x333333), neon.accent_2, neon.accent_3}));

    // A key set in the file beats the colour derived for it. The new accent reaches boundary_ok
    // and the mnemonic colour but not the pinned cursor; the new muted reaches boundary_neutral
    // but not the pinned comment. Setting ansi red leaves bright red alone, and selection does not
    // follow the accent.
    write("pinned.toml", "accent = \"#abcdef\"\ncursor = \"#010101\"\ndanger = \"#020202\"\nmuted = \"#030303\"\n"
                         "[syntax]\ncomment = \"#040404\"\n[ansi]\nred = \"#050505\"\n");
    auto pinned = load("pinned");
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->cursor, rgb(0x010101));
    EXPECT_EQ(pinned->boundary_ok, rgb(0xabcdef));
    EXPECT_EQ(pinned->syntax.mnemonic, rgb(0xabcdef));
    EXPECT_EQ(pinned->boundary_err, rgb(0x020202));
    EXPECT_EQ(pinned->syntax.illegal_mnemonic, rgb(0x020202));
    EXPECT_EQ(pinned->boundary_neutral, rgb(0x030303));
    EXPECT_EQ(pinned->syntax.comment, rgb(0x040404));
    EXPECT_EQ(pinned->ansi.red, rgb(0x050505));
    EXPECT_EQ(pinned->ansi_bright.red, neon.ansi_bright.red);
    EXPECT_EQ(pinned->selection, neon.selection);

    // Both lists are empty here, and tab_palette is the one reported. The second file shows that
    // group_colors is checked too.
    write("empty1.toml", "tab_palette = []\ngroup_colors = []\n");
    EXPECT_EQ(error_text("empty1"), "tab_palette must not be empty");
    write("empty2.toml", "group_colors = []\n");
    EXPECT_EQ(error_text("empty2"), "group_colors must not be empty");
}

TEST_F(ThemeFolder, StrictFilesReportTheReadersMessage) {
    // Lines and columns count from 1. An unknown key is placed at the key itself, a bad value at
    // the value: in "bg = 5" the 5 is column 6. The field lists are compared in full, so adding or
    // reordering a field changes these texts.
    const std::pair<const char*, const char*> cases[] = {
        {"acent = \"#fff\"\n",
         "invalid theme file: line 1, column 1: unknown field `acent`, expected one of `name`, `extends`, `bg`, "
         "`surface`, `surface_2`, `border`, `fg`, `muted`, `scrim`, `accent`, `accent_2`, `accent_3`, `danger`, "
         "`attention`, `ok`, `cursor`, `selection`, `boundary_ok`, `boundary_err`, `boundary_neutral`, "
         "`tab_palette`, `group_colors`, `ansi`, `ansi_bright`, `syntax`"},
        {"bg = 5\n", "invalid theme file: line 1, column 6: invalid type: integer `5`, expected a colour text like "
                     "\"#2ee6d6\""},
        {"fg = \"#fff\"\nbg = \"#12345z\"\n", "invalid theme file: line 2, column 6: 'z' is not a hex digit"},
        {"[ansi]\npurple = \"#fff\"\n",
         "invalid theme file: line 2, column 1: unknown field `purple`, expected one of `black`, `red`, `green`, "
         "`yellow`, `blue`, `magenta`, `cyan`, `white`"},
        {"syntax = \"x\"\n", "invalid theme file: line 1, column 10: invalid type: string \"x\", expected struct "
                             "SyntaxFile"},
        {"tab_palette = \"#fff\"\n",
         "invalid theme file: line 1, column 15: invalid type: string \"#fff\", expected a sequence"},
    };
    int n = 0;
    for (const auto& [text, expected] : cases) {
        std::string name = "case" + std::to_string(n++);
        write(name + ".toml", text);
        EXPECT_EQ(error_text(name), expected) << text;
    }
    // Only the kind is compared for a repeated key, not the wording.
    write("dup.toml", "bg = \"#fff\"\nbg = \"#000\"\n");
    EXPECT_EQ(load("dup").error().kind, Kind::Invalid);
}

TEST_F(ThemeFolder, TomlValidityMatchesPythonsTomllib) {
    // ThemeFile::parse also refuses unknown keys and bad colours, which tomllib accepts. The
    // well-formed texts must therefore use known keys and good colours, or the verdicts would
    // differ for reasons other than TOML syntax.
    const char* texts[] = {
        "bg = \"#fff\"\nbg = \"#000\"\n",
        "[ansi]\nred = \"#fff\"\n[ansi]\nblue = \"#fff\"\n",
        "ansi = {red = \"#fff\", blue = '#000'}\n",
        "tab_palette = [\n  \"#fff\",\n  \"#000\",\n]\n",
        "bg = \"#fff\n",
        "bg = '''#fff'''\n",
        "[syntax]\ncomment = \"#fff\" # trailing comment\n",
        "bg = \"#fff\" fg = \"#000\"\n",
        "ansi.red = \"#fff\"\nansi.blue = \"#000\"\n",
        "bg = \"\\q\"\n",
        "= \"#fff\"\n",
    };
    // One python run judges every text: they go in as a JSON list, one verdict per line comes back.
    core::json::Value::Array list;
    std::string ours;
    for (const char* text : texts) {
        // JSON carries the quotes and line breaks inside each text, so several texts fit in one
        // input. Both sides keep the order of the array, as the verdicts are compared as one
        // string.
        list.emplace_back(text);
        auto parsed = ThemeFile::parse(text);
        ours += parsed ? "ok\n" : "bad\n";
    }
    std::string verdicts = core::testing::python(
        "import sys, json, tomllib\nfor t in json.loads(sys.stdin.read()):\n  try:\n    tomllib.loads(t); print('ok')\n"
        "  except tomllib.TOMLDecodeError:\n    print('bad')",
        core::json::to_compact(core::json::Value(list)));
    EXPECT_EQ(ours, verdicts);
}

// Files that would take the TOML parser's stack (40,000 key parts overflowed it) or the memory are
// refused with one sentence before parsing; a theme extending one, the listing and the start-up
// fallback carry on.
TEST_F(ThemeFolder, HostileFilesAreRefusedBeforeParsing) {
    // One part plus 39,999 more gives a key of 40,000 parts.
    std::string parts = "a";
    for (int i = 1; i < 40000; ++i) {
        parts += ".a";
    }
    std::string nested_lists = "bg = " + std::string(20000, '[') + std::string(20000, ']') + "\n";
    // These tables are never closed, yet the depth message is expected, so the nesting limit is
    // reached before the missing braces matter.
    std::string nested_tables = "bg = ";
    for (int i = 0; i < 20000; ++i) {
        nested_tables += "{a = ";
    }
    const std::string too_many = "invalid theme file: line 1: a key or table name has more than 8 parts";
    const std::string too_deep = "invalid theme file: line 1: tables and lists nest more than 8 deep";
    const struct {
        const char* name;
        // A std::string with an explicit length, because two of the texts hold zero bytes that
        // would end a C string early: 12 bytes for binary, 15 for nul. The \x7f stands in a
        // literal of its own, since the E after it would be read as another hex digit.
        std::string text;
        std::string error; // empty: the reader's own one-line message
    } cases[] = {
        {"dotted", parts + " = 1\n", too_many},
        {"header", "bg = \"#000\"\n[" + parts + "]\n",
         "invalid theme file: line 2: a key or table name has more than 8 parts"},
        {"array-header", "[[" + parts + "]]\n", too_many},
        {"quoted-parts", "[\"a\".\"a\".\"a\".\"a\".\"a\".\"a\".\"a\".\"a\".\"a\"]\n", too_many},
        {"spaced-parts", "a . a . a . a . a . a . a . a . a = 1\n", too_many},
        {"lists", nested_lists, too_deep},
        {"tables", nested_tables, too_deep},
        {"megabyte", "# " + std::string(1 << 20, 'x') + "\n", "could not read theme file: the file is too large"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\xff\xfe",
                     12),
         "could not read theme file: stream did not contain valid UTF-8"},
        {"nul", std::string("bg = \"#000\"\n\0\0\0", 15), ""},
    };
    for (const auto& c : cases) {
        write(std::string(c.name) + ".toml", c.text);
        auto loaded = load(c.name);
        ASSERT_FALSE(loaded) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(loaded.error().text(), c.error) << c.name;
        }
        EXPECT_EQ(loaded.error().text().find('\n'), std::string::npos) << c.name;
        // Parsing the text directly must refuse it as well, not just loading it from a file.
        EXPECT_FALSE(ThemeFile::parse(c.text)) << c.name;
        write(std::string("on-") + c.name + ".toml", std::string("extends = \"") + c.name + "\"\n");
        EXPECT_EQ(error_text(std::string("on-") + c.name),
                  std::string("extends = \"") + c.name + "\", but no such theme exists");
    }
    // 300 * 1024 is 307,200 bytes, over the limit of 262,144. The text is only line breaks, so
    // size is the one reason to refuse it. The wording differs from the one for a file on disk.
    EXPECT_EQ(ThemeFile::parse(std::string(300 * 1024, '\n')).error(), "the file is larger than 256 KiB");

    // Dots in strings, comments, floats and dates are not key parts; eight parts are still a key.
    EXPECT_TRUE(ThemeFile::parse("name = \"a.b.c.d.e.f.g.h.i.j\" # x.y.z.w.v.u.t.s.r.q\n"
                                 "[ansi]\nred = '''#ff0000'''\nblue = \"\"\"#0000ff\"\"\"\n"));
    auto eight = ThemeFile::parse("a.a.a.a.a.a.a.a = 1\n");
    ASSERT_FALSE(eight);
    EXPECT_EQ(eight.error().find("parts"), std::string::npos) << eight.error(); // refused as an unknown key

    // A file that cannot be loaded is still listed, and cycling from it still finds a next theme.
    const auto names = available_in(dir.path());
    EXPECT_NE(std::find(names.begin(), names.end(), "dotted"), names.end());
    EXPECT_TRUE(next_theme_name(names, "dotted"));

    // The guard comes before the first themes_dir call, so that a folder found through HOME lies
    // inside the temporary one.
    core::testing::EnvGuard home("HOME", dir.path().c_str());
    fs::create_directories(themes_dir("tamlore-editor"));
    std::ofstream(themes_dir("tamlore-editor") / "dotted.toml") << parts << " = 1\n";
    // A theme and an error come back together: the fallback is usable while the error tells why
    // the chosen theme was not.
    auto [fallback, error] = load_or_default("tamlore-editor", "dotted", "amber");
    EXPECT_EQ(fallback, Theme::amber());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Kind::Invalid);
}

// A FIFO or a link to a device in the themes folder is refused without blocking or reading forever.
TEST_F(ThemeFolder, OnlyRegularFilesAreRead) {
    // A plain open of a FIFO for reading waits for a writer, and none comes here. The link shows
    // that the type of its target counts, not that of the link.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.toml").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.toml");
    EXPECT_EQ(error_text("fifo"), "could not read theme file: not a regular file");
    EXPECT_EQ(error_text("zero"), "could not read theme file: not a regular file");
}

TEST_F(ThemeFolder, ListingAndCycling) {
    // The extension must be lower case and something must stand before it, so notes.TOML and .toml
    // are left out. Only the last extension is cut, which leaves x.y, and neon-retro appears once
    // although it is both a file and a built-in.
    for (const char* name : {"Sunset.toml", "notes.TOML", ".toml", "neon-retro.toml", "x.y.toml"}) {
        write(name, "");
    }
    // A directory is listed too, as the listing does not apply the regular-file rule that loading
    // does.
    fs::create_directory(dir.path() / "folder.toml");
    // Names are sorted by character code, which puts the capital S before the lower-case names.
    EXPECT_EQ(available_in(dir.path()),
              (std::vector<std::string>{"Sunset", "amber", "c64", "cyberpunk", "folder", "green", "neon-retro",
                                        "typewriter", "workbench", "workbench-1.2", "workbench-3.3", "x.y"}));
    // An absent folder is no error; the built-in themes remain.
    EXPECT_EQ(available_in(dir.path() / "absent"),
              (std::vector<std::string>{"amber", "c64", "cyberpunk", "green", "neon-retro", "typewriter", "workbench",
                                        "workbench-1.2", "workbench-3.3"}));
    // With one theme there is nothing to change to. Otherwise the last name wraps round to the
    // first, and a name not in the list starts at the first.
    EXPECT_EQ(next_theme_name({"a"}, "a"), std::nullopt);
    EXPECT_EQ(next_theme_name({"a", "b"}, "b"), "a");
    EXPECT_EQ(next_theme_name({"a", "b", "c"}, "a"), "b");
    EXPECT_EQ(next_theme_name({"a", "b"}, "zzz"), "a");
}

TEST_F(ThemeFolder, StartupFallback) {
    core::testing::EnvGuard home("HOME", dir.path().c_str());
    fs::create_directories(themes_dir("tamlore-editor"));
    // A user file that shadows neon-retro with a black background, so the checks below can tell it
    // from the built-in.
    std::ofstream(themes_dir("tamlore-editor") / "neon-retro.toml") << "bg = \"#000\"\n";

    auto [fallback, error] = load_or_default("tamlore-editor", "missing", "neon-retro");
    // After a failed load the fallback is the built-in theme, not the user's file of the same
    // name.
    EXPECT_EQ(fallback, Theme::neon_retro());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "no theme named 'missing'");

    // With no theme chosen the default name is loaded as usual, so this time the user's file is
    // used and there is no error.
    auto [by_name, none] = load_or_default("tamlore-editor", std::nullopt, "neon-retro");
    EXPECT_FALSE(none);
    EXPECT_EQ(by_name.bg, rgb(0x000000));

    // When the fallback name is unknown as well, neon-retro is the last resort.
    auto [last, unknown] = load_or_default("tamlore-editor", "missing", "also-missing");
    EXPECT_EQ(last, Theme::neon_retro());
    EXPECT_TRUE(unknown);
}

TEST_F(ThemeFolder, PreparedFolderGetsTheSampleOnlyWhenEmpty) {
    // Neither level exists yet, so both have to be created.
    auto folder = dir.path() / "new" / "themes";
    auto prepared = prepare_themes_dir_in(folder);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(*prepared, folder);
    std::ifstream in(folder / "my-theme.toml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, sample_theme());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23);
    EXPECT_EQ(text.back(), '\n');
    // Only two keys take effect in the sample; its other lines add nothing when parsed.
    EXPECT_EQ(
        core::testing::python("import sys, tomllib\nprint(sorted(tomllib.loads(sys.stdin.read()).items()))", text),
        "[('accent', '#ffb347'), ('extends', 'neon-retro')]\n");

    auto sample = load_from_chained(folder, "my-theme", {});
    ASSERT_TRUE(sample);
    Theme expected = Theme::neon_retro();
    expected.name = "my-theme";
    // The sample's accent also sets the four places derived from it. The rest must equal
    // neon-retro.
    expected.accent = expected.cursor = expected.boundary_ok = expected.syntax.mnemonic = expected.tab_palette[0] =
        rgb(0xffb347);
    EXPECT_EQ(*sample, expected);

    fs::remove(folder / "my-theme.toml");
    // A hidden file is enough to make the folder count as not empty, so the removed sample does
    // not come back.
    std::ofstream(folder / ".hidden") << "";
    ASSERT_TRUE(prepare_themes_dir_in(folder));
    EXPECT_FALSE(fs::exists(folder / "my-theme.toml"));

    // A regular file stands where a parent folder is needed, so creation must fail and come back
    // as an error value.
    std::ofstream(dir.path() / "file") << "";
    EXPECT_FALSE(prepare_themes_dir_in(dir.path() / "file" / "themes"));
}

} // namespace
