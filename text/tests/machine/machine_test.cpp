/*
 * Looks up machines by name and registers by address, then reads the rendered Markdown pages for
 * rows that must appear in them. Lookups compare short names, with "none" standing for an address
 * that has no register. The page checks search for whole headings and rows, so a changed count,
 * column or wording in a register table makes them fail.
 */
#include "text/machine/machine.hpp"

#include <gtest/gtest.h>

namespace text::machine {
namespace {

// Folds the optional result into one string, so a hit and a miss are checked by the same kind of
// comparison.
std::string name_at(const Machine& m, std::uint32_t address) {
    const auto r = m.describe_register(address);
    return r ? r->name : "none";
}

TEST(Machines, LookupIsExact) {
    // Compares addresses: the lookup has to hand out the shared machine object itself, not a copy
    // of it.
    EXPECT_EQ(machine("c64"), &c64::MACHINE);
    EXPECT_EQ(machine("C64"), nullptr);
    EXPECT_EQ(machine("amiga")->name, "Amiga");
    EXPECT_EQ(mega65::MACHINE.languages.size(), 4u);
}

TEST(Machines, RegisterLookups) {
    EXPECT_EQ(name_at(c64::MACHINE, 0xD020), "EC");
    EXPECT_EQ(name_at(c64::MACHINE, 0xD040), "none"); // a VIC-II mirror
    EXPECT_EQ(c64::MACHINE.describe_register(0xD000)->description, "Sprite 0 X-position (bits 0-7)");
    EXPECT_EQ(c64::MACHINE.describe_register(0xDD0F)->description,
              "Control register B - timer B start/stop, run mode, and clock source");
    EXPECT_EQ(name_at(mega65::MACHINE, 0xD066), "none");
    // The address lies inside PALRED's $D100–$D1FF row, so an entry that covers a range must
    // answer for addresses in its middle too.
    EXPECT_EQ(name_at(mega65::MACHINE, 0xD1A5), "PALRED");
    EXPECT_EQ(name_at(mega65::MACHINE, 0x12345), "none");
    EXPECT_EQ(name_at(mega65::MACHINE, 0xD02F), "KEY");
    EXPECT_EQ(mega65::MACHINE.describe_register(0xD000)->description, "Sprite 0 horizontal position (VIC-II)");
    EXPECT_EQ(name_at(amiga::MACHINE, 0xDFF096), "DMACON");
    EXPECT_EQ(name_at(amiga::MACHINE, 0xBFE001), "CIAA PRA");
    // Within the span of the CIA table but without an entry, so the lookup can't just take the
    // nearest register.
    EXPECT_EQ(name_at(amiga::MACHINE, 0xBFEB01), "none");
    EXPECT_EQ(name_at(amiga::MACHINE, 0xDFF1FC), "FMODE");
    // One byte into BLTDDAT at $DFF000: only the address where a register starts finds it.
    EXPECT_EQ(name_at(amiga::MACHINE, 0xDFF001), "none");
}

TEST(Machines, PagesComeFromTheTables) {
    const std::string& c64 = c64::registers_page();
    EXPECT_TRUE(c64.starts_with("# C64 Hardware Registers\n"));
    EXPECT_NE(c64.find("## VIC-II — video ($D000–$D02E)"), std::string::npos);
    EXPECT_NE(c64.find("\n## CIA 2 — VIC bank, serial bus, user port, NMI ($DD00–$DD0F)"), std::string::npos);
    EXPECT_NE(c64.find("| $D020 | EC | Border colour |"), std::string::npos);
    const std::string& amiga = amiga::registers_page();
    EXPECT_NE(amiga.find("## Registers (218 entries, $000–$1FC, 34 changed by ECS, 58 AGA)"), std::string::npos);
    EXPECT_NE(amiga.find("| $DFF000 | $000 | BLTDDAT | ER | Agnus | no | Blitter destination early read |"),
              std::string::npos);
    EXPECT_NE(amiga.find("| $DFF002 | $002 | DMACONR | R | Agnus/Paula | no |"), std::string::npos);
    EXPECT_NE(amiga.find("| $DFF1FC | $1FC | FMODE | W | Agnus | yes |"), std::string::npos);
    EXPECT_NE(amiga.find("*(AGA)* |\n"), std::string::npos);
    const std::string& cia = amiga::cia_page();
    EXPECT_NE(cia.find("## Registers (30 entries, $BFD000–$BFEF01)"), std::string::npos);
    EXPECT_NE(cia.find("| $BFE001 | $0 | CIAA PRA |"), std::string::npos);
    EXPECT_NE(mega65::registers_page().find("| $D100–$D1FF | PALRED |"), std::string::npos);
    EXPECT_EQ(amiga::MACHINE.pages.size(), 2u);
    // Equal addresses mean that body() returns a reference to the same string as cia_page(), not a
    // fresh copy.
    EXPECT_EQ(&amiga::MACHINE.pages[1].body(), &amiga::cia_page());
}

} // namespace
} // namespace text::machine
