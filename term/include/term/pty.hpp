#pragma once

#include "term/chunk_queue.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The user's shell on a new pseudo-terminal, with a reader and a writer thread and the start-up script that
// makes zsh, bash and fish report their prompts. Dropping a Pty hangs the shell up, reaps it (killing it
// after a grace when it ignores the hang-up) and deletes the scratch folder. A shell that ends on its own takes
// its scratch folder with it while the Pty stays, and the folders still waiting for their shell go when the
// program exits normally.
namespace term {

enum class IntegrationKind { None, Zsh, Bash, Fish };

struct Integration {
    IntegrationKind kind = IntegrationKind::None;
    std::optional<std::filesystem::path> scratch; // removed when the shell has gone
    std::optional<std::filesystem::path> script;
};

using Environment = std::map<std::string, std::string>;

// Reads this process's environment.
Environment process_environment();
// SHELL, else the login shell from the password database, else /bin/sh. An empty SHELL stays empty.
std::string user_shell(const Environment& env);
// A new folder only this user can enter, made exclusively (never an existing one), under XDG_RUNTIME_DIR
// when that is usable, else in the temporary folder.
std::optional<std::filesystem::path> integration_scratch_dir(const Environment& env);
// The start-up script for the shell, written into a new scratch folder.
Integration prepare_integration(const std::string& shell, const Environment& env);
// The child's environment: ours with TERM, a locale the C library accepts, and the integration's variables.
Environment child_env(const Environment& parent, const Integration& integration,
                      const std::optional<std::string>& locale_identifier);
// The program the shell text names: itself with a slash, else the first match on PATH, else itself.
std::string program_path(const std::string& shell, const Environment& env);

struct SpawnOptions {
    std::optional<std::string> working_folder;
    std::optional<Environment> environment;       // this process's when none
    std::optional<std::string> locale_identifier; // the system's when none
    std::chrono::milliseconds hangup_grace{2000}; // then SIGKILL
};

class Pty {
  public:
    static constexpr std::size_t OUTPUT_QUEUE_CHUNKS = 256; // of at most 4096 bytes each
    // Input waiting for a program that does not read; past it further input is dropped.
    static constexpr std::size_t INPUT_QUEUE_BYTES = 16 * 1024 * 1024;

    static std::expected<std::unique_ptr<Pty>, std::string> spawn(std::uint16_t cols, std::uint16_t rows,
                                                                  const SpawnOptions& options = {});
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Queues bytes for the shell; dropped once the shell has gone, and past INPUT_QUEUE_BYTES waiting.
    void write(std::string_view bytes);
    // Tells the terminal its new size; the kernel signals the shell's foreground group.
    void resize(std::uint16_t cols, std::uint16_t rows);
    // What the shell printed; `ended()` once it has closed the terminal and everything was taken.
    ChunkQueue& output() { return *output_; }
    // The same queue, for a thread that waits on it and may outlive this terminal.
    std::shared_ptr<ChunkQueue> shared_output() const { return output_; }
    pid_t pid() const { return pid_; }
    const Integration& integration() const { return integration_; }
    const std::vector<std::string>& argv() const { return argv_; }

  private:
    Pty() = default;
    bool child_has_exited();

    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::chrono::milliseconds grace_{2000};
    Integration integration_;
    std::vector<std::string> argv_;
    std::shared_ptr<ChunkQueue> input_, output_;
};

// A shell started away from the window's thread (Pty::spawn reads files and starts a process), on its way to
// the terminal that waits for it: the shell, or the one sentence saying why it could not start.
struct StartedShell {
    std::expected<std::unique_ptr<Pty>, std::string> pty;
};

} // namespace term
