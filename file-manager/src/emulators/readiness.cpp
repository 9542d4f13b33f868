/*
 * Decides whether an emulator can be started and words the message if it can't. readiness gets the
 * program from the general emulator setup, floppy_readiness from a resolver specific to the
 * emulator, and both then pass it through program_ready. A bare program name is searched for on a
 * PATH value that callers pass in, so the checks don't read the environment themselves.
 */
#include <file_manager/emulators/readiness.hpp>

#include <run/emulators/amiga.hpp>
#include <run/emulators/xmega65.hpp>
#include <run/program.hpp>

#include <core/try.hpp>

#include <cstdlib>
#include <fmt/format.h>
#include <sys/stat.h>

namespace file_manager::emulators {

namespace {

// Steps shared by both checks once the planner named a program.
Readiness program_ready(const run::context::RunContext& context, Emulator emulator, std::string program,
                        const std::optional<std::string>& search_path) {
    // A name containing a slash is taken as a location and accepted as it stands; whether a file
    // exists there isn't checked here.
    if (program.find('/') != std::string::npos)
        return program;
    if (on_path(program, search_path))
        return program;
    return std::unexpected(
        fmt::format("{} is not set up: no program location is set, and `{}` is not on this application's PATH. "
                    "Set it in Settings \u25B8 {}.",
                    label(emulator), program, context.setting_page(id(emulator), "program")));
}

} // namespace

// Keeps an unset PATH (no value) apart from an empty one (empty string), though find_on_path finds
// nothing with either.
std::optional<std::string> current_search_path() {
    const char* value = std::getenv("PATH");
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

bool on_path(std::string_view program, const std::optional<std::string>& search_path) {
    return find_on_path(program, search_path).has_value();
}

// The first match in PATH order wins. Empty and relative entries are skipped, so
// "/usr/bin:bin:/opt" searches only /usr/bin and /opt, and the result doesn't depend on the
// working directory.
std::optional<std::filesystem::path> find_on_path(std::string_view program,
                                                  const std::optional<std::string>& search_path) {
    if (!search_path || program.empty())
        return std::nullopt;
    std::string_view folders = *search_path;
    while (true) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate(folder);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += program;
            struct stat metadata {};
            // stat follows links, so a symlink to a program counts. The regular-file test rules
            // out directories, which usually have execute bits too. One execute bit is enough,
            // whoever it applies to.
            if (::stat(candidate.c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode) &&
                (metadata.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
                return std::filesystem::path(candidate);
        }
        // Tested after the entry has been tried, so the last folder, which has no colon behind it,
        // is searched as well.
        if (colon == std::string_view::npos)
            return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

Readiness readiness(const run::context::RunContext& context, Emulator emulator,
                    const std::optional<std::string>& search_path) {
    auto program = TAMLORE_TRY(run::with_message(run::emulator_setup(context, id(emulator))));
    return program_ready(context, emulator, std::move(program), search_path);
}

// The sense is the reverse of readiness: an empty result means ready, and a string is the reason
// why not.
std::optional<std::string> floppy_readiness(const run::context::RunContext& context, Emulator emulator,
                                            const std::optional<std::string>& search_path) {
    std::expected<std::string, run::PlanError> program;
    switch (emulator) {
    case Emulator::Vice:
        return std::string("VICE is not an Amiga floppy emulator");
    case Emulator::Xemu:
        program = run::xmega65::resolved_tool_program(context);
        break;
    case Emulator::Amiberry:
        program = run::amiberry::resolved_tool_program(context);
        break;
    case Emulator::FsUae:
        program = run::fsuae::resolved_tool_program(context);
        break;
    }
    if (!program)
        return program.error().message();
    // On success the program name is dropped, since callers here learn only whether something
    // stands in the way.
    auto ready = program_ready(context, emulator, std::move(*program), search_path);
    if (!ready)
        return ready.error();
    return std::nullopt;
}

} // namespace file_manager::emulators
