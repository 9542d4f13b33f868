#pragma once

#include <cstdint>
#include <random>
#include <string>

// A reproducible stream of what shells and full-screen programs print: text, colours (16, 256 and RGB),
// CJK, combining marks, cursor moves, erases, insert and delete, scroll regions, shell marks and line
// drawing. The model tests compare it against libvterm; the benchmarks time it.
namespace term::testing {

struct StreamOptions {
    std::uint16_t cols = 120, rows = 40;
    bool relative_moves = true; // cursor-relative moves, each right after an absolute one
    bool scroll_regions = true; // tmux keeps lines scrolled out of any region in its history; xterm only from the top
    bool shell_marks = true;    // OSC 133 and OSC 7, which a session reads as the shell's own prompts
};

class StreamGenerator {
  public:
    explicit StreamGenerator(std::uint32_t seed, StreamOptions options = {}) : rng_(seed), opt_(options) {}

    // Appends about `bytes` bytes, always ending between sequences.
    void append(std::string& out, std::size_t bytes) {
        const std::size_t target = out.size() + bytes;
        while (out.size() < target)
            step(out);
    }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    void csi(std::string& out, const std::string& body) { out += "\x1b[" + body; }
    void cup(std::string& out, int row, int col) { csi(out, std::to_string(row) + ";" + std::to_string(col) + "H"); }

    void text(std::string& out) {
        const int n = pick(1, 60);
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<char>(pick(0, 5) == 0 ? ' ' : pick('!', '~')));
    }

    void step(std::string& out) {
        const int kind = pick(0, 99);
        if (kind < 40) {
            text(out);
        } else if (kind < 48) {
            out += "\r\n";
        } else if (kind < 56) {
            sgr(out);
        } else if (kind < 60) {
            static const char* const cjk[] = {"\u4e2d", "\u6587", "\ud55c", "\u3042", "\uff21"};
            for (int i = pick(1, 4); i > 0; --i)
                out += cjk[pick(0, 4)];
        } else if (kind < 62) {
            // Away from the last column: at a pending wrap libvterm moves a combining mark to the next row.
            cup(out, pick(1, opt_.rows), pick(1, opt_.cols - 1));
            out.push_back(static_cast<char>(pick('a', 'z')));
            static const char* const marks[] = {"\u0301", "\u0308", "\u0323"};
            out += marks[pick(0, 2)];
        } else if (kind < 68) {
            cup(out, pick(1, opt_.rows), pick(1, opt_.cols));
            if (opt_.relative_moves) {
                static const char finals[] = {'A', 'B', 'C', 'D', 'G', 'd'};
                csi(out, std::to_string(pick(0, 12)) + finals[pick(0, 5)]);
            }
        } else if (kind < 72) {
            csi(out, std::to_string(pick(0, 2)) + (pick(0, 1) ? "K" : "J"));
        } else if (kind < 76) {
            static const char finals[] = {'@', 'P', 'L', 'M', 'X'};
            // Not on the top row: libvterm moves rows deleted there into its scrollback.
            cup(out, pick(2, opt_.rows), pick(1, opt_.cols));
            csi(out, std::to_string(pick(1, 8)) + finals[pick(0, 4)]);
        } else if (kind < 79) {
            if (opt_.scroll_regions)
                region(out);
            else
                text(out);
        } else if (kind < 82 && !opt_.shell_marks) {
            text(out);
        } else if (kind < 82) {
            out += "\x1b]133;D;" + std::to_string(pick(0, 2)) + "\x07\x1b]133;A\x07$ \x1b]133;B\x07";
            out += "\x1b]7;file://host/home/user/dir" + std::to_string(pick(0, 9)) + "\x1b\\\x1b]133;C\x07";
        } else if (kind < 85) {
            out += "\t";
        } else if (kind < 87) {
            out += "\x1b(0lqqqk\x1b(B";
        } else if (kind < 89) {
            out += "\x1b[4h";
            text(out);
            out += "\x1b[4l";
        } else if (kind < 91) {
            csi(out, std::to_string(pick(1, 3)) + (pick(0, 1) ? "S" : "T"));
        } else if (kind < 93) {
            out += "\x1b"
                   "7";
            cup(out, pick(1, opt_.rows), pick(1, opt_.cols));
            text(out);
            out += "\x1b"
                   "8";
        } else {
            text(out);
            out += "\r\n";
        }
    }

    void sgr(std::string& out) {
        switch (pick(0, 9)) {
        case 0:
            csi(out, "0m");
            break;
        case 1:
            csi(out, pick(0, 1) ? "1m" : "22m");
            break;
        case 2:
            csi(out, pick(0, 1) ? "7m" : "27m");
            break;
        case 3:
            csi(out, pick(0, 1) ? "4m" : "24m");
            break;
        case 4:
            csi(out, std::to_string(pick(30, 37)) + ";" + std::to_string(pick(40, 47)) + "m");
            break;
        case 5:
            csi(out, std::to_string(pick(90, 97)) + "m");
            break;
        case 6:
            csi(out, "38;5;" + std::to_string(pick(0, 255)) + "m");
            break;
        case 7:
            csi(out, "48;5;" + std::to_string(pick(0, 255)) + "m");
            break;
        case 8:
            csi(out, (pick(0, 1) ? "38;2;" : "48;2;") + std::to_string(pick(0, 255)) + ";" +
                         std::to_string(pick(0, 255)) + ";" + std::to_string(pick(0, 255)) + "m");
            break;
        default:
            csi(out, pick(0, 1) ? "39m" : "49m");
            break;
        }
    }

    // A scroll region below the top row, used with the cursor inside it, and then reset.
    void region(std::string& out) {
        const int top = pick(2, opt_.rows / 2), bottom = pick(top + 1, opt_.rows);
        csi(out, std::to_string(top) + ";" + std::to_string(bottom) + "r");
        cup(out, pick(top, bottom), 1);
        for (int i = pick(1, 6); i > 0; --i) {
            text(out);
            out += pick(0, 3) == 0 ? "\x1bM" : "\r\n";
        }
        csi(out, "r");
    }

    std::mt19937 rng_;
    StreamOptions opt_;
};

} // namespace term::testing
