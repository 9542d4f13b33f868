# Prompt set-up for a retro workstation
autoload -Uz compinit && compinit
typeset -A targets
targets=(c64 x64sc mega65 xmega65)
export EDITOR="vim"

build() {
    local target=${1:-c64}
    if [[ -z $targets[$target] ]]; then
        print -u2 "unknown target: $target"
        return 1
    fi
    for file in src/*.asm; do
        acme -f cbm -o "build/${file:t:r}.prg" $file || return $?
    done
}
alias b='build c64'
