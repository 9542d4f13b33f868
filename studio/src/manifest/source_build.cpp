/*
 * Turns unpacked sources into programs with the system's own compiler and make. Either a recipe's
 * source list goes to cc in one command, or make runs in the piece's folder and its promised
 * outputs are checked afterwards. Both ways look up the tools first, run under the same time
 * limit, and boil a failure down to the last line the tool printed. A missing source folder is an
 * install refusal, while other failures are build refusals.
 */
#include <studio/manifest/install.hpp>

#include <core/process.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

namespace studio::manifest {
namespace fs = std::filesystem;

const std::string_view no_compiler =
    "this computer has no C compiler — install the system's C compiler and make (on Debian: `sudo apt install "
    "build-essential`; Studio will not install them for you), then try again";

namespace {

constexpr auto build_limit = std::chrono::minutes(20);

Installed<> build_refusal(std::string text) {
    return std::unexpected(Refusal{refusal::Build{std::move(text)}});
}

// Gives the last line with visible text, trimmed, or an empty string if there is none. For "error:
// x\r\n\n" the result is "error: x", as the blank lines after it do not replace it.
std::string last_non_blank_line(const std::string& text) {
    std::string last;
    std::size_t start = 0;
    // The test is <= so that empty text, or text ending in a newline, still gets one last pass
    // with an empty line. That pass finds no newline and leaves the loop.
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        std::string_view line =
            std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!core::utf8::trim(line).empty())
            last = std::string(core::utf8::trim(line));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return last;
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

} // namespace

// Fills in the placeholders of a make variable: with cc at /usr/bin/cc, "CC={cc}" becomes
// "CC=/usr/bin/cc". {sysroot} is simply erased.
std::string Toolchain::expand(std::string_view text) const {
    std::string out(text);
    auto replace = [&](std::string_view from, const std::string& to) {
        // The search goes on after the inserted text, so a replacement that contained its own
        // placeholder could not loop forever.
        for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    };
    replace("{cc}", cc.string());
    replace("{sysroot}", "");
    return out;
}

// The compiler is looked for first, so a computer with neither tool is told about the compiler,
// and that message asks for make too.
std::expected<Toolchain, ToolchainError> toolchain() {
    auto cc = core::process::find_program("cc");
    if (!cc)
        return std::unexpected(ToolchainError{ToolchainFault::NoCompiler, std::string(no_compiler)});
    auto make = core::process::find_program("make");
    if (!make)
        return std::unexpected(
            ToolchainError{ToolchainFault::NoMake,
                           fmt::format("this computer has a compiler at {} but no `make` — install make (on Debian: "
                                       "`sudo apt install make`), then try again",
                                       cc->string())});
    return Toolchain{*cc, *make};
}

// Builds `member` inside the unpacked folder from one cc command. Success means only that cc
// reported success; install() checks afterwards that the member exists.
Installed<> compile(const Compile& recipe, const fs::path& unpacked, std::string_view member, std::uint64_t base,
                    const ProgressFn& progress) {
    auto tools = toolchain();
    if (!tools)
        return build_refusal(std::move(tools.error().sentence));
    fs::path source = unpacked / recipe.dir;
    if (!is_dir(source))
        return std::unexpected(
            Refusal{refusal::Install{fmt::format("does not contain {} — the source layout changed", recipe.dir)}});
    // The member may lie in a folder that the archive does not contain, and cc does not create
    // folders for its output.
    fs::path output = unpacked / member;
    std::error_code ec;
    fs::create_directories(output.parent_path(), ec);
    if (ec)
        return build_refusal(fmt::format("cannot create {}: {}", output.parent_path().string(), ec.message()));
    progress({base, Phase::Building});
    core::process::Command cc{.program = tools->cc.string(), .args = {"-O2", "-o", output.string()}};
    // Libraries have to follow the sources, because many linkers resolve symbols from left to
    // right and would pass over a library that nothing has asked for yet.
    cc.args.insert(cc.args.end(), recipe.sources.begin(), recipe.sources.end());
    cc.args.insert(cc.args.end(), recipe.libs.begin(), recipe.libs.end());
    // The source names are relative to this folder.
    cc.cwd = source;
    // The C locale keeps the messages untranslated, so the line quoted in a refusal does not vary
    // with the user's language.
    cc.env["LC_ALL"] = "C";
    cc.timeout = build_limit;
    cc.own_process_group = true;
    auto ran = core::process::run(cc);
    if (!ran)
        return build_refusal(fmt::format("cannot run {}: {}", tools->cc.string(),
                                         std::error_code(ran.error().code, std::generic_category()).message()));
    if (!ran->success()) {
        std::string reason = last_non_blank_line(core::utf8::to_lossy(ran->err));
        return build_refusal("the compiler refused it — " +
                             (reason.empty() ? std::string("the compiler said nothing") : reason));
    }
    return {};
}

// Runs make inside one unpacked piece and succeeds only if make does and every listed output is a
// regular file afterwards. `base` is passed on unchanged as the progress count.
Installed<> run_make(const MakeRecipe& recipe, const fs::path& piece_folder, std::string_view piece_label,
                     std::uint64_t base, const ProgressFn& progress) {
    auto tools = toolchain();
    if (!tools)
        return build_refusal(std::move(tools.error().sentence));
    fs::path source = piece_folder / recipe.dir;
    if (!is_dir(source))
        return std::unexpected(Refusal{refusal::Install{
            fmt::format("{}: does not contain {} — the source layout changed", piece_label, recipe.dir)}});
    progress({base, Phase::Building});
    core::process::Command make{.program = tools->make.string(), .args = recipe.args};
    // Placeholders are expanded only in the variables; the recipe's args go to make as written.
    for (const std::string& var : recipe.vars)
        make.args.push_back(tools->expand(var));
    make.cwd = source;
    make.env["LC_ALL"] = "C";
    make.timeout = build_limit;
    make.own_process_group = true;
    // vbcc's configuration asks questions on standard input; plain line feeds take every default.
    if (recipe.answer_prompts)
        make.stdin_data = std::string(256, '\n');
    auto ran = core::process::run(make);
    if (!ran)
        return build_refusal(fmt::format("cannot run {}: {}", tools->make.string(),
                                         std::error_code(ran.error().code, std::generic_category()).message()));
    std::vector<std::string> missing;
    // An exit status of zero does not prove that the wanted files were built. The outputs are
    // therefore checked by name, relative to the source folder, and all missing ones are collected
    // for a single message.
    for (const std::string& output : recipe.outputs) {
        std::error_code ec;
        if (!fs::is_regular_file(source / output, ec))
            missing.push_back(output);
    }
    if (ran->success() && missing.empty())
        return {};
    // Error output is placed last so that its final line wins. Standard output supplies the reason
    // only when there is nothing visible on the error side.
    std::string reason = last_non_blank_line(core::utf8::to_lossy(ran->out) + core::utf8::to_lossy(ran->err));
    if (reason.empty())
        reason = ran->timed_out ? "make did not finish in time" : "make said nothing";
    // Missing outputs shape the message whatever make's exit status was, as their names say more
    // than the status. Two of them, "a" and "b", are joined as "a, b".
    if (!missing.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < missing.size(); ++i)
            joined += (i ? ", " : "") + missing[i];
        return build_refusal(fmt::format("{} built without producing {} — {}", piece_label, joined, reason));
    }
    return build_refusal(fmt::format("{} would not build — {}", piece_label, reason));
}

} // namespace studio::manifest
