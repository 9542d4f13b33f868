/*
 * Answers register lookups and writes Markdown reference pages for three machines, both from the
 * tables in machine/tables.hpp. Each machine's namespace pairs a lookup by address with its page
 * functions, and its MACHINE constant ties these to an id, a name and a list of languages. A page
 * is built on the first call of its function and then kept, while lookups read the tables directly
 * and never need a page. machine() finds a MACHINE by its id.
 */
#include "text/machine/machine.hpp"

#include "machine/tables.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace text::machine {
namespace {

using detail::Register;

// Never gives an empty optional: the callers search first and report a missing register
// themselves.
std::optional<RegisterInfo> info(const Register& r) {
    return RegisterInfo{std::string(r.name), std::string(r.description)};
}

// Cuts at the first spaced dash, so "A — B" gives "A"; text without one comes back whole. The
// result is a view into the argument and must not outlive it. Only the Amiga pages shorten this
// way; lookups return the full description.
std::string_view before_remarks(std::string_view description) {
    const auto cut = description.find(" — ");
    return cut == std::string_view::npos ? description : description.substr(0, cut);
}

// Appends to the page. Addresses are padded to four digits, so 0x20 would print as $0020. Names
// and descriptions go in unescaped, so a vertical bar in one would split its cell.
void table(std::string& page, std::span<const Register> rows) {
    page += "| Address | Name | Description |\n|---|---|---|\n";
    for (const Register& r : rows)
        page += fmt::format("| ${:04X} | {} | {} |\n", r.address, r.name, r.description);
}

std::string build_c64_page() {
    std::string page =
        "# C64 Hardware Registers\n\n"
        "The Commodore 64 talks to its four I/O chips through memory-mapped registers: the VIC-II video chip, the "
        "SID sound chip and two CIA 6526 interface chips. CIA 1 and CIA 2 are the same chip wired differently: "
        "CIA 1 reads the keyboard and joysticks and drives the IRQ timers, CIA 2 selects the VIC bank and runs "
        "the serial bus, the user port and the NMI.\n\n";
    struct Section {
        const char* title;
        std::size_t first, count;
    };
    const std::span<const Register> rows = detail::C64;
    // Sections are cut by row index, not by address: 0 + 47 = 47, 47 + 29 = 76, 76 + 16 = 92, 92 +
    // 16 = 108. The table must hold at least 108 rows in this order, and a row added or removed in
    // one section means changing its count and every later start.
    const Section sections[] = {{"VIC-II — video", 0, 47},
                                {"SID — sound", 47, 29},
                                {"CIA 1 — keyboard, joysticks, IRQ timers", 76, 16},
                                {"CIA 2 — VIC bank, serial bus, user port, NMI", 92, 16}};
    bool first = true;
    for (const Section& s : sections) {
        const auto part = rows.subspan(s.first, s.count);
        if (!first)
            page += "\n";
        first = false;
        // The range comes from the section's first and last rows, so it is right only while the
        // rows within a section ascend by address.
        page += fmt::format("## {} (${:04X}–${:04X})\n\n", s.title, part.front().address, part.back().address);
        table(page, part);
    }
    page += "\n## Sources\n\n"
            "Commodore 64 Programmer's Reference Guide, Appendices N (6526 CIA), O (6566/6567 VIC-II) and M (6581 "
            "SID).\n";
    return page;
}

std::string build_mega65_page() {
    std::string page =
        "# MEGA65 Hardware Registers\n\n"
        "The MEGA65's video registers, each filed under the earliest chip that defines it. The VIC-III and "
        "VIC-IV registers appear only after the matching knock sequence has been written to `$D02F` KEY.\n\n";
    const std::pair<const char*, std::span<const Register>> groups[] = {
        {"VIC-II — C64 compatible, no knock needed", detail::MEGA65_VIC2},
        {"VIC-III — C65, after knocking $A5,$96", detail::MEGA65_VIC3},
        {"VIC-IV — MEGA65, after knocking $47,$53", detail::MEGA65_VIC4}};
    for (const auto& [title, rows] : groups) {
        // The range is found by scanning, so these rows may stand in any order. Starting from the
        // first row means that a group must not be empty.
        std::uint32_t low = rows.front().address, high = rows.front().address;
        for (const Register& r : rows) {
            low = std::min(low, r.address);
            high = std::max(high, r.address);
        }
        page += fmt::format("## {} (${:04X}–${:04X})\n\n", title, low, high);
        table(page, rows);
        page += "\n";
    }
    page += "## Palette blocks\n\n| Range | Name | Description |\n|---|---|---|\n";
    for (const auto& block : detail::MEGA65_PALETTES)
        page += fmt::format("| ${:04X}–${:04X} | {} | {} |\n", block.first, block.last, block.name, block.description);
    page += "\n## Sources\n\nThe MEGA65 Chipset Reference (VIC-II, VIC-III and VIC-IV register maps).\n";
    return page;
}

std::string build_amiga_page() {
    const auto& rows = detail::AMIGA_CUSTOM;
    // A register with both flags is counted in both numbers, so the two may overlap and need not
    // add up to a total of changed registers.
    const auto ecs = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.ecs; });
    const auto aga = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.aga; });
    std::string page =
        "# Amiga Custom Chip Registers\n\n"
        "The registers of Agnus (Alice), Denise (Lisa) and Paula, given as chip-relative offsets; the 680x0 "
        "reaches each at $DFF000 plus its offset. Most registers can only be written; the few that can be read "
        "have their own addresses.\n\n"
        "The registers are kept in one table in address order, as the Copper and the blitter see them, so that "
        "an address found in a program can be looked up directly.\n\n";
    page += fmt::format("## Registers ({} entries, ${:03X}–${:03X}, {} changed by ECS, {} AGA)\n\n", rows.size(),
                        rows.front().offset, rows.back().offset, ecs, aga);
    page += "| 680x0 | Chip | Name | R/W | Chips | Copper | Function |\n|---|---|---|---|---|---|---|\n";
    for (const auto& r : rows) {
        // Decided by offset alone: 0x03E gives "no", 0x040 to 0x07F give "COPCON", and 0x080
        // upwards gives "yes".
        const char* copper = r.offset < 0x040 ? "no" : r.offset < 0x080 ? "COPCON" : "yes";
        const char* suffix = r.ecs && r.aga ? " *(ECS, AGA)*" : r.ecs ? " *(ECS)*" : r.aga ? " *(AGA)*" : "";
        // The same offset fills both address columns: 0x096 prints as $DFF096 and $096. Gluing it
        // to the DFF prefix works only for offsets of up to three hex digits.
        page += fmt::format("| $DFF{:03X} | ${:03X} | {} | {} | {} | {} | {}{} |\n", r.offset, r.offset, r.name,
                            r.access, r.chips, copper, before_remarks(r.description), suffix);
    }
    page += "\n## Sources\n\nAmiga Hardware Reference Manual, Appendix B (register summary).\n";
    return page;
}

