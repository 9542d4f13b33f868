/*
 * Tests lha::extract in two ways: against small archives assembled byte by byte, and against an
 * archive made by jlha whose contents are compared with what the lha program unpacks. For the
 * first, member() writes a header and its data with correct sums, using put32() and test_crc16(),
 * and archive() joins members and ends the list. Single fields can be spoiled to provoke one
 * refusal at a time. The second test runs jlha and lha as external programs and fails where they
 * are not installed.
 */
#include "project/temp_folder.hpp"

#include <studio/lha/extract.hpp>

#include <core/process.hpp>
#include <core/read_file.hpp>

#include <gtest/gtest.h>

#include <cstdint>

namespace studio::lha {
namespace {

// Works through each byte from its lowest bit, starting at 0 with the reflected polynomial 0xA001.
// Empty data gives 0, and "A" gives 0x30C0.
std::uint16_t test_crc16(std::string_view data) {
    std::uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// Writes the lowest byte first: 258 becomes 02 01 00 00.
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// One stored member with a level-0 header, as old Amiga archivers wrote them.
std::string member(std::string_view name, std::string_view data, std::string_view method = "-lh0-",
                   std::optional<std::uint16_t> crc = std::nullopt) {
    // h collects the header without its first two bytes, the size and the checksum, because both
    // are computed from it at the end.
    std::string h;
    h += method;
    // Packed size and original size are the same, as the data is stored unchanged whatever method
    // name the header claims.
    put32(h, static_cast<std::uint32_t>(data.size()));
    put32(h, static_cast<std::uint32_t>(data.size()));
    put32(h, 0);
    h += '\x20';
    h += '\0';
    // The name length and the header size are one byte each. The fixed fields take 22 bytes, so a
    // name may have at most 233 characters; "ok.txt" gives a header size of 28.
    h += static_cast<char>(name.size());
    h += name;
    // A caller's crc replaces the right one, which makes a member whose header is sound but whose
    // data fails the check.
    std::uint16_t c = crc.value_or(test_crc16(data));
    h += static_cast<char>(c & 0xff);
    h += static_cast<char>(c >> 8);
    unsigned sum = 0;
    for (unsigned char b : h)
        sum += b;
    return std::string(1, static_cast<char>(h.size())) + static_cast<char>(sum & 0xff) + h + std::string(data);
}

std::string archive(std::initializer_list<std::string> members) {
    std::string out;
    for (const auto& m : members)
        out += m;
    // A header size of zero ends the archive. The byte is added as a string of length one, since
    // the literal "\0" would append nothing.
    return out + std::string(1, '\0');
}

bool empty_folder(const std::filesystem::path& p) {
    return std::filesystem::is_empty(p);
}

TEST(LhaExtract, CraftedArchivesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // This good member stands first in the refused archives, so an extractor that wrote files as
    // it went would leave ok.txt behind and fail the empty folder check.
    const std::string fine = member("ok.txt", "fine");
    const std::vector<Case> cases{
        {archive({fine, member("..\\evil", "x")}),
         "contains a member that would write outside the destination: ..\\evil"},
        {archive({fine, member("a/../../evil", "x")}),
         "contains a member that would write outside the destination: a/../../evil"},
        {archive({fine, member("/etc/evil", "x")}),
         "contains a member that would write outside the destination: /etc/evil"},
        {archive({fine, member(".", "x")}), "contains a member that would write outside the destination: ."},
        {archive({fine, member("bad.txt", "data", "-lh0-", 0x1234)}),
         "unpacked bad.txt to bytes whose CRC does not match the one the archive records"},
        {archive({fine, member("odd.bin", "data", "-zz9-")}),
         "is compressed with -zz9-, which Studio's reader does not implement"},
        {"", "could not be read as an LHA archive: no member header found"},
    };
    for (const Case& c : cases) {
        project::testing::TempFolder dest;
        auto result = extract(c.bytes, dest.path());
        ASSERT_FALSE(result) << c.text << " wrote " << (result ? result->back() : "");
        EXPECT_EQ(result.error().text(), c.text);
        EXPECT_TRUE(empty_folder(dest.path())) << c.text;
    }
    project::testing::TempFolder dest;
    auto good = extract(archive({member("./top/a.txt", "A"), member("b\\c.txt", "BC")}), dest.path());
    ASSERT_TRUE(good) << good.error().text();
    // A leading "./" is dropped and a backslash counts as a separator, which is also why "..\evil"
    // above is treated as climbing out of the folder.
    EXPECT_EQ(*good, (std::vector<std::string>{"top/a.txt", "b/c.txt"}));
    EXPECT_EQ(*core::read_regular_file(dest / "b/c.txt", 100), "BC");
}

TEST(LhaExtract, JlhaArchivesExtractToTheSameFilesAsLhasa) {
    project::testing::TempFolder work;
    std::string big;
    // Gives 577800 bytes of lines that are alike but not equal, with the numbers 0, 919, 838 and
    // so on, so the archive has real compressed data to decode. The product stays below 160
    // million and fits an int.
    for (int i = 0; i < 20000; ++i)
        big += "line " + std::to_string(i * 7919 % 1000) + " of the include file\n";
    work.write("src/Include_H/exec/types.h", big);
    work.write("src/Include_H/dos/dos.h", "#define DOS 1\n");
    work.write("src/empty.txt", "");
    auto run = [](std::vector<std::string> args, const std::filesystem::path& cwd) {
        core::process::Command c{.program = args.front(), .args = {args.begin() + 1, args.end()}, .cwd = cwd};
        c.env["LC_ALL"] = "C";
        c.timeout = std::chrono::seconds(60);
        auto r = core::process::run(c);
        ASSERT_TRUE(r && r->success()) << args.front() << ": " << (r ? r->out + r->err : r.error().message);
    };
    run({"jlha", "a", (work / "test.lha").string(), "Include_H/exec/types.h", "Include_H/dos/dos.h", "empty.txt"},
        work / "src");
    std::filesystem::create_directories(work / "reference");
    run({"lha", "x", (work / "test.lha").string()}, work / "reference");
    auto bytes = core::read_regular_file(work / "test.lha", 1 << 24);
    ASSERT_TRUE(bytes);
    auto ours = extract(*bytes, work / "ours");
    ASSERT_TRUE(ours) << ours.error().text();
    // Three files went in, so the result must list files only, without entries for their folders.
    EXPECT_EQ(ours->size(), 3u);
    for (std::string path : {"Include_H/exec/types.h", "Include_H/dos/dos.h", "empty.txt"}) {
        auto a = core::read_regular_file(work / "ours" / path, 1 << 24);
        auto b = core::read_regular_file(work / "reference" / path, 1 << 24);
        ASSERT_TRUE(a && b) << path;
        EXPECT_EQ(*a, *b) << path;
    }
}

} // namespace
} // namespace studio::lha
