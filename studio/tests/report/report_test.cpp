// Problem reports: the composed text, its encoding against Python's urllib, and drafts handed through the
// real xdg-open to a mail handler registered in a private data folder.

#include "report/percent_decoded.hpp"
#include "project/child_process.hpp"
#include "project/temp_folder.hpp"

#include <studio/report/report.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace studio::report {
namespace {

using project::testing::TempFolder;

// Binary mode keeps carriage returns as they are. A file that cannot be opened reads as an empty
// string, so a mail handler that did not run shows up as a failed prefix check.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReportEncode, EqualsPythonsQuoteOnRandomBytes) {
    TempFolder folder;
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // sample comes back on the next run.
    std::mt19937 random(20261214);
    // Chosen by hand: the empty string, a line end, the punctuation that stays unencoded,
    // characters of several bytes, and a NUL followed by an invalid byte. The last needs an
    // explicit length, since a NUL ends a plain C string.
    std::vector<std::string> samples{"", "a b\r\nc", "-._~", "ä€😀", std::string("\0\xff", 2)};
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 63, and the bytes cover the full range.
        std::string bytes(random() % 64, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random() & 0xFF);
        samples.push_back(std::move(bytes));
    }
    // Samples may contain colons and line feeds, so no separator could divide them. Each is
    // preceded by its length instead: "a b\r\nc" is stored as "6:a b\r\nc". The script reads up to
    // the first colon, then takes that many bytes.
    std::string joined;
    for (const auto& s : samples)
        joined += std::to_string(s.size()) + ":" + s;
    folder.write("samples", joined);
    auto python = project::testing::run_program({"python3", "-c",
                                                 "import sys, urllib.parse\n"
                                                 "data = open(sys.argv[1], 'rb').read()\n"
                                                 "i = 0\n"
                                                 "while i < len(data):\n"
                                                 "    c = data.index(b':', i)\n"
                                                 "    n = int(data[i:c])\n"
                                                 "    print(urllib.parse.quote(data[c + 1:c + 1 + n], safe='-._~'))\n"
                                                 "    i = c + 1 + n\n",
                                                 (folder / "samples").string()},
                                                "/");
    ASSERT_EQ(python.status, 0) << python.output;
    // One line per sample is unambiguous here, because a line feed inside a sample is encoded as
    // %0A. The safe set given to quote leaves out the slash, which Python would otherwise keep as
    // it is.
    std::string expected;
    for (const auto& s : samples)
        expected += encode(s) + "\n";
    EXPECT_EQ(python.output, expected);
}

// Fixed facts keep the expected text independent of the machine the test runs on. The tools text
// ends in three line feeds on purpose: compose has to reduce them to a single blank line before
// the build section.
Facts facts_with(std::optional<BuildSnapshot> build) {
    return Facts{"Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)", "x86_64", "Tools:\n  acme: /home/al/bin/acme\n\n\n",
                 std::move(build), "1.5.0-beta.7"};
}

