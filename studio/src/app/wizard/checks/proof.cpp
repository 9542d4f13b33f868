/*
 * Checks that a machine's toolchain really works by building a bundled sample with it. pick
 * chooses the sample target, and prove unpacks it into a private folder, polls the build service
 * until the tool ends, and has judge turn the final state into Built or Failed. Once the folder
 * exists, each return from prove removes it first, so a proof leaves no build output to look at
 * later.
 */
#include <studio/app/wizard/checks.hpp>
#include <studio/app/wizard/wizard_error.hpp>

#include <studio/build/build_context.hpp>
#include <studio/build/build_service.hpp>

#include <core/temp_folder.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace studio::wizard {
namespace fs = std::filesystem;
namespace {

std::optional<project::ProjectManifest> sample_manifest(const samples::Sample& sample) {
    for (const auto& [name, text] : sample.files)
        if (name == "tamlore-project.json")
            if (auto manifest = project::read_manifest(text))
                return std::move(*manifest);
    return std::nullopt;
}

// A folder of our own in the shared temporary folder: made exclusively and private, so nothing another
// user planted there (a folder, a link) is ever followed or reused.
WizardResult<fs::path> private_folder(const fs::path& temporary) {
    // Shared by all calls in the process and atomic, so proofs running on different threads can
    // draw on it at once.
    static std::atomic<std::uint64_t> next{0};
    auto folder = core::temp::make_private_folder(temporary, "tamlore-studio-proof-", next, 100);
    if (folder)
        return std::move(*folder);
    // EEXIST means the name was already taken, so the last message names the parent folder. Other
    // errors name the path that was tried.
    if (folder.error().code != EEXIST)
        return std::unexpected(
            WizardError{WizardError::Kind::NoFolder, fmt::format("cannot create {}: {}", folder.error().tried.string(),
                                                                 std::strerror(folder.error().code))});
    return std::unexpected(WizardError{WizardError::Kind::NoFolder,
                                       fmt::format("cannot create a private folder in {}", temporary.string())});
}

proof::Failed failed(std::string sentence) {
    return proof::Failed{std::move(sentence)};
}

// Expects a build that has ended. The limit serves only the wording, cut to whole seconds: 90500
// ms reads as 90 seconds.
std::variant<proof::Built, proof::Failed> judge(const build::BuildService& service, bool stopped,
                                                std::chrono::milliseconds limit) {
    // Tested before the status, because a cancelled build also ends in some status and would
    // otherwise be reported as an ordinary failure, or even a success.
    if (stopped)
        return failed(fmt::format("the build was still going after {} seconds and was stopped",
                                  std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    switch (service.status()) {
    case build::BuildStatus::Succeeded: {
        // Success is not taken at its word: the first artifact must be listed, exist on disk and
        // hold at least one byte.
        if (service.artifacts().empty())
            return failed("the tool reported success but published no artifact");
        const fs::path& path = service.artifacts().front().path;
        std::string name = verify::file_name(path);
        std::error_code ec;
        auto size = fs::file_size(path, ec);
        if (ec)
            return failed(fmt::format("the tool reported success but {} is not there: {}", name, ec.message()));
        if (size == 0)
            return failed(fmt::format("the tool reported success but {} is empty", name));
        return proof::Built{name, size};
    }
    case build::BuildStatus::Idle:
        return failed("the build never started");
    case build::BuildStatus::Running:
        return failed(fmt::format("the build was still going after {} seconds and was stopped",
                                  std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    case build::BuildStatus::Failed:
        break;
    }
    // The reason shown is the first diagnostic that is not a warning, then the tool's whole
    // trimmed output, then a fixed sentence.
    for (const auto& d : service.diagnostics())
        if (d.severity != build::Severity::Warning)
            return failed(std::string(core::utf8::trim(d.message)));
    auto output = core::utf8::trim(service.output());
    if (!output.empty())
        return failed(std::string(output));
    return failed("the build failed without saying why");
}

} // namespace

namespace verify {

// Toolchains form the outer loop, so their order outranks the order of the samples. Samples
// without a readable manifest are passed over. The candidate keeps a pointer to the sample, not a
// copy.
std::optional<Candidate> pick(std::string_view machine, const std::vector<std::string>& toolchains) {
    for (const std::string& toolchain : toolchains)
        for (const samples::Sample& sample : samples::all()) {
            auto manifest = sample_manifest(sample);
            if (!manifest)
                continue;
            for (const project::Target& target : manifest->targets)
                if (target.machine == machine && target.toolchain == toolchain)
                    return Candidate{target, &sample};
        }
    return std::nullopt;
}

// A path such as out/game.prg gives game.prg; one ending in a slash has no file name and is shown
// whole.
std::string file_name(const fs::path& path) {
    if (path.has_filename())
        return core::utf8::to_lossy(path.filename().string());
    return core::utf8::to_lossy(path.string());
}

} // namespace verify

// Blocks the calling thread until the build ends, so call it from a job. Failures come back in the
// proof's outcome.
Proof prove(const Candidate& candidate, const ::run::setup::Setup& setup,
            std::shared_ptr<const ::run::credentials::Keychain> keychain, const ProofLimits& limits) {
    // The empty failure is a placeholder; each path below replaces it before returning.
    Proof proof{candidate.target.name, std::string(candidate.sample->id), failed("")};
    auto folder = private_folder(limits.temporary);
    if (!folder) {
        proof.outcome = failed(fmt::format("could not lay out the sample to build: {}", folder.error()));
        return proof;
    }
    auto project = samples::unpack(*candidate.sample, *folder);
    if (!project) {
        proof.outcome = failed(fmt::format("could not lay out the sample to build: {}", project.error()));
        std::error_code ec;
        fs::remove_all(*folder, ec);
        return proof;
    }
    build::BuildService service;
    bool stopped = false;
    if (!service.start(build::BuildContext(*project, candidate.target, std::move(keychain), setup))) {
        proof.outcome = failed("the build service refused to start");
    } else {
        // The steady clock keeps the limit unaffected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + limits.build;
        while (service.status() == build::BuildStatus::Running) {
            if (!stopped && std::chrono::steady_clock::now() >= deadline) {
                // The tool's process group gets SIGTERM now and SIGKILL after the service's grace; the
                // folder goes only once the service has seen the tool end.
                service.cancel();
                // Makes cancel run once while the loop keeps polling, and tells judge that time
                // ran out.
                stopped = true;
            }
            // Sleeps only when poll returns false, which avoids spinning without delaying the next
            // poll after a true result.
            if (!service.poll())
                std::this_thread::sleep_for(limits.poll);
        }
        proof.outcome = judge(service, stopped, limits.build);
    }
    std::error_code ec;
    // An error while cleaning up lands in ec and does not change the outcome.
    fs::remove_all(*folder, ec);
    return proof;
}

} // namespace studio::wizard
