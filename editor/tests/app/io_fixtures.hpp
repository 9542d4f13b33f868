#pragma once

// The host's part for tests of a headless editor over the real read helper and save agent.

#include "support/processes.hpp"
#include "support/run_program.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/io/editor_io.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace editor::testing {

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Carries requests to the helper and the save agent until the editor waits for nothing; false when
// something is still pending at the time limit.
inline bool settle_io(io::EditorIo& io, app::EditorApp& editor) {
    io::deliver(io, editor, io.drain(editor));
    return eventually([&] {
        io::deliver(io, editor, io.poll(editor));
        io::deliver(io, editor, io.drain(editor));
        return !editor.io_pending() && !io.busy();
    });
}

// A tmpfs mounted for one test, with options such as "size=1m" or "ro" (the tests run with mount rights).
class ScratchMount {
  public:
    ScratchMount(const std::string& point, const std::string& options) : point_(point) {
        std::filesystem::create_directories(point_);
        auto mounted = run_program({"mount", "-t", "tmpfs", "-o", options, "tmpfs", point_});
        EXPECT_EQ(mounted.exit_status, 0) << "a tmpfs needs mount rights: " << mounted.err;
        ok_ = mounted.exit_status == 0;
    }
    ~ScratchMount() {
        if (ok_)
            run_program({"umount", "-l", point_});
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool ok() const { return ok_; }
    std::string operator/(const std::string& name) const { return point_ + "/" + name; }

  private:
    std::string point_;
    bool ok_ = false;
};

} // namespace editor::testing
