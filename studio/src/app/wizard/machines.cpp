/*
 * Holds the fixed table of machines the wizard can set up and the tools each of them needs, along
 * with the text shown for them. Adapter and field together identify a tool, and the planning code
 * matches findings, settings and downloads on that pair, so changing either one here breaks the
 * match. machine looks up an entry by id, stage_of places a kind of need on a wizard page, and
 * purpose supplies the sentence for a page.
 */
#include <studio/app/wizard/machine_setup.hpp>

namespace studio::wizard {

// The table is built on the first call, which C++ makes safe across threads, and is const
// afterwards. References and pointers into it therefore stay valid while the program runs
// normally.
const std::vector<Machine>& machines() {
    using enum NeedKind;
    // Each need gives adapter, field, label, text, kind and whether it is secondary; after the
    // needs come the phrase that ends the invitation and an optional hardware adapter. Order
    // matters: it carries through to rows, language lists and the choice of toolchain, so
    // kickassembler is tried before acme. A dependency must use the adapter of the tool it serves,
    // as java and jar both do under kickassembler, or is_set_up would not connect them. A new
    // machine also needs its id in machine_ids to appear in the chooser.
    static const std::vector<Machine> table = {
        {"c64",
         {
             {"kickassembler", "java", "Java runtime",
              "KickAssembler is a Java program, and this system may not include Java. You won't write any Java; this "
              "only starts the assembler.",
              Dependency, true},
             {"kickassembler", "jar", "Assembly",
              "**6502 assembly**, the C64's own language. Most C64 games and demos were written in it. KickAssembler "
              "turns it into a `.prg`, and VICE, on the next step, runs it.",
              Language, false},
             {"acme", "program", "Assembly",
              "**6502 assembly** again, written for ACME instead of KickAssembler: the same CPU, a different spelling "
              "(`!byte` rather than `.byte`). ACME needs no Java. It turns your source into a `.prg`, and VICE, on the "
              "next step, runs it. One of the two assemblers is enough.",
              Language, false},
             {"petcat", "program", "BASIC",
              "**Commodore BASIC V2**, the language the C64 starts up in. You type it as plain text; petcat turns it "
              "into a `.prg` you can RUN. petcat comes with VICE, the C64 emulator, so this download also gives you a "
              "C64 to run programs on.",
              Language, false},
             {"vice-x64sc", "program", "A C64 on this computer",
              "**VICE** emulates the C64. With it installed, **▶ Run** opens a C64 with your program loaded.", Emulator,
              false},
         },
         "on a C64 Ultimate",
         "c64-ultimate"},
        {"mega65",
         {
             {"acme", "program", "Assembly",
              "**45GS02 assembly**: the 6502 extended, and the way to reach the MEGA65's own hardware. ACME assembles "
              "it.",
              Language, false},
             {"petcat", "program", "BASIC 65",
              "**BASIC 65**, the MEGA65's own BASIC, with many commands the C64 lacks. petcat turns your text into a "
              "`.prg`.",
              Language, false},
             {"xemu-xmega65", "program", "A MEGA65 on this computer",
              "**Xemu** emulates the MEGA65, so **▶ Run** shows your program without the real machine.", Emulator,
              false},
             {"mega65-etherload", "program", "Send a program to your MEGA65",
              "**etherload** sends a freshly built program over the network to a running MEGA65 and starts it. It "
              "comes "
              "with M65Connect.",
              Hardware, false},
             {"mega65-etherload", "ftp", "Copy files to its SD card",
              "**mega65_ftp** copies data files (images, music, disk images) to the MEGA65's SD card. Only **Put "
              "Assets** uses it.",
              Hardware, true},
         },
         "on a real MEGA65",
         std::nullopt},
        {"amiga",
         {
             {"vasm", "program", "Assembly",
              "**68000 assembly**, the Amiga's native language and the one its hardware manuals use. vasm assembles "
              "it.",
              Language, false},
             {"vbcc", "program", "C",
              "**C** for the Amiga, calling the real operating system. vbcc compiles and links it into an Amiga "
              "program.",
              Language, false},
             {"amiberry", "program", "An Amiga on this computer",
              "**Amiberry** emulates the Amiga. Unlike the C64 and MEGA65 emulators, you set up the Amiga it runs "
              "yourself; see below.",
              Emulator, false},
             {"fs-uae", "program", "An Amiga on this computer",
              "**FS-UAE** is the other Amiga emulator Studio can start. You only need one of the two.", Emulator,
              false},
             {"fs-uae", "launcher", "A window to set the Amiga up",
              "**FS-UAE Launcher** is FS-UAE's settings window: it writes the machine configuration, imports your "
              "Kickstart ROMs and starts the emulator. Without it, FS-UAE only runs a config file you write by hand. "
              "It "
              "installs next to FS-UAE, which is how FS-UAE finds it.",
              Companion, true},
         },
         "on an Apollo Vampire V4",
         "apollo"},
    };
    return table;
}

// Ids are compared exactly, including case. An unknown id gives null, which callers have to
// handle.
const Machine* machine(std::string_view id) {
    for (const Machine& m : machines())
        if (m.id == id)
            return &m;
    return nullptr;
}

// Supporting tools share the page of what they support: dependencies go with languages and
// companions with emulators. That is why the Java row appears beside the assembler that needs it.
Stage stage_of(NeedKind kind) {
    switch (kind) {
    case NeedKind::Language:
    case NeedKind::Dependency:
        return Stage::Languages;
    case NeedKind::Emulator:
    case NeedKind::Companion:
        return Stage::Emulators;
    case NeedKind::Hardware:
        return Stage::Hardware;
    }
    // Reached only by a value without a case above.
    return Stage::Languages;
}

// The label is inserted unchanged, so pass the display name and not the id: Amiga gives "An
// emulator runs Amiga programs on this computer." The Languages sentence does not use it.
std::string purpose(Stage stage, std::string_view machine_label) {
    std::string label(machine_label);
    switch (stage) {
    case Stage::Languages:
        return "Start with one language. You can add more later.";
    case Stage::Emulators:
        return "An emulator runs " + label + " programs on this computer. One is enough.";
    case Stage::Hardware:
        return "Optional: only if you own a " + label +
               ". You don't need it to write, build or run programs on this computer.";
    case Stage::FirstProgram:
        return "A tiny, complete " + label + " program, copied into your projects folder so you can change it.";
    }
    // A stage without a case gets an empty sentence.
    return {};
}

} // namespace studio::wizard