std::string build_cia_page() {
    const auto& rows = detail::AMIGA_CIA;
    std::string page =
        "# Amiga CIA Registers\n\n"
        "The Amiga has two 8520 CIAs. CIA-A sits on the odd bytes from `$BFE001` (overlay, LED, disk status, "
        "parallel port data, keyboard), CIA-B on the even bytes from `$BFD000` (serial and parallel control "
        "lines, disk drive control).\n\n";
    page += fmt::format("## Registers ({} entries, ${:06X}–${:06X})\n\n", rows.size(), rows.front().address,
                        rows.back().address);
    page += "| 680x0 | Reg | Name | Function |\n|---|---|---|---|\n";
    for (const auto& r : rows)
        page +=
            fmt::format("| ${:06X} | ${:X} | {} | {} |\n", r.address, r.number, r.name, before_remarks(r.description));
    page += "\n## Sources\n\nAmiga Hardware Reference Manual, Appendix F (8520 CIAs). Register $B of each chip is not "
            "used and is left out.\n";
    return page;
}

// These arrays stand ahead of the MACHINE constants that take them, because objects in one source
// file that need initializing at run time are initialized in the order of their definitions.
const std::array<const lang::Language*, 2> C64_LANGUAGES{&lang::asm6502::LANGUAGE, &lang::basic::LANGUAGE};
const std::array<const lang::Language*, 4> MEGA65_LANGUAGES{&lang::asm45gs02::LANGUAGE, &lang::asm6502::LANGUAGE,
                                                            &lang::basic::LANGUAGE_BASIC65, &lang::basic::LANGUAGE};
