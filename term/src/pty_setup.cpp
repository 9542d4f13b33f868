/*
 * Works out what a terminal's shell is started with: which program, which integration script and
 * which environment. The functions take the parent environment as an argument, so one copy serves
 * a whole start. prepare_integration() has to come before child_env(), which points zsh and fish
 * to the scratch folder it made; bash gets its script on the command line instead. When the folder
 * or script cannot be made, the integration is empty and the shell starts with its usual
 * configuration.
 */
#include "term/pty.hpp"
#include "term/shell_scripts.hpp"

#include "scratch_folders.hpp"

#include <atomic>
#include <cerrno>
#include <core/temp_folder.hpp>
#include <core/utf8.hpp>
#include <fstream>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace term {
namespace {

std::atomic<std::uint64_t> NEXT_SCRATCH{0};

std::optional<std::string> lookup(const Environment& env, const std::string& name) {
    const auto it = env.find(name);
    if (it == env.end())
        return std::nullopt;
    return it->second;
}

// XDG_RUNTIME_DIR only when it is an absolute path to this user's own folder that nobody else can write.
std::optional<std::filesystem::path> usable_runtime_dir(const Environment& env) {
    const auto dir = lookup(env, "XDG_RUNTIME_DIR");
    if (!dir || dir->empty() || dir->front() != '/')
        return std::nullopt;
    struct stat st {};
    if (::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    // Only the write bits count: mode 0755 passes, 0775 does not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    return std::filesystem::path(*dir);
}

bool write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing writes out what is still buffered, so an error such as a full disk shows in the
    // stream's state before it is tested.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

Environment process_environment() {
    Environment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // The first equals sign divides, so A=b=c gives A the value b=c. When a name occurs twice,
        // emplace keeps the first.
        const auto eq = text.find('=');
        if (eq == std::string_view::npos)
            continue;
        env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    return env;
}

std::string user_shell(const Environment& env) {
    // A SHELL that is not valid UTF-8 is passed over like an unset one, in favour of the password
    // database.
    if (const auto shell = lookup(env, "SHELL"); shell && core::utf8::is_valid(*shell))
        return *shell;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell)
        return pw->pw_shell;
    return "/bin/sh";
}

std::optional<std::filesystem::path> integration_scratch_dir(const Environment& env) {
    const auto runtime = usable_runtime_dir(env);
    // Never an existing folder, so nobody can plant one with a script of their own.
    auto made = core::temp::make_private_folder(runtime ? *runtime : core::temp::system_folder(), "tamlore-term-",
                                                NEXT_SCRATCH);
    if (!made)
        return std::nullopt;
    // scratch_folders::remove() acts only on listed folders, so without this neither a failed
    // setup nor the end of the shell would clear this one away.
    scratch_folders::keep(*made);
    return std::move(*made);
}

Integration prepare_integration(const std::string& shell, const Environment& env) {
    // Only the last part of the path counts: /usr/local/bin/zsh is zsh, while rbash matches
    // nothing and gets no integration.
    const std::string name = std::filesystem::path(shell).filename().string();
    IntegrationKind kind = IntegrationKind::None;
    if (name == "zsh")
        kind = IntegrationKind::Zsh;
    else if (name == "bash")
        kind = IntegrationKind::Bash;
    else if (name == "fish")
        kind = IntegrationKind::Fish;
    if (kind == IntegrationKind::None)
        return {};
    const auto scratch = integration_scratch_dir(env);
    if (!scratch)
        return {};
    Integration result{kind, scratch, std::nullopt};
    bool written = false;
    switch (kind) {
    case IntegrationKind::Zsh:
        // zsh looks for this very name in ZDOTDIR. The name of the bash script is free, since
        // --rcfile gives its path.
        result.script = *scratch / ".zshrc";
        written = write_file(*result.script, shell_scripts::ZSH);
        break;
    case IntegrationKind::Bash:
        result.script = *scratch / "bashrc";
        written = write_file(*result.script, shell_scripts::BASH);
        break;
    case IntegrationKind::Fish:
        // fish reads fish/config.fish below XDG_CONFIG_HOME, which child_env() sets to the scratch
        // folder, hence the subfolder.
        written = ::mkdir((*scratch / "fish").c_str(), 0700) == 0;
        result.script = *scratch / "fish" / "config.fish";
        written = written && write_file(*result.script, shell_scripts::FISH);
        break;
    case IntegrationKind::None:
        break;
    }
    if (!written) {
        // The empty result matters as much as the removal: with a kind and folder still set,
        // child_env() would send the shell to a configuration folder that is gone.
        scratch_folders::remove(*scratch);
        return {};
    }
    return result;
}

Environment child_env(const Environment& parent, const Integration& integration,
                      const std::optional<std::string>& locale_identifier) {
    Environment env = parent;
    env["TERM"] = "xterm-256color";
    auto set_nonempty = [&](const char* name) {
        const auto it = env.find(name);
        return it != env.end() && !it->second.empty();
    };
    // One nonempty variable of the three leaves the locale to the user; an empty one counts as
    // unset.
    if (!set_nonempty("LC_ALL") && !set_nonempty("LANG") && !set_nonempty("LC_CTYPE")) {
        // Only a name the C library accepts: glibc refuses a bare "UTF-8", and zsh then counts é as two.
        bool set = false;
        if (locale_identifier && !locale_identifier->empty()) {
            const std::string name = *locale_identifier + ".UTF-8";
            // The locale is created only to see whether the name is accepted. de_DE becomes
            // LANG=de_DE.UTF-8 if it is installed; otherwise LC_CTYPE alone is set, which leaves
            // messages and formats as they were.
            if (locale_t loc = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0))) {
                ::freelocale(loc);
                env["LANG"] = name;
                set = true;
            }
        }
        if (!set)
            env["LC_CTYPE"] = "C.UTF-8";
    }
    const auto home = lookup(parent, "HOME");
    if (integration.kind == IntegrationKind::Zsh && integration.scratch) {
        const auto zdotdir = lookup(parent, "ZDOTDIR");
        // ZDOTDIR is overwritten next, so its former value is kept under another name. Where it
        // was unset, HOME stands in, as it does for zsh itself.
        env["TAMLORE_ORIG_ZDOTDIR"] = zdotdir ? *zdotdir : home.value_or("");
        env["ZDOTDIR"] = integration.scratch->string();
    } else if (integration.kind == IntegrationKind::Fish && integration.scratch) {
        const auto xdg = lookup(parent, "XDG_CONFIG_HOME");
        // The suffix belongs to the fallback only: XDG_CONFIG_HOME=/x stays /x, while HOME=/h
        // without it gives /h/.config.
        env["TAMLORE_ORIG_XDG_CONFIG_HOME"] = xdg ? *xdg : home.value_or("") + "/.config";
        env["XDG_CONFIG_HOME"] = integration.scratch->string();
    }
    return env;
}

std::string program_path(const std::string& shell, const Environment& env) {
    if (shell.find('/') != std::string::npos)
        return shell;
    const std::string path = lookup(env, "PATH").value_or("");
    std::size_t start = 0;
    while (start <= path.size()) {
        // Clamping npos to the size makes the last entry end at the end of the text; start then
        // lies one past it and the loop stops. For /a:/b, start goes 0, 3, 6.
        const auto colon = std::min(path.find(':', start), path.size());
        const std::string entry = path.substr(start, colon - start);
        start = colon + 1;
        if (entry.empty())
            continue;
        const auto candidate = std::filesystem::path(entry) / shell;
        std::error_code ec;
        if (!shell.empty() && std::filesystem::is_regular_file(candidate, ec))
            return core::utf8::to_lossy(candidate.string());
    }
    // When nothing is found the name comes back as given; Pty::spawn tells an empty one apart in
    // its message.
    return shell;
}

} // namespace term
