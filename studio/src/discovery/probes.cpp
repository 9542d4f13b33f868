/*
 * Holds the fixed table of known tools and the small questions asked about a finding. Each row
 * gives the file names to look for, how to start the tool, the text that proves its identity and
 * where its version stands in the output. Discovery walks the table through probes(), and
 * probe_for picks out a single row. The helpers usable, failure and path_of let callers sort
 * findings without naming each alternative.
 */
#include <studio/discovery/discovery.hpp>

namespace studio::discovery {

// Columns run adapter, field, label, names, kind, args, banner, version prefix, version end
// characters and detail. Adapter and field together identify a row, since kickassembler,
// mega65-etherload and fs-uae have two rows each. Names are listed in order of preference, and row
// order is also the order of the report. Unrunnable rows leave the banner empty, as they are never
// started, and explain themselves in detail.
const std::vector<Probe>& probes() {
    using enum ProbeKind;
    // Never destroyed: the problem report gathers its facts on a thread that may still be reading the table
    // while the studio exits.
    static const std::vector<Probe>& table = *new std::vector<Probe>{
        {"kickassembler",
         "java",
         "Java runtime",
         {"java"},
         Program,
         {"-version"},
         "version \"",
         "version \"",
         "\"",
         ""},
        {"kickassembler",
         "jar",
         "KickAssembler",
         {"KickAss.jar", "KickAssembler.jar", "kickass.jar"},
         Jar,
         {},
         "Kick Assembler",
         "Kick Assembler v",
         " \n",
         ""},
        {"acme", "program", "ACME assembler", {"acme"}, Program, {"--version"}, "This is ACME", "release ", " ,", ""},
        {"vasm", "program", "vasm (m68k, mot syntax)", {"vasmm68k_mot"}, Program, {}, "vasm M68k", "vasm ", " ", ""},
        {"vbcc",
         "program",
         "vbcc driver (vc)",
         {"vc"},
         Program,
         {"+/dev/null", "-v"},
         "vc frontend for vbcc",
         std::nullopt,
         "",
         ""},
        {"petcat", "program", "petcat", {"petcat"}, Program, {"-help"}, "Basic list/crunch utility", "(VICE ", ")", ""},
        {"vice-x64sc",
         "program",
         "VICE x64sc",
         {"x64sc"},
         Unrunnable,
         {},
         "",
         std::nullopt,
         "",
         "x64sc publishes no version: `-version` answers \"argv[0] is NULL\", and `-help` only answers by booting the "
         "emulator. VICE's version comes from petcat, in the same bin/"},
        {"xemu-xmega65",
         "program",
         "Xemu xmega65",
         {"xmega65", "xemu-xmega65"},
         Program,
         {"--version"},
         "EMULATE: MEGA65",
         std::nullopt,
         "",
         ""},
        {"mega65-etherload",
         "program",
         "MEGA65 etherload",
         {"etherload.osx", "etherload"},
         Program,
         {"--help"},
         "MEGA65 Ethernet Loading Tool",
         "Version: ",
         " \n",
         ""},
        {"mega65-etherload",
         "ftp",
         "MEGA65 mega65_ftp",
         {"mega65_ftp.osx", "mega65_ftp"},
         Program,
         {"-h"},
         "MEGA65 SD card file transfer tool",
         "version: ",
         " \n",
         ""},
        {"fs-uae", "program", "FS-UAE", {"fs-uae"}, Program, {"--help"}, "FS-UAE ", "FS-UAE ", " \n", ""},
        {"fs-uae",
         "launcher",
         "FS-UAE Launcher",
         {"fs-uae-launcher"},
         Unrunnable,
         {},
         "",
         std::nullopt,
         "",
         "the Launcher has no version flag, and running it opens its window — so Studio reports the file it found and "
         "identifies nothing"},
        {"amiberry",
         "program",
         "Amiberry",
         {"amiberry", "Amiberry"},
         Program,
         {"-h"},
         "Amiberry v",
         "Amiberry v",
         " \n",
         ""},
        {"winuae",
         "program",
         "WinUAE",
         {"winuae64", "winuae"},
         Unrunnable,
         {},
         "",
         std::nullopt,
         "",
         "WinUAE has no version flag, and running it starts the emulator — so Studio reports the file it found and "
         "identifies nothing"},
    };
    return table;
}

// Gives null for an unknown pair. Discovery dereferences the petcat "program" row without a check,
// so that row has to stay in the table.
const Probe* probe_for(std::string_view adapter, std::string_view field) {
    for (const Probe& p : probes())
        if (p.adapter == adapter && p.field == field)
            return &p;
    return nullptr;
}

// Found counts as usable although its identity was not confirmed.
bool usable(const Finding& f) {
    return std::holds_alternative<finding::Ok>(f) || std::holds_alternative<finding::Found>(f);
}

// Not the opposite of usable: Missing, NoJava, TooOld and Blocked belong to neither group, so test
// for them separately.
bool failure(const Finding& f) {
    return std::holds_alternative<finding::NotIt>(f) || std::holds_alternative<finding::Broken>(f);
}

std::optional<std::filesystem::path> path_of(const Finding& f) {
    return std::visit(
        [](const auto& v) -> std::optional<std::filesystem::path> {
            // Decided at compile time for each alternative, so a new finding type with a path
            // member is covered without a change here, and one without it gives no path.
            if constexpr (requires { v.path; })
                return v.path;
            else
                return std::nullopt;
        },
        f);
}

} // namespace studio::discovery
