#pragma once

// The four checks the Set Up Machine wizard proves a set-up with. Each runs off the interface thread,
// within its own time limits, and answers with one record; none changes the machines.

#include <studio/project/manifest.hpp>
#include <studio/samples/samples.hpp>

#include <run/credentials/keychain.hpp>
#include <run/setup/setup.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace studio::wizard {

// What the proof build builds: a target of a sample's project file, and the sample.
struct Candidate {
    project::Target target;
    const samples::Sample* sample = nullptr;
};

namespace verify {
// The first target of the samples, toolchain by toolchain, for the machine.
std::optional<Candidate> pick(std::string_view machine, const std::vector<std::string>& toolchains);
std::string file_name(const std::filesystem::path& path);
} // namespace verify

namespace proof {
struct Built {
    std::string file;
    std::uint64_t bytes = 0;
};
struct Failed {
    std::string sentence;
};
} // namespace proof

struct Proof {
    std::string target;
    std::string sample;
    std::variant<proof::Built, proof::Failed> outcome;
};

struct ProofLimits {
    std::chrono::milliseconds build{std::chrono::seconds(120)};
    std::chrono::milliseconds poll{25};
    // Where the private proof folder is made (the system's temporary folder).
    std::filesystem::path temporary = std::filesystem::temp_directory_path();
};

// Lays the sample out in a private folder, builds it with a fresh build service, judges the result and
// removes the folder. Blocks for at most the build limit plus the tool's stop.
Proof prove(const Candidate& candidate, const ::run::setup::Setup& setup,
            std::shared_ptr<const ::run::credentials::Keychain> keychain, const ProofLimits& limits = {});

namespace reach {
struct NoAddress {};
struct Answered {
    std::string detail;
};
struct NoAnswer {
    std::string detail;
};
struct Rejected {
    std::string detail;
};
struct Untested {
    std::string sentence;
};
} // namespace reach
using Reach = std::variant<reach::NoAddress, reach::Answered, reach::NoAnswer, reach::Rejected, reach::Untested>;

namespace drawer {
struct NoAddress {};
struct Present {};
struct NoVolume {
    std::string volume;
    std::vector<std::string> volumes;
};
struct NoDrawer {};
struct NotListening {};
struct NoAnswer {
    std::string detail;
};
struct CheckFailed {
    std::string sentence;
};
} // namespace drawer
using DrawerCheck = std::variant<drawer::NoAddress, drawer::Present, drawer::NoVolume, drawer::NoDrawer,
                                 drawer::NotListening, drawer::NoAnswer, drawer::CheckFailed>;

inline constexpr std::string_view default_drawer = "Personal:Sources";

namespace device_reach {
// "c64-ultimate": asks for the API version; "apollo": pings the host.
Reach check(std::string_view kind, const std::optional<std::string>& host, const std::optional<std::string>& password);
DrawerCheck check_drawer(const std::optional<std::string>& host, std::string_view drawer);
// The detail of a failed ping: its last standard-error line, without "ping: "; "no reply" without one.
std::string ping_detail(std::string_view err);
} // namespace device_reach

namespace mega65_connection {
// Addresses ("{ip}%{interface}") that announced "mega65" within the listening time, or a failure sentence.
using Heard = std::variant<std::vector<std::string>, std::string>;
Heard listen(std::chrono::milliseconds time = std::chrono::seconds(3), std::uint16_t port = 4510);
} // namespace mega65_connection

} // namespace studio::wizard
