/*
 * Installs a pinned tool by building it up in a private staging folder and moving it into its
 * versioned folder as the last big step. Each download is checked against its digest before it is
 * unpacked, and the pin's recipe decides whether the result is used as it is, compiled, or
 * assembled from several pieces. Failures come back as refusals and end the install early, and the
 * staging folder is removed on the way out. Progress is reported as a running byte count with a
 * phase.
 */
#include <studio/manifest/install.hpp>

#include <core/process.hpp>
#include <core/temp_folder.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <atomic>
#include <unistd.h>

namespace studio::manifest {
namespace fs = std::filesystem;
namespace {

Installed<> install_refusal(std::string text) {
    return std::unexpected(Refusal{refusal::Install{std::move(text)}});
}

// An error while looking, such as an unreadable parent folder, counts as absent instead of
// throwing.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Removes the staging folder whatever the outcome.
struct Staging {
    fs::path path;
    ~Staging() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

struct Fetched {
    std::string url;
    std::string sha256;
    bool mirrored = false;
    std::uint64_t bytes = 0;
};

// Tries the vendor's address first and a mirror only after that fails. With no mirror available
// the vendor's own error is returned unchanged; if both fail, the refusal tells of both attempts.
// `base` is the number of bytes already counted for earlier pieces.
Installed<> fetch(const Fetched& what, const fs::path& destination, std::uint64_t base, const Mirror& mirror,
                  const ProgressFn& progress) {
    auto first = download(what.url, destination, base, what.bytes, progress);
    if (first)
        return {};
    // std::get throws if the refusal is of another kind, so this relies on download() failing only
    // with refusal::Download.
    const std::string e1 = std::get<refusal::Download>(first.error().kind).text;
    auto mirror_url = available_mirror(mirror, what.url, what.sha256, what.mirrored);
    if (!mirror_url)
        return first;
    // `download` starts the mirror's attempt from a fresh, empty file of its own.
    auto second = download(*mirror_url, destination, base, what.bytes, progress);
    if (second)
        return {};
    return std::unexpected(Refusal{refusal::Download{fmt::format(
        "{} could not be reached ({}), and neither could the Tamlore Kestrin mirror at {}: {}", vendor_host(what.url),
        e1, vendor_host(*mirror_url), std::get<refusal::Download>(second.error().kind).text)}});
}

// Copies a file or folder so that `to` becomes `from`, or the union of the two when both are
// folders. Anything else already at `to` is removed first.
Installed<> copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    bool merge = fs::is_directory(to, ec) && fs::is_directory(from, ec);
    if (!merge)
        fs::remove_all(to, ec);
    // cp -R into an existing folder would nest the source inside it, giving lib/lib. The trailing
    // "/." copies the contents instead, so two pieces can both fill the same folder.
    core::process::Command cp{.program = "/bin/cp",
                              .args = {"-R", merge ? fmt::format("{}/.", from.string()) : from.string(), to.string()}};
    cp.timeout = std::chrono::minutes(5);
    auto ran = core::process::run(cp);
    if (!ran)
        return install_refusal("cannot run cp: " +
                               std::error_code(ran.error().code, std::generic_category()).message());
    if (!ran->success())
        return install_refusal("could not be assembled: " +
                               std::string(core::utf8::trim(core::utf8::to_lossy(ran->err))));
    return {};
}

// Handles one piece of a Make recipe from download to copy. The index keeps its download and its
// unpacked folder apart from those of other pieces, and only the paths listed in `copies` reach
// the assembled folder. `sum` holds the bytes of the earlier pieces: after a first piece of 100, a
// second of 50 reports 150 once it is downloaded.
Installed<> fetch_part(const RecipePiece& piece, std::size_t i, const fs::path& staging, const fs::path& assembled,
                       std::uint64_t sum, const Mirror& mirror, const ProgressFn& progress) {
    fs::path file = staging / fmt::format("download-{}", i);
    if (auto r = fetch({piece.url, piece.sha256, piece.mirrored, piece.bytes}, file, sum, mirror, progress); !r)
        return r;
    progress({sum + piece.bytes, Phase::Verifying});
    // The digest check must come before unpacking, so that neither the unpacker nor make works on
    // bytes that do not match the pin.
    if (auto r = verify_archive(file, piece.sha256, piece.versioned_url); !r)
        return r;
    progress({sum + piece.bytes, Phase::Unpacking});
    fs::path part = staging / fmt::format("part-{}", i);
    std::error_code ec;
    fs::create_directories(part, ec);
    if (ec)
        return install_refusal(fmt::format("cannot create {}: {}", part.string(), ec.message()));
    if (auto r = unpack::unpack(piece.archive, file, part); !r)
        return r;
    // The build runs before the copies because the files to copy may be ones that make produces.
    if (piece.make)
        if (auto r = run_make(*piece.make, part, piece.label, sum + piece.bytes, progress); !r)
            return r;
    for (const auto& [from, to] : piece.copies) {
        fs::path source = part / from;
        if (!present(source))
            return install_refusal(
                fmt::format("{}: does not contain {} — the vendor's layout changed", piece.label, from));
        fs::path target = assembled / to;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return install_refusal(fmt::format("cannot create {}: {}", target.parent_path().string(), ec.message()));
        if (auto r = copy_tree(source, target); !r)
            return r;
    }
    return {};
}

// Puts the assembled folder in place. An entry already there is set aside first and removed only once the new
// one is in, so a failed move leaves the working tool where it was.
Installed<> move_into_place(const fs::path& assembled, const fs::path& final_folder, const fs::path& staging) {
    std::error_code ec;
    // With no folder there yet, a single rename puts everything in place at once. The parent has
    // to exist for that rename to work.
    if (!present(final_folder)) {
        fs::create_directories(final_folder.parent_path(), ec);
        if (ec)
            return install_refusal(
                fmt::format("cannot create {}: {}", final_folder.parent_path().string(), ec.message()));
        fs::rename(assembled, final_folder, ec);
        if (ec)
            return install_refusal("cannot move it into place: " + ec.message());
        return {};
    }
    // The names are gathered first because the renames below take entries out of the folder being
    // read.
    std::vector<fs::path> entries;
    fs::directory_iterator it(assembled, ec);
    if (ec)
        return install_refusal(fmt::format("cannot read {}: {}", assembled.string(), ec.message()));
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        entries.push_back(it->path());
    }
    fs::path aside = staging / "replaced";
    fs::create_directories(aside, ec);
    for (const fs::path& entry : entries) {
        fs::path target = final_folder / entry.filename();
        fs::path old = aside / entry.filename();
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // an old entry and is set aside.
        bool had_old = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
        if (had_old) {
            fs::rename(target, old, ec);
            if (ec)
                return install_refusal(fmt::format("cannot move {}: {}", target.string(), ec.message()));
        }
        fs::rename(entry, target, ec);
        if (ec) {
            // The undo has its own error code so that the message below still gives the reason for
            // the failed move.
            std::error_code back;
            if (had_old)
                fs::rename(old, target, back);
            return install_refusal(fmt::format("cannot move {}: {}", target.string(), ec.message()));
        }
    }
    return {};
}

} // namespace