const std::array<const lang::Language*, 2> AMIGA_LANGUAGES{&lang::asm68000::LANGUAGE, &lang::c::LANGUAGE};
// A page entry holds the address of a function, not text, so setting up these lists builds no
// page.
const std::array C64_PAGES{lang::CatalogPage{"Hardware Registers", &c64::registers_page}};
const std::array MEGA65_PAGES{lang::CatalogPage{"Hardware Registers", &mega65::registers_page}};
const std::array AMIGA_PAGES{lang::CatalogPage{"Amiga Custom Chip Registers", &amiga::registers_page},
                             lang::CatalogPage{"Amiga CIA Registers", &amiga::cia_page}};

} // namespace

namespace c64 {
// Matches exact addresses only and returns the first row that fits, or nothing for an address
// without a row.
std::optional<RegisterInfo> describe_register(std::uint32_t address) {
    for (const Register& r : detail::C64)
        if (r.address == address)
            return info(r);
    return std::nullopt;
}
const std::string& registers_page() {
    // Initialized once, on the first call, even if several threads arrive together; the reference
    // stays good until the program ends.
    static const std::string REGISTERS = build_c64_page();
    return REGISTERS;
}
const Machine MACHINE{"c64", "Commodore 64", C64_LANGUAGES, &describe_register, C64_PAGES};
} // namespace c64

namespace mega65 {
std::optional<RegisterInfo> describe_register(std::uint32_t address) {
    if (address >= 0x10000)
        return std::nullopt;
    // The two ranges adjoin and together cover $D000 to $D07C. An address in them is settled here:
    // without a row it gives nothing and never reaches the palette blocks, while $D07D goes on to
    // them.
    if ((address >= 0xD000 && address <= 0xD03F) || (address >= 0xD040 && address <= 0xD07C)) {
        // Searched in this order, so an address listed in more than one table is described by the
        // earliest chip.
        for (auto rows :
             {std::span<const Register>(detail::MEGA65_VIC2), std::span<const Register>(detail::MEGA65_VIC3),
              std::span<const Register>(detail::MEGA65_VIC4)})
            for (const Register& r : rows)
                if (r.address == address)
                    return info(r);
        return std::nullopt;
    }
    // Both ends of a block belong to it, and every address inside gets the same description.
    for (const auto& block : detail::MEGA65_PALETTES)
        if (address >= block.first && address <= block.last)
            return RegisterInfo{std::string(block.name), std::string(block.description)};
    return std::nullopt;
}
const std::string& registers_page() {
    static const std::string REGISTERS = build_mega65_page();
    return REGISTERS;
}
const Machine MACHINE{"mega65", "MEGA65", MEGA65_LANGUAGES, &describe_register, MEGA65_PAGES};
} // namespace mega65

namespace amiga {
std::optional<RegisterInfo> describe_register(std::uint32_t address) {
    if (address >= 0xDFF000 && address <= 0xE0EFFF) {
        // The table is keyed by offset from the chip base, so 0xDFF096 is looked up as 0x096.
        const std::uint32_t offset = address - 0xDFF000;
        const auto& rows = detail::AMIGA_CUSTOM;
        // The binary search needs the rows ascending by offset. It stops at the first row not
        // below the wanted offset, which for an unlisted one is the next register or the end,
        // hence the check for equality before the row is used.
        const auto found = std::lower_bound(rows.begin(), rows.end(), offset,
                                            [](const auto& r, std::uint32_t v) { return r.offset < v; });
        if (found != rows.end() && found->offset == offset)
            return RegisterInfo{std::string(found->name), std::string(found->description)};
        return std::nullopt;
    }
    // The CIA rows carry full addresses and are compared one by one, so this lookup does not
    // depend on their order.
    for (const auto& r : detail::AMIGA_CIA)
        if (r.address == address)
            return RegisterInfo{std::string(r.name), std::string(r.description)};
    return std::nullopt;
}
const std::string& registers_page() {
    static const std::string REGISTERS_PAGE = build_amiga_page();
    return REGISTERS_PAGE;
}
const std::string& cia_page() {
    static const std::string CIA_PAGE = build_cia_page();
    return CIA_PAGE;
}
const Machine MACHINE{"amiga", "Amiga", AMIGA_LANGUAGES, &describe_register, AMIGA_PAGES};
} // namespace amiga

// The id must match exactly, case included: "c64" is found, "C64" is not. An unknown id gives
// null, which callers must check for; otherwise the pointer refers to a constant that lasts as
// long as the program.
const Machine* machine(std::string_view id) {
    for (const Machine* m : {&c64::MACHINE, &mega65::MACHINE, &amiga::MACHINE})
        if (m->id == id)
            return m;
    return nullptr;
}

} // namespace text::machine
