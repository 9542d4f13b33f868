// The sample projects: what the start page and the wizard say of each, and its files, kept as they are
// under studio/samples/ and compiled in.

#include <studio/samples/samples.hpp>

#include "samples/sample_files.hpp"

namespace studio::samples {

// Gives the one table of sample projects, built on the first call and handed out by const
// reference after that. A row holds an identifier, a label, a one-line description and the
// sample's files, each a file name paired with what sample_file gives for its path. The identifier
// is also the folder at the front of those paths, so renaming a sample means changing its first
// string and its sample_file paths together.
const std::vector<Sample>& all() {
    // A function-local static is initialised exactly once, even when two threads make the first
    // call together, and it does not depend on the initialisation order of globals in other source
    // files.
    static const std::vector<Sample> table{
        {"c64-basic-hello",
         "C64 · BASIC",
         "petcat turns readable BASIC text into a PRG",
         {{"tamlore-project.json", sample_file("c64-basic-hello/tamlore-project.json")},
          {"main.bas", sample_file("c64-basic-hello/main.bas")}}},
        {"c64-asm-hello",
         "C64 · assembly",
         "why a PRG needs a BASIC upstart (BasicUpstart2)",
         {{"tamlore-project.json", sample_file("c64-asm-hello/tamlore-project.json")},
          {"main.asm", sample_file("c64-asm-hello/main.asm")}}},
        {"c64-acme-hello",
         "C64 · assembly (ACME)",
         "the BASIC upstart (10 SYS 2061) laid out by hand, byte by byte",
         {{"tamlore-project.json", sample_file("c64-acme-hello/tamlore-project.json")},
          {"main.asm", sample_file("c64-acme-hello/main.asm")}}},
        {"mega65-asm-hello",
         "MEGA65 · assembly",
         "the hand-laid $2001 BASIC 65 upstart, and the guard that keeps it honest",
         {{"tamlore-project.json", sample_file("mega65-asm-hello/tamlore-project.json")},
          {"main.asm", sample_file("mega65-asm-hello/main.asm")}}},
        {"mega65-basic-hello",
         "MEGA65 · BASIC",
         "petcat -w65 turns BASIC 65 into a $2001 PRG",
         {{"tamlore-project.json", sample_file("mega65-basic-hello/tamlore-project.json")},
          {"main.bas", sample_file("mega65-basic-hello/main.bas")}}},
        {"amiga-asm-hello",
         "Amiga · assembly",
         "hunks: an executable with no load address, and no OS print",
         {{"tamlore-project.json", sample_file("amiga-asm-hello/tamlore-project.json")},
          {"main.s", sample_file("amiga-asm-hello/main.s")}}},
        {"amiga-c-hello",
         "Amiga · C",
         "vbcc links the C runtime into an Amiga executable",
         {{"tamlore-project.json", sample_file("amiga-c-hello/tamlore-project.json")},
          {"main.c", sample_file("amiga-c-hello/main.c")}}},
    };
    // The reference outlives the call because the table is static; a caller that wants to alter a
    // row has to copy it.
    return table;
}

} // namespace studio::samples