// Returns the path of the pin's member under `root`, installing it if needed. The lookups for
// installed tools search root_for(pin), so a tool put under another root is not found by them.
Installed<fs::path> install(const Pin& pin, const fs::path& root, const ProgressFn& progress, const Mirror& mirror) {
    fs::path path = install_path(pin, root);
    // The folder name contains the version, so a member found here belongs to this version and
    // nothing is fetched again. The execute bit is set once more in case it was lost.
    if (present(path)) {
        unpack::make_executable(path);
        return path;
    }
    // A compiler is needed for a Compile recipe or for any piece with a make step. Checking now
    // reports a missing compiler before time is spent on downloads.
    bool needs_compiler = pin.recipe == RecipeKind::Compile;
    for (const RecipePiece& piece : pin.pieces)
        needs_compiler = needs_compiler || piece.make.has_value();
    if (needs_compiler)
        if (auto tools = toolchain(); !tools)
            return std::unexpected(Refusal{refusal::Build{std::move(tools.error().sentence)}});
    // A pin whose address or digest this build does not know is never fetched.
    bool unknown = pin.recipe == RecipeKind::Make ? pin.pieces.empty() : (pin.url.empty() || pin.sha256.empty());
    for (const RecipePiece& piece : pin.pieces)
        unknown = unknown || piece.url.empty() || piece.sha256.empty();
    if (unknown)
        return std::unexpected(Refusal{refusal::Download{"this build has no verified download address for it"}});

    fs::path final_folder = install_folder(pin, root);
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec)
        return std::unexpected(
            Refusal{refusal::Download{fmt::format("cannot create {}: {}", root.string(), ec.message())}});
    // One counter serves all calls in the process, and it is atomic because installs may run on
    // several threads.
    static std::atomic<std::uint64_t> next_staging{0};
    auto made = core::temp::make_private_folder(root, fmt::format(".staging-{}-", pin.adapter_id), next_staging);
    if (!made)
        return std::unexpected(Refusal{refusal::Download{fmt::format(
            "cannot create {}: {}", made.error().tried.string(), std::generic_category().message(made.error().code))}});
    // From here on each return, early or not, removes the staging folder. It lies under `root`,
    // which keeps the final renames within one folder tree, as rename cannot cross file systems.
    Staging staging{std::move(*made)};
    fs::path assembled = staging.path / "assembled";
    fs::create_directories(assembled, ec);
    if (ec)
        return std::unexpected(
            Refusal{refusal::Install{fmt::format("cannot create {}: {}", assembled.string(), ec.message())}});

    // Without pieces there is one download, and it is unpacked straight into the assembled folder.
    // A Compile recipe then builds there too, so its sources are installed along with the program.
    if (pin.recipe != RecipeKind::Make) {
        fs::path file = staging.path / "download";
        TAMLORE_TRY_VOID(fetch({pin.url, pin.sha256, pin.mirrored, pin.bytes}, file, 0, mirror, progress));
        progress({pin.bytes, Phase::Verifying});
        TAMLORE_TRY_VOID(verify_archive(file, pin.sha256, pin.versioned_url));
        progress({pin.bytes, Phase::Unpacking});
        TAMLORE_TRY_VOID(unpack::unpack(pin.archive, file, assembled));
        if (pin.recipe == RecipeKind::Compile)
            TAMLORE_TRY_VOID(compile(pin.compile, assembled, pin.member, pin.bytes, progress));
    } else {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < pin.pieces.size(); ++i) {
            TAMLORE_TRY_VOID(fetch_part(pin.pieces[i], i, staging.path, assembled, sum, mirror, progress));
            // The sum grows only after the piece is done, so that each piece gets the total of
            // those before it.
            sum += pin.pieces[i].bytes;
        }
    }
    // The check comes before the move, so that an archive or build lacking the expected program
    // never reaches the final folder.
    if (!present(assembled / pin.member))
        return std::unexpected(
            Refusal{refusal::Install{fmt::format("does not contain {} — the vendor's layout changed", pin.member)}});
    TAMLORE_TRY_VOID(move_into_place(assembled, final_folder, staging.path));
    unpack::make_executable(final_folder / pin.member);
    // Pieces can bring helper programs besides the main member, so whatever was copied gets the
    // execute bit as well. The second half of each pair is relative to the final folder, just as
    // it was to the assembled one.
    for (const RecipePiece& piece : pin.pieces)
        for (const auto& copy : piece.copies)
            if (present(final_folder / copy.second))
                unpack::make_executable(final_folder / copy.second);
    return final_folder / pin.member;
}

} // namespace studio::manifest
