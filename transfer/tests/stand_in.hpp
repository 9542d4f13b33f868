#pragma once

#include "peer.hpp"

#include <fstream>
#include <iomanip>
#include <string>
#include <sys/stat.h>

namespace transfer::testing {

// What a stand-in for an external tool does: it records its arguments (one per line) and answers as told.
struct StandIn {
    std::string out; // bytes on standard output
    std::string err; // bytes on standard error
    int code = 0;
    int get_bytes = -1;       // when set, a "get" command's local file receives that many bytes
    double sleep = 0;         // seconds to linger before exiting; then it makes folder/woke
    bool leave_child = false; // start a long sleep that inherits the output streams; folder/child-woke after it
    bool flood = false;       // print directory rows without end (its process id lands in folder/pid)
};

inline std::string python_bytes(std::string_view bytes) {
    std::string literal = "bytes.fromhex('";
    static const char digits[] = "0123456789abcdef";
    for (const unsigned char c : bytes) {
        literal.push_back(digits[c >> 4]);
        literal.push_back(digits[c & 15]);
    }
    return literal + "')";
}

// Writes the stand-in program into the folder and returns its path; its arguments land in folder/argv.
inline std::string write_stand_in(const std::filesystem::path& folder, const StandIn& behaviour,
                                  std::string_view name = "mega65_ftp") {
    const auto program = folder / name;
    std::ofstream(program)
        << "#!/usr/bin/python3\n"
           "import re, sys, time\n"
           "with open("
        << std::quoted((folder / "argv").string())
        << ", 'wb') as out:\n"
           "    out.write(b''.join(a.encode('utf-8', 'surrogateescape') + b'\\n' for a in sys.argv[1:]))\n"
           "for a in sys.argv[1:]:\n"
           "    m = re.match(r'get \"(.*)\" \"(.*)\"$', a)\n"
           "    if m and "
        << behaviour.get_bytes
        << " >= 0:\n"
           "        open(m.group(2), 'wb').write(b'x' * "
        << behaviour.get_bytes
        << ")\n"
           "if "
        << (behaviour.flood ? "True" : "False")
        << ":\n"
           "    import os\n"
           "    open("
        << std::quoted((folder / "pid").string())
        << ", 'w').write(str(os.getpid()))\n"
           "    row = b'1 | 2024-01-01 00:00:00 | LOOP | loop\\ntype: $02\\n' * 4096\n"
           "    while True:\n"
           "        sys.stdout.buffer.write(row)\n"
           "if "
        << (behaviour.leave_child ? "True" : "False")
        << ":\n"
           "    import subprocess\n"
           "    subprocess.Popen(['sh', '-c', 'sleep 120; : > \"$0\"', "
        << std::quoted((folder / "child-woke").string())
        << "])\n"
           "sys.stdout.buffer.write("
        << python_bytes(behaviour.out)
        << ")\n"
           "sys.stderr.buffer.write("
        << python_bytes(behaviour.err)
        << ")\n"
           "sys.stdout.flush()\n"
           "time.sleep("
        << behaviour.sleep
        << ")\n"
           "if "
        << (behaviour.sleep > 0 ? "True" : "False")
        << ":\n"
           "    open("
        << std::quoted((folder / "woke").string())
        << ", 'w').close()\n"
           "sys.exit("
        << behaviour.code << ")\n";
    ::chmod(program.c_str(), 0755);
    return program.string();
}

} // namespace transfer::testing
