#pragma once

#include <string_view>

// The start-up scripts that make zsh, bash and fish report prompts, command starts, exit statuses and the
// working folder (OSC 133 A, C and D, OSC 7). Each restores the user's own configuration first.
namespace term::shell_scripts {

extern const std::string_view ZSH;  // ".zshrc" in the folder ZDOTDIR points to
extern const std::string_view BASH; // read through --rcfile
extern const std::string_view FISH; // "fish/config.fish" in the folder XDG_CONFIG_HOME points to

} // namespace term::shell_scripts