TEST(ReportCompose, LaysOutTheMailWithTheLastSixtyLinesOfTheBuild) {
    // With no build and no home folder the whole mail is compared, so a change in wording or
    // spacing shows up here first.
    EXPECT_EQ(compose(facts_with(std::nullopt), std::nullopt),
              "What happened, and what did you expect instead?\n\n\n\n"
              "---- Details gathered by Studio (edit or remove anything) ----\n\n"
              "Studio:  1.5.0-beta.7\n"
              "System:  Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)\n"
              "Machine: x86_64\n\n"
              "Tools:\n  acme: /home/al/bin/acme\n\n"
              "Last build: none this session\n");

    std::string output;
    for (int i = 1; i <= 61; ++i)
        output += "line " + std::to_string(i) + (i < 61 ? "\n" : "");
    auto text = compose(facts_with(BuildSnapshot{"Failed", output}), std::nullopt);
    EXPECT_NE(text.find("Last build: Failed\n(first 1 lines left out)\nline 2\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("line 60\nline 61\n")) << text;

    // A trailing line feed is one more (empty) piece, and the report ends with an empty line.
    auto trailing = compose(facts_with(BuildSnapshot{"Succeeded", "done\n"}), std::nullopt);
    EXPECT_TRUE(trailing.ends_with("Last build: Succeeded\ndone\n\n")) << trailing;
}

TEST(ReportCompose, ShowsTheHomeFolderAsTildeOnlyWhereItIsAWholePath) {
    struct Case {
        std::string home;
        std::string output;
        std::string shown;
    };
    // The home folder is replaced only if the match ends at a slash or at the end of the path and
    // does not start inside a longer one. So alice, al.d and /srv/home/al stay as they are, while
    // a quote in front does no harm. A trailing slash on the home folder is ignored. A home of "/"
    // or an empty one replaces nothing, and neither does one that is not valid UTF-8.
    const std::vector<Case> cases{
        {"/home/al", "/home/al/demo/main.asm", "~/demo/main.asm"},
        {"/home/al", "cd /home/al", "cd ~"},
        {"/home/al", "/home/alice/x and /home/al.d", "/home/alice/x and /home/al.d"},
        {"/home/al", "/srv/home/al/x", "/srv/home/al/x"},
        {"/home/al", "'/home/al/a b': no", "'~/a b': no"},
        {"/home/al/", "/home/al/x", "~/x"},
        {"/", "/usr/bin", "/usr/bin"},
        {"", "/home/al/x", "/home/al/x"},
        {std::string("/home/\xff"), std::string("/home/\xff/x"), std::string("/home/\xff/x")},
    };
    for (const auto& c : cases) {
        auto text = compose(facts_with(BuildSnapshot{"Failed", c.output}), c.home);
        EXPECT_TRUE(text.ends_with("Last build: Failed\n" + c.shown + "\n")) << c.home << " | " << text;
    }
    // The tool line of the discovery report is a path under home too.
    EXPECT_NE(compose(facts_with(std::nullopt), "/home/al").find("  acme: ~/bin/acme\n"), std::string::npos);
}

TEST(ReportHost, SystemLineFromOsReleaseAndTheKernel) {
    const std::string debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n";
    // PRETTY_NAME is preferred and loses its quotes, and the kernel release follows in brackets
    // when it is known. Without PRETTY_NAME the plain NAME is used, and without the release file
    // the kernel alone has to do.
    EXPECT_EQ(host_os_from(debian, "6.1.0-18-amd64"), "Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)");
    EXPECT_EQ(host_os_from(debian, std::nullopt), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(host_os_from("NAME=Arch\n", "6.6"), "Arch (6.6)");
    EXPECT_EQ(host_os_from(std::nullopt, "6.6"), "Linux 6.6");
    EXPECT_EQ(host_os_from(std::nullopt, std::nullopt), "Linux (version unknown)");
    // The real system answers too, and the machine line ends with this build's architecture.
    EXPECT_FALSE(host_os().empty());
    EXPECT_TRUE(host_machine().ends_with(build_architecture()));
}

TEST(ReportFirstLine, TrimmedFirstLineOrNone) {
    // Spaces and the carriage return around the first line are trimmed, and later lines are
    // ignored.
    EXPECT_EQ(first_line("printf", {"  one \r\ntwo\n"}), "one");
    // An empty first line, a program without output and a program that cannot be started all give
    // no value, so a caller has one case to handle.
    EXPECT_EQ(first_line("printf", {"\n"}), std::nullopt);
    EXPECT_EQ(first_line("false", {}), std::nullopt);
    EXPECT_EQ(first_line("/nonexistent/tamlore-tool", {}), std::nullopt);
}

TEST(ReportDraft, BodyLinesEndInCrLfAndTheSubjectNamesTheVersion) {
    // A lone line feed in the body becomes %0D%0A and a space becomes %20, not a plus. The dash in
    // the subject is encoded as its three UTF-8 bytes.
    const std::string url = draft_url("a b\nc");
    EXPECT_EQ(url, "mailto:" + std::string(feedback_address) +
                       "?subject=Tamlore%20Corvana%201.5.0-beta.7%20%E2%80%94%20problem%20report&body=a%20b%0D%0Ac");
    // A line that already ends in a carriage return and line feed does not get a second carriage
    // return.
    EXPECT_TRUE(draft_url("x\r\ny\n").ends_with("&body=x%0D%0Ay%0D%0A"));
}

// The desktop's environment for xdg-open, pointed at private folders for the length of a test.
class PrivateDesktop {
  public:
    // The variables belong to the whole process, and programs started later inherit them. The data
    // folder set here is where the tests put their desktop entries, and the system folder points
    // to a path that is not there, so handlers installed on the machine are not found.
    explicit PrivateDesktop(const TempFolder& folder) {
        set("XDG_DATA_HOME", (folder / "data").string());
        set("XDG_CONFIG_HOME", (folder / "config").string());
        set("XDG_DATA_DIRS", (folder / "no-system-data").string());
        set("DISPLAY", ":97");
        // No browser may stand in for a missing mail program.
        set("BROWSER", "tamlore-no-such-browser");
        // xdg-open recognises a desktop by variables such as these and hands over to that
        // desktop's own opener. With them unset it takes its generic route, which looks through
        // the private folders.
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
              "WAYLAND_DISPLAY", "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
            set(name, std::nullopt);
    }
    // Values go back in the order they were saved. That is right only while each name is set once:
    // for a name set twice, the second record holds the test's own value and would win.
    ~PrivateDesktop() {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    void set(const std::string& name, std::optional<std::string> value) {
        // The pointer refers to the environment itself and may be invalid after setenv, so the
        // value is copied into saved_ before the change.
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // An empty optional means the variable did not exist, which differs from one set to an empty
    // string; the destructor unsets the first and restores the second.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ReportOpen, TheDraftReachesTheRegisteredMailHandlerThroughXdgOpen) {
    TempFolder folder;
    // The handler writes its first argument to a file without adding a line feed, so the test can
    // compare exactly what arrived.
    folder.write("handler.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (folder / "received").string() + "\"\n", true);
    // The entry registers the script for the mailto scheme, and %u is the place where the launcher
    // puts the address.
    folder.write("data/applications/tamlore-test-mail.desktop",
                 "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" + (folder / "handler.sh").string() +
                     " %u\nMimeType=x-scheme-handler/mailto;\n");
    // Created before the report and so destroyed after it: the old environment returns only once
    // the report object is gone.
    PrivateDesktop desktop(folder);

    // The text mixes both kinds of line end and contains the characters that have a meaning in a
    // URL, so a missed encoding would cut or split the body.
    const std::string text = "It broke.\n\nStudio:  1.5.0-beta.7\r\nSystem:  ä & ? = % #\nlast line";
    auto report = Report::start_with([&] { return text; }, open_url);
    // The text is gathered in the background, and open_draft does nothing without it, so the test
    // has to wait first.
    report.wait(std::chrono::seconds(10));
    ASSERT_EQ(report.text(), text);
    report.open_draft();
    EXPECT_TRUE(report.opening());
    report.wait(std::chrono::seconds(60));
    ASSERT_TRUE(report.outcome());
    EXPECT_EQ(report.outcome()->text, "Handed to your mail program. No draft there? Use Copy Text instead.");
    EXPECT_EQ(report.outcome()->tone, build::Tone::Good);

    const std::string received = read_all(folder / "received");
    const std::string prefix = "mailto:" + std::string(feedback_address) + "?subject=";
    ASSERT_TRUE(received.starts_with(prefix)) << received;
    // An ampersand in the subject would be encoded, so the first match is the real separator. The
    // address is split before decoding, because afterwards an ampersand from the text would look
    // the same.
    auto body_at = received.find("&body=");
    ASSERT_NE(body_at, std::string::npos);
    EXPECT_EQ(studio::testing::percent_decoded(received.substr(prefix.size(), body_at - prefix.size())),
              "Tamlore Corvana 1.5.0-beta.7 — problem report");
    // Six is the length of "&body=". Both kinds of line end arrive as a carriage return and line
    // feed.
    EXPECT_EQ(studio::testing::percent_decoded(received.substr(body_at + 6)),
              "It broke.\r\n\r\nStudio:  1.5.0-beta.7\r\nSystem:  ä & ? = % #\r\nlast line");
}

TEST(ReportOpen, WithoutAMailProgramTheDialogSaysSoInOneSentence) {
    TempFolder folder;
    // This creates the applications folder without a desktop entry in it, so the search for a mail
    // handler finds nothing.
    folder.write("data/applications/.keep", "");
    PrivateDesktop desktop(folder);
    auto report = Report::start_with([] { return std::string("text"); }, open_url);
    report.wait(std::chrono::seconds(10));
    report.open_draft();
    report.wait(std::chrono::seconds(60));
    ASSERT_TRUE(report.outcome());
    // The message gives the address itself, so the user can still send the copied text by hand.
    EXPECT_EQ(report.outcome()->text,
              "Could not open a mail draft (no program on this computer is set up to open mail addresses). Copy the "
              "text and mail it to " +
                  std::string(feedback_address) + ".");
    EXPECT_EQ(report.outcome()->tone, build::Tone::Failure);
}

TEST(ReportOpen, OpenerFailuresAndRefusedAddresses) {
    TempFolder folder;
    folder.write("fails.sh", "#!/bin/sh\necho \"cannot reach $1\" >&2\nexit 4\n", true);
    folder.write("quiet.sh", "#!/bin/sh\nexit 2\n", true);
    folder.write("hangs.sh", "#!/bin/sh\nexec sleep 30\n", true);
    const auto limit = std::chrono::milliseconds(5000);
    // The script repeats its argument, but the message says "the address" in its place. A mail
    // address here carries the whole report in its body, which must not end up in an error line.
    EXPECT_EQ(open_url_with((folder / "fails.sh").string(), "mailto:x?body=secret", limit), "cannot reach the address");
    // With no output to quote, the message is made from the file name, without its folder, and the
    // exit status.
    EXPECT_EQ(open_url_with((folder / "quiet.sh").string(), "https://example.org/n", limit),
              "quiet.sh exited with exit status 2");
    EXPECT_EQ(open_url_with((folder / "missing").string(), "https://example.org/n", limit),
              "missing: No such file or directory");
    EXPECT_EQ(open_url_with((folder / "hangs.sh").string(), "https://example.org/n", std::chrono::milliseconds(300)),
              "hangs.sh did not answer in time");
    // The scheme is checked before the opener starts: had the script run, its own complaint would
    // be the result. "--help" is refused by the same rule, since an opener could take it for an
    // option.
    EXPECT_EQ(open_url_with((folder / "fails.sh").string(), "file:///bin/sh", limit),
              "only mail and web addresses are opened");
    EXPECT_EQ(open_url_with((folder / "fails.sh").string(), "--help", limit), "only mail and web addresses are opened");
}

TEST(ReportLifecycle, GatheringAndDraftThreadsThatEndWithoutAnswering) {
    // An exception in the gathering function must not leave the dialog waiting or end the program.
    // Gathering stops, there is no text, and the outcome says so.
    auto failed = Report::start_with([]() -> std::string { throw std::runtime_error("x"); }, open_url);
    failed.wait(std::chrono::seconds(10));
    EXPECT_FALSE(failed.gathering());
    EXPECT_FALSE(failed.text());
    ASSERT_TRUE(failed.outcome());
    EXPECT_EQ(failed.outcome()->text, "Could not gather the report details.");
    failed.open_draft(); // nothing to open without text
    EXPECT_FALSE(failed.opening());

    // Declared before the report because the opener writes to it by reference while the report is
    // working.
    std::string seen;
    auto report = Report::start_with([] { return std::string("a b\nc"); },
                                     [&](const std::string& url) -> std::optional<std::string> {
                                         // Stored before the throw, so the test can tell that the
                                         // opener was reached with the finished address and that
                                         // the failure came from the opener itself.
                                         seen = url;
                                         throw std::runtime_error("x");
                                     });
    report.wait(std::chrono::seconds(10));
    report.open_draft();
    // The opener runs in the background, so reading seen before this wait could come too early.
    report.wait(std::chrono::seconds(10));
    EXPECT_TRUE(seen.ends_with("&body=a%20b%0D%0Ac"));
    ASSERT_TRUE(report.outcome());
    EXPECT_EQ(report.outcome()->text, "Could not open a mail draft.");
}

} // namespace
} // namespace studio::report
