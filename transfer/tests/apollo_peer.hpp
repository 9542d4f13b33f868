#pragma once

#include "peer.hpp"

#include "transfer/apollo/apollo.hpp"

#include <filesystem>
#include <fstream>

namespace transfer::testing {

// The Apollo stand-in serving a scratch folder whose sub-folders are its volumes.
class ApolloPeer {
  public:
    explicit ApolloPeer(std::string mode = "normal")
        : peer_("apollo_peer.py", {(scratch_ / "root").string(), (scratch_ / "record.log").string(), mode}) {}

    static std::filesystem::path make_root(const Scratch& scratch) {
        const auto root = scratch / "root";
        std::filesystem::create_directories(root / "Work");
        std::filesystem::create_directories(root / "System");
        return root;
    }

    const std::string& host() const { return peer_.host(); }
    std::filesystem::path root() const { return scratch_ / "root"; }
    std::string log() const { return slurp(scratch_ / "record.log"); }
    // Creates missing parent folders first, so writing "Work/Games/a.exe" also makes the drawer
    // Games.
    void write(const std::string& relative, std::string_view bytes) const {
        const auto file = root() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

  private:
    Scratch scratch_;
    // Members are initialised in declaration order: the scratch folder, then the volumes inside it
    // through this initialiser, then the peer that is handed their path. Moving this line below
    // peer_ would start the peer before its root exists.
    bool rooted_ = (make_root(scratch_), true);
    Peer peer_;
};

} // namespace transfer::testing
