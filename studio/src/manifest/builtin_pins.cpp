/*
 * Describes the tools Studio knows how to fetch, as three lists: one for macOS, one for Windows
 * and a shorter general one. Small builders fill the pins: prebuilt for a single archive, make_pin
 * for a toolchain put together from several pieces. The macOS and general lists share the builders
 * for KickAssembler, ACME, vbcc, vasm and the NDK, while Windows spells out its own entries, so a
 * version change there is a separate edit. Each list is built on the first call and returned by
 * reference, valid for the rest of the run.
 */
#include <studio/manifest/pin.hpp>

// Download addresses and digests are filled only where the published file is known; a pin without them is
// never downloaded (the installer refuses it before fetching anything).

namespace studio::manifest {
namespace {

// Leaves the address, digest, recipe and follow-up note at their defaults; callers add what they
// need. The three flags at the end are positional bools, so the compiler cannot notice if two are
// swapped.
Pin prebuilt(std::string adapter, std::string field, std::string label, std::string name, std::string version,
             Archive archive, std::string member, std::uint64_t bytes, std::string folder_key, bool in_apps,
             bool mirrored, bool versioned) {
    Pin p;
    p.adapter_id = std::move(adapter);
    p.field_key = std::move(field);
    p.label = std::move(label);
    p.name = std::move(name);
    p.version = std::move(version);
    p.archive = archive;
    p.member = std::move(member);
    p.bytes = bytes;
    p.folder_key = std::move(folder_key);
    p.in_applications = in_apps;
    p.mirrored = mirrored;
    p.versioned_url = versioned;
    return p;
}

// Takes and returns the pin by value, so it can wrap a builder call inside one expression.
Pin with_needs(Pin p, std::string needs) {
    p.also_needs = std::move(needs);
    return p;
}

// The outputs are named relative to dir and the copies from the folder above it: vbcc plus bin/vc
// is the source vbcc/bin/vc. The two lists have to change together. The words in braces are stored
// as written, not expanded here. Prompts are answered because vbcc's build asks questions on the
// console, which would otherwise leave it waiting.
RecipePiece vbcc_compiler() {
    return RecipePiece{
        .label = "the vbcc compiler and its vc driver",
        .url = "",
        .sha256 = "",
        .bytes = 765351,
        .archive = Archive::TarGz,
        .mirrored = true,
        .versioned_url = true,
        .copies = {{"vbcc/bin/vc", "bin/vc"}, {"vbcc/bin/vbccm68k", "bin/vbccm68k"}},
        .make =
            MakeRecipe{
                .dir = "vbcc",
                .args = {"TARGET=m68k"},
                .vars = {"CC={cc} -std=c9x {sysroot} -DHAVE_AOS4 -w", "NCC={cc} {sysroot} -w", "LDFLAGS={sysroot} -lm",
                         "NLDFLAGS={sysroot} -lm"},
                .outputs = {"bin/vc", "bin/vbccm68k"},
                .answer_prompts = true,
            },
    };
}

// Used twice, as one piece of the vbcc toolchain and as the whole of the vasm pin, so an edit here
// reaches both.
RecipePiece vasm_piece() {
    // The program's name follows from the two arguments: CPU=m68k and SYNTAX=mot produce
    // vasmm68k_mot. Changing either means changing the outputs, the copies and the member in
    // vasm_toolchain.
    return RecipePiece{
        .label = "the vasm assembler (m68k, Motorola syntax)",
        .url = "",
        .sha256 = "",
        .bytes = 605655,
        .archive = Archive::TarGz,
        .mirrored = true,
        .versioned_url = true,
        .copies = {{"vasm/vasmm68k_mot", "bin/vasmm68k_mot"}},
        .make = MakeRecipe{.dir = "vasm",
                           .args = {"CPU=m68k", "SYNTAX=mot"},
                           .vars = {"CC={cc} {sysroot} -w"},
                           .outputs = {"vasmm68k_mot"},
                           .answer_prompts = false},
    };
}

// The copies of all pieces build one tree with bin, targets and config. The first three pieces are
// compiled; the last two have no make step and are only copied. The compiler must stay first,
// because make_pin takes the pin's own download details from the first piece.
std::vector<RecipePiece> vbcc_pieces() {
    return {
        vbcc_compiler(),
        vasm_piece(),
        RecipePiece{.label = "the vlink linker",
                    .url = "",
                    .sha256 = "",
                    .bytes = 269537,
                    .archive = Archive::TarGz,
                    .mirrored = true,
                    .versioned_url = true,
                    .copies = {{"vlink/vlink", "bin/vlink"}},
                    .make = MakeRecipe{.dir = "vlink",
                                       .args = {},
                                       .vars = {"CC={cc} {sysroot} -w"},
                                       .outputs = {"vlink"},
                                       .answer_prompts = false}},
        RecipePiece{.label = "the Amiga C library, startup code and headers",
                    .url = "",
                    .sha256 = "",
                    .bytes = 705685,
                    .archive = Archive::Lha,
                    .mirrored = true,
                    .versioned_url = true,
                    .copies = {{"vbcc_target_m68k-amigaos/targets", "targets"}},
                    .make = std::nullopt},
        RecipePiece{.label = "the compiler configuration for a Unix host",
                    .url = "",
                    .sha256 = "",
                    .bytes = 1972,
                    .archive = Archive::TarGz,
                    .mirrored = false,
                    .versioned_url = true,
                    .copies = {{"config", "config"}},
                    .make = std::nullopt},
    };
}

// Needs at least one piece, since front() on an empty vector is undefined. The field is fixed to
// "program", so a pin for another setting cannot be made this way.
Pin make_pin(std::string adapter, std::string label, std::string name, std::string version, std::string member,
             std::string folder_key, std::vector<RecipePiece> pieces) {
    Pin p;
    p.adapter_id = std::move(adapter);
    p.field_key = "program";
    p.label = std::move(label);
    p.name = std::move(name);
    p.version = std::move(version);
    p.member = std::move(member);
    p.folder_key = std::move(folder_key);
    p.recipe = RecipeKind::Make;
    // The pin shows the size of the whole download. From zero, the five vbcc pieces add up to
    // 765351 + 605655 + 269537 + 705685 + 1972 = 2348200 bytes.
    for (const RecipePiece& piece : pieces)
        p.bytes += piece.bytes;
    // Code that looks at the pin alone still finds an address, digest and archive type this way.
    // front() has to be called before pieces is moved into the pin below.
    const RecipePiece& first = pieces.front();
    p.url = first.url;
    p.sha256 = first.sha256;
    p.archive = first.archive;
    p.mirrored = first.mirrored;
    p.versioned_url = first.versioned_url;
    p.pieces = std::move(pieces);
    return p;
}

// The jar is the same on each system, but windows_pins repeats its version and size, so both
// places need the same edit.
Pin kickassembler_jar() {
    return prebuilt("kickassembler", "jar", "KickAssembler", "KickAssembler", "5.25", Archive::Zip, "KickAss.jar",
                    1284374, "kickassembler", false, false, false);
}

// The folder name contains a source revision, so a new version changes dir as well as version and
// size. The sources are relative to that folder; one left out would surface as undefined symbols
// when linking.
Pin acme_source() {
    Pin p =
        prebuilt("acme", "program", "ACME", "ACME", "0.97", Archive::TarGz, "acme", 479743, "acme", false, true, true);
    // prebuilt leaves the recipe at its default, so the switch to compiling is made here together
    // with its details. It also makes the manual say "Download & build".
    p.recipe = RecipeKind::Compile;
    p.compile = Compile{
        .dir = "acme-eb138ae78513a1d88c7b9c6c2b4769d806908797/src",
        .sources = {"acme.c", "alu.c", "cliargs.c", "cpu.c", "dynabuf.c", "encoding.c", "flow.c", "global.c", "input.c",
                    "macro.c", "mnemo.c", "output.c", "platform.c", "pseudoopcodes.c", "section.c", "symbol.c",
                    "tree.c", "typesystem.c"},
        .libs = {"-lm"},
    };
    return p;
}

// The member bin/vc is the place to which the compiler piece copies its driver, so the two must
// agree.
Pin vbcc_toolchain() {
    return with_needs(make_pin("vbcc", "vbcc (Amiga C compiler)", "the Amiga C toolchain (vbcc, vasm, vlink)", "0.9h",
                               "bin/vc", "amiga-vbcc", vbcc_pieces()),
                      "the NDK 3.2 headers below, if your program calls AmigaOS itself (exec, intuition, dos)");
}

// The separate folder key, amiga-vasm against amiga-vbcc, keeps the standalone assembler apart
// from the one inside the C toolchain.
Pin vasm_toolchain() {
    return make_pin("vasm", "vasm (m68k, Motorola syntax)", "vasm", "2.0f", "bin/vasmm68k_mot", "amiga-vasm",
                    {vasm_piece()});
}

// Belongs to the vbcc adapter but fills its ndk field, so it stands beside the compiler's pin and
// does not replace it.
Pin amiga_ndk() {
    return prebuilt("vbcc", "ndk", "AmigaOS NDK 3.2 headers", "the AmigaOS NDK", "3.2R4", Archive::Lha, "Include_H",
                    8448365, "amiga-ndk", false, false, false);
}

} // namespace

const std::vector<Pin>& macos_pins() {
    // The lambda runs once, and the language guards the initialisation against concurrent first
    // calls. Callers can hold references to the pins, as the vector is const and never rebuilt.
    static const std::vector<Pin> pins = [] {
        std::vector<Pin> v;
        // Java is filed under kickassembler because that assembler runs on it. The version appears
        // again in the member path, so both change together.
        v.push_back(prebuilt("kickassembler", "java", "Java runtime (Temurin JDK)", "Temurin JDK 21", "21.0.12.1",
                             Archive::TarGz, "jdk-21.0.12.1+1/Contents/Home/bin/java", 200073404, "temurin", false,
                             true, true));
        v.push_back(kickassembler_jar());
        // The emulator and petcat come from the same disk image, which is why name, version, size
        // and folder key match in both pins. An update has to touch the pair.
        v.push_back(prebuilt("vice-x64sc", "program", "VICE x64sc", "VICE", "3.9", Archive::Dmg,
                             "vice-arm64-gtk3-3.9/bin/x64sc", 57779331, "vice", true, false, true));
        v.push_back(prebuilt("petcat", "program", "petcat", "VICE", "3.9", Archive::Dmg,
                             "vice-arm64-gtk3-3.9/bin/petcat", 57779331, "vice", true, false, true));
        v.push_back(with_needs(prebuilt("xemu-xmega65", "program", "Xemu xmega65", "Xemu", "20260807182148-dev",
                                        Archive::Zip, "xmega65", 1623404, "xemu", false, true, true),
                               "a MEGA65 ROM file, from the MEGA65 project"));
        v.push_back(acme_source());
        v.push_back(
            with_needs(prebuilt("amiberry", "program", "Amiberry", "Amiberry", "8.3.0", Archive::Dmg,
                                "Amiberry.app/Contents/MacOS/Amiberry", 52831629, "amiberry", true, false, true),
                       "a .uae config and the folder it mounts as a volume"));
        v.push_back(with_needs(prebuilt("fs-uae", "program", "FS-UAE", "FS-UAE", "3.2.35", Archive::Dmg,
                                        "FS-UAE.app/Contents/MacOS/fs-uae", 7721877, "fs-uae", true, false, true),
                               "a config and the folder it mounts as a volume"));
        // Shares the emulator's folder key but is an archive of its own, 47370480 bytes against
        // 7721877.
        v.push_back(prebuilt("fs-uae", "launcher", "FS-UAE Launcher", "FS-UAE Launcher", "3.2.35", Archive::Dmg,
                             "FS-UAE Launcher.app/Contents/MacOS/fs-uae-launcher", 47370480, "fs-uae", true, false,
                             true));
        // Both MEGA65 tools are taken out of one M65Connect archive, so this pin and the next have
        // the same version and size and differ in field, label and member.
        v.push_back(prebuilt("mega65-etherload", "program", "MEGA65 etherload", "M65Connect", "2.5", Archive::Zip,
                             "M65Connect.app/Contents/Resources/etherload.osx", 16601958, "m65connect", true, false,
                             true));
        v.push_back(prebuilt("mega65-etherload", "ftp", "MEGA65 mega65_ftp", "M65Connect", "2.5", Archive::Zip,
                             "M65Connect.app/Contents/Resources/mega65_ftp.osx", 16601958, "m65connect", true, false,
                             true));
        v.push_back(vbcc_toolchain());
        v.push_back(vasm_toolchain());
        v.push_back(amiga_ndk());
        return v;
    }();
    return pins;
}

const std::vector<Pin>& windows_pins() {
    static const std::vector<Pin> pins = [] {
        // Fills in what the Windows pins have in common. The label also serves as the name, so it
        // is passed twice and not moved. The folder key is empty, and the versioned flag is true
        // even for KickAssembler and the NDK, where the shared builders set it to false.
        auto win = [](std::string adapter, std::string field, std::string label, std::string version, Archive archive,
                      std::string member, std::uint64_t bytes) {
            return prebuilt(std::move(adapter), std::move(field), label, label, std::move(version), archive,
                            std::move(member), bytes, "", false, false, true);
        };
        std::vector<Pin> v;
        // A runtime package and not the full JDK of the macOS list, 48999141 bytes against
        // 200073404, with its own folder name in the member path.
        v.push_back(win("kickassembler", "java", "Java runtime (Temurin JRE)", "21.0.12.1", Archive::Zip,
                        "jdk-21.0.12.1+1-jre/bin/java.exe", 48999141));
        v.push_back(win("kickassembler", "jar", "KickAssembler", "5.25", Archive::Zip, "KickAss.jar", 1284374));
        // As on macOS, x64sc and petcat share one archive and must be updated together.
        v.push_back(win("vice-x64sc", "program", "VICE x64sc", "3.9", Archive::Zip, "GTK3VICE-3.9-win64/bin/x64sc.exe",
                        43865735));
        v.push_back(
            win("petcat", "program", "petcat", "3.9", Archive::Zip, "GTK3VICE-3.9-win64/bin/petcat.exe", 43865735));
        v.push_back(
            win("xemu-xmega65", "program", "Xemu xmega65", "20260807182148-dev", Archive::Zip, "xmega65.exe", 2133433));
        v.push_back(win("acme", "program", "ACME", "0.97", Archive::Zip, "acme0.97win/acme/acme.exe", 450785));
        // WinUAE is pinned in this list alone.
        v.push_back(win("winuae", "program", "WinUAE", "6.0.3", Archive::Zip, "winuae64.exe", 11374798));
        v.push_back(
            win("fs-uae", "program", "FS-UAE", "3.2.35", Archive::Zip, "FS-UAE/Windows/x86-64/fs-uae.exe", 49123213));
        v.push_back(win("fs-uae", "launcher", "FS-UAE Launcher", "3.2.35", Archive::Zip,
                        "FS-UAE-Launcher/Windows/x86-64/fs-uae-launcher.exe", 56193593));
        v.push_back(win("mega65-etherload", "program", "MEGA65 etherload", "2.5", Archive::Zip,
                        "M65Connect/M65Connect Resources/etherload.exe", 139261519));
        v.push_back(win("mega65-etherload", "ftp", "MEGA65 mega65_ftp", "2.5", Archive::Zip,
                        "M65Connect/M65Connect Resources/mega65_ftp.exe", 139261519));
        // Marked as a Make recipe but given no pieces, so the manual's compiles() finds no build
        // step and calls it a plain download. The recipe is set afterwards because win has no
        // parameter for it.
        Pin vbcc = win("vbcc", "program", "vbcc (Amiga C compiler)", "0.9h", Archive::Zip, "bin/vc.exe", 3463980);
        vbcc.recipe = RecipeKind::Make;
        v.push_back(vbcc);
        // The program lies at the top of this archive, so the member has no bin folder, unlike in
        // vasm_toolchain.
        v.push_back(
            win("vasm", "program", "vasm (m68k, Motorola syntax)", "2.0f", Archive::Zip, "vasmm68k_mot.exe", 222935));
        v.push_back(win("vbcc", "ndk", "AmigaOS NDK 3.2 headers", "3.2R4", Archive::Lha, "Include_H", 8448365));
        return v;
    }();
    return pins;
}

// On this system only the downloads that are the same everywhere are pinned: the Java program, the two
// source builds, the assembler and the headers. Emulators and runtimes come from the system's packages.
const std::vector<Pin>& builtin_pins() {
    // Calls the same builders as macos_pins, so the entries in the two lists are equal but
    // separate copies.
    static const std::vector<Pin> pins = {kickassembler_jar(), acme_source(), vbcc_toolchain(), vasm_toolchain(),
                                          amiga_ndk()};
    return pins;
}

} // namespace studio::manifest
