// Linked into the window test binaries, and preloaded (LD_PRELOAD) into the real program the window tests start
// under Xvfb (TAMLORE_BLOCKING_GUARD_PRELOADED): the C library's calls that can wait (on a file, a lock, the Secret
// Service, a condition variable, a future, a child process, another thread's end, the close of a file) are
// interposed, and one made on a thread that is running an update or a view (`gui::in_update_or_view`) is
// reported with the call, its path and a stack trace; the process then stops, so the test that made it fails
// where it happened.
//
// TAMLORE_BLOCKING_GUARD=stop turns the guard on, =report prints the reports and goes on (to list them all in
// one run), =thread reports every call of the window's thread, in update and view or not, =off turns it off;
// TAMLORE_BLOCKING_GUARD_LOG sends the reports to a file. Without it the guard is off, unless built with
// TAMLORE_BLOCKING_GUARD_STOPS or linked with guard/stops_by_default.cpp (the test binaries).
//
// Preloaded, the guard learns whether an update or a view runs from the studio's module itself once the program
// has loaded it (tamlore-corvana-studio.so): the module's symbol table names the toolkit's count of them, a
// thread-local the guard reads on the window's thread. The program holds nothing of the guard's, and the guard
// takes itself out of LD_PRELOAD as it loads, so that the programs the studio starts (git, shells, tools, its own
// read helper) run without it.
//
// TAMLORE_BLOCKING_GUARD_EXCEPT names, separated by commas, the beginnings of functions whose calls still wait
// on the window's thread (as C++ spells them: "studio::services::tree_ops::"): a call made under one of them
// is let pass in stop mode and marked in the others. Only the functions the binary exports can be named
// (tamlore_guard_blocking_calls exports those of TAMLORE_BLOCKING_GUARD_EXCEPTIONS).
//
// Not reported, because they cannot wait: reads and writes of a descriptor in non-blocking mode that is no
// file (the toolkit's and Qt's wake-up pipes and event descriptors, a terminal's pseudo-terminal), and
// lines written to standard error (the toolkit's and the studio's diagnostics).

#ifndef TAMLORE_BLOCKING_GUARD_PRELOADED
#include <gui/window_thread.hpp>
#endif

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <execinfo.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));
// Defined by guard/stops_by_default.cpp where it is linked: the mode and exceptions without the environment's.
extern "C" const char* const tamlore_blocking_guard_default_mode __attribute__((weak));
extern "C" const char* const tamlore_blocking_guard_default_exceptions __attribute__((weak));

namespace {

enum class Mode { Stop, Report, Thread, Off };

Mode guard_mode() {
    static const Mode mode = [] {
        const char* value = std::getenv("TAMLORE_BLOCKING_GUARD");
        if (value == nullptr && &tamlore_blocking_guard_default_mode != nullptr)
            value = tamlore_blocking_guard_default_mode;
        if (value != nullptr && std::strcmp(value, "report") == 0)
            return Mode::Report;
        if (value != nullptr && std::strcmp(value, "thread") == 0)
            return Mode::Thread;
        if (value != nullptr && std::strcmp(value, "off") == 0)
            return Mode::Off;
        if (value != nullptr && std::strcmp(value, "stop") == 0)
            return Mode::Stop;
#ifdef TAMLORE_BLOCKING_GUARD_STOPS
        return Mode::Stop;
#else
        return Mode::Off;
#endif
    }();
    return mode;
}

// Set while a report is written, so that the calls the report itself makes pass.
constinit thread_local bool reporting = false;

// Writes a line on standard error through the C library's own write, past the guard.
void say(const char* line) {
    using Write = ssize_t (*)(int, const void*, std::size_t);
    if (const auto write_call = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write")))
        write_call(STDERR_FILENO, line, std::strlen(line));
}

[[maybe_unused]] void say_once(std::atomic<bool>& said, const char* line) {
    if (!said.exchange(true, std::memory_order_relaxed))
        say(line);
}

// The real definition of a call the guard stands in front of: the next one after the guard's in the process's
// global scope, or else the one of any object loaded since with a scope of its own (GLib, which the studio's
// module brings in: the module is loaded with RTLD_LOCAL, so RTLD_NEXT and RTLD_DEFAULT do not see it).
void* find_real(const char* name) {
    if (void* next = ::dlsym(RTLD_NEXT, name))
        return next;
    std::vector<std::string> files;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &files);
    Dl_info own{};
    ::dladdr(reinterpret_cast<void*>(&find_real), &own);
    for (const std::string& file : files) {
        if (own.dli_fname != nullptr && file == own.dli_fname)
            continue;
        void* loaded = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (loaded == nullptr)
            continue;
        void* found = ::dlsym(loaded, name);
        ::dlclose(loaded);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// What a call the guard found no real definition for does: nothing, after saying so once; it fails as the C
// library's calls do.
template <class Result> Result nothing_to_forward_to(const char* name, std::atomic<bool>& said) {
    if (!said.exchange(true, std::memory_order_relaxed)) {
        char line[200];
        std::snprintf(line, sizeof line, "blocking guard: no %s found to forward to; the call does nothing\n", name);
        say(line);
    }
    errno = ENOSYS;
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else
        return static_cast<Result>(-1);
}

// The real call, found at its first use and again at each use until it is found. Constant-initialised, so that
// no static's first-use lock (a futex wait, which the guard itself interposes) stands in its way.
template <class Function> class Real {
  public:
    explicit constexpr Real(const char* name) : name_(name) {}

    template <class... Given> auto operator()(Given... given) const {
        Function function = found_.load(std::memory_order_acquire);
        if (function == nullptr) {
            function = reinterpret_cast<Function>(find_real(name_));
            found_.store(function, std::memory_order_release);
        }
        if (function == nullptr)
            return nothing_to_forward_to<decltype(function(given...))>(name_, missing_said_);
        return function(given...);
    }

  private:
    const char* name_;
    mutable std::atomic<Function> found_{nullptr};
    mutable std::atomic<bool> missing_said_{false};
};

// The C library's declarations carry attributes (nonnull, warn_unused_result) that a function pointer type as a
// template argument drops; the calls through it are the callers' own, checked where they were compiled.
#pragma GCC diagnostic ignored "-Wignored-attributes"
#define TAMLORE_REAL(name) static constinit Real<decltype(&::name)> real(#name)

#ifdef TAMLORE_BLOCKING_GUARD_PRELOADED
int report_descriptor();

// A line in the reports that is no report.
void note(const char* line) {
    static constinit Real<ssize_t (*)(int, const void*, std::size_t)> real_write("write");
    real_write(report_descriptor(), line, std::strlen(line));
}

// The studio's module and the toolkit's count of the updates and views running on a thread, a thread-local of the
// module's that its symbol table names.
constexpr std::string_view studio_module_name = "tamlore-corvana-studio.so";
constexpr std::string_view update_or_view_count = "_ZN3gui12_GLOBAL__N_120update_or_view_depthE";

std::atomic<void*> studio_module{nullptr};
std::atomic<std::size_t> count_offset{0};
std::atomic<const int*> window_count{nullptr};
std::atomic<bool> count_missing_said{false};
// The window's thread is the process's first, which loads the guard. Only that thread asks: the module's
// thread-local block is found through the dynamic loader's tables, which a task that is no thread of the program
// (the one the leak check clones at exit to stop the threads) does not own.
pid_t window_thread = 0;

// Where a thread-local symbol lies in its object's thread-local block, from the object file's symbol table
// (.symtab, which the build keeps); none when the file has no such symbol.
std::optional<std::size_t> thread_local_offset(const char* file, std::string_view symbol) {
    static constinit Real<int (*)(const char*, int, ...)> real_open("open");
    static constinit Real<int (*)(int)> real_close("close");
    const int descriptor = real_open(file, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    void* mapped = MAP_FAILED;
    if (::fstat(descriptor, &status) == 0 && static_cast<std::size_t>(status.st_size) > sizeof(Elf64_Ehdr))
        mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    real_close(descriptor);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    const auto* bytes = static_cast<const unsigned char*>(mapped);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes);
    const auto within = [&](std::size_t offset, std::size_t length) {
        return offset <= size && length <= size - offset;
    };
    std::optional<std::size_t> found;
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64 &&
        header->e_shentsize == sizeof(Elf64_Shdr) && within(header->e_shoff, header->e_shnum * sizeof(Elf64_Shdr))) {
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
        for (std::size_t index = 0; index < header->e_shnum && !found; ++index) {
            const Elf64_Shdr& table = sections[index];
            if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum ||
                table.sh_entsize != sizeof(Elf64_Sym) || !within(table.sh_offset, table.sh_size))
                continue;
            const Elf64_Shdr& names = sections[table.sh_link];
            if (!within(names.sh_offset, names.sh_size))
                continue;
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + table.sh_offset);
            const char* text = reinterpret_cast<const char*>(bytes + names.sh_offset);
            for (std::size_t at = 0; at < table.sh_size / sizeof(Elf64_Sym); ++at) {
                const Elf64_Sym& entry = symbols[at];
                if (ELF64_ST_TYPE(entry.st_info) != STT_TLS || entry.st_name >= names.sh_size)
                    continue;
                const char* name = text + entry.st_name;
                if (::strnlen(name, names.sh_size - entry.st_name) == symbol.size() && symbol == name) {
                    found = entry.st_value;
                    break;
                }
            }
        }
    }
    ::munmap(mapped, size);
    return found;
}

// Once the program has loaded the studio's module, the guard finds the count in it.
void learn_of_the_module(void* module, const char* file) {
    const std::string_view path = file;
    const auto slash = path.rfind('/');
    if ((slash == std::string_view::npos ? path : path.substr(slash + 1)) != studio_module_name ||
        studio_module.load(std::memory_order_acquire) != nullptr)
        return;
    const auto offset = thread_local_offset(file, update_or_view_count);
    if (!offset) {
        say_once(count_missing_said,
                 "blocking guard: the studio's module names no count of updates and views in its symbol table (a "
                 "stripped build?); the guard reports nothing\n");
        return;
    }
    count_offset.store(*offset, std::memory_order_relaxed);
    studio_module.store(module, std::memory_order_release);
}

bool in_update_or_view_now() {
    if (::gettid() != window_thread)
        return false;
    const int* count = window_count.load(std::memory_order_relaxed);
    if (count == nullptr) {
        void* module = studio_module.load(std::memory_order_acquire);
        void* block = nullptr;
        // The thread's block is made at its first use of the module's thread-locals: before it, no update or
        // view has run on it.
        if (module == nullptr || ::dlinfo(module, RTLD_DI_TLS_DATA, &block) != 0 || block == nullptr)
            return false;
        count = reinterpret_cast<const int*>(static_cast<const char*>(block) +
                                             count_offset.load(std::memory_order_relaxed));
        window_count.store(count, std::memory_order_relaxed);
    }
    const bool running = *count > 0;
    // Said once in the reports, so that a test can tell the guard watches the program's updates and views.
    static constinit std::atomic<bool> seen{false};
    if (running && !seen.exchange(true, std::memory_order_relaxed))
        note("blocking guard: watching the updates and views of the studio's module\n");
    return running;
}

bool preloaded_by_the_guard(std::string_view entry, std::string_view own) {
    const auto name = [](std::string_view path) {
        const auto slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    };
    return entry == own || name(entry) == name(own) || name(entry).starts_with("libasan.so");
}

// Before the program's own code runs: the guard notes the window's thread and takes itself, and the address
// sanitizer's runtime a sanitised program needed in front of it, out of LD_PRELOAD, so that the programs the
// studio starts run as a user's would.
[[gnu::constructor]] void take_the_guard_out_of_the_environment() {
    window_thread = ::gettid();
    const char* preload = std::getenv("LD_PRELOAD");
    Dl_info own{};
    if (preload == nullptr || ::dladdr(reinterpret_cast<void*>(&take_the_guard_out_of_the_environment), &own) == 0 ||
        own.dli_fname == nullptr)
        return;
    std::string kept;
    std::string_view rest = preload;
    while (!rest.empty()) {
        const auto end = rest.find_first_of(": ");
        const std::string_view entry = rest.substr(0, end);
        if (!entry.empty() && !preloaded_by_the_guard(entry, own.dli_fname))
            kept.append(kept.empty() ? "" : ":").append(entry);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (kept.empty())
        ::unsetenv("LD_PRELOAD");
    else
        ::setenv("LD_PRELOAD", kept.c_str(), 1);
}
#else
bool in_update_or_view_now() {
    return gui::in_update_or_view();
}
#endif

// In thread mode every call of the window's thread counts, in update and view or not (to find what else waits
// there, such as the toolkit's own reads); the process's first thread is the window's.
bool watched() {
    if (reporting || guard_mode() == Mode::Off)
        return false;
    if (guard_mode() == Mode::Thread)
        return ::gettid() == ::getpid();
    return in_update_or_view_now();
}

// TAMLORE_BLOCKING_GUARD_UNDER limits the reports to calls whose path holds it (a slow folder's).
bool of_interest(const char* what) {
    static const char* const under = std::getenv("TAMLORE_BLOCKING_GUARD_UNDER");
    return under == nullptr || under[0] == '\0' || (what != nullptr && std::strstr(what, under) != nullptr);
}

std::vector<std::string> exceptions() {
    const char* listed = std::getenv("TAMLORE_BLOCKING_GUARD_EXCEPT");
    if (listed == nullptr && &tamlore_blocking_guard_default_exceptions != nullptr)
        listed = tamlore_blocking_guard_default_exceptions;
    std::vector<std::string> names;
    std::string_view rest = listed != nullptr ? listed : "";
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        if (const auto name = rest.substr(0, comma); !name.empty())
            names.emplace_back(name);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return names;
}

// The excepted function the calling thread's stack passes through, or none.
std::optional<std::string> excepted_caller() {
    static const std::vector<std::string> names = exceptions();
    if (names.empty())
        return std::nullopt;
    void* frames[96];
    const int count = backtrace(frames, 96);
    for (int i = 1; i < count; ++i) {
        Dl_info info{};
        // A return address may be the next function's first byte when the call was the last instruction.
        if (::dladdr(static_cast<char*>(frames[i]) - 1, &info) == 0 || info.dli_sname == nullptr)
            continue;
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        const std::string name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
        std::free(demangled);
        for (const auto& excepted : names)
            if (name.starts_with(excepted))
                return name;
    }
    return std::nullopt;
}

ssize_t raw_write(int fd, const char* text, std::size_t size) {
    TAMLORE_REAL(write);
    return real(fd, text, size);
}

// TAMLORE_BLOCKING_GUARD_LOG names a file the reports are appended to instead of standard error, so that a
// whole test run's reports, the started programs' included, can be read in one place.
int report_descriptor() {
    static const int descriptor = [] {
        const char* path = std::getenv("TAMLORE_BLOCKING_GUARD_LOG");
        if (path == nullptr || path[0] == '\0')
            return STDERR_FILENO;
        TAMLORE_REAL(open);
        const int opened = real(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        return opened >= 0 ? opened : STDERR_FILENO;
    }();
    return descriptor;
}

void report(const char* call, const char* what) {
    if (!of_interest(what))
        return;
    reporting = true;
    const auto excepted = excepted_caller();
    if (excepted && guard_mode() == Mode::Stop) {
        reporting = false;
        return;
    }
    const int out = report_descriptor();
    // The sanitizer prints its stack on standard error: it goes to the log while the report is written.
    const int saved_error = out != STDERR_FILENO ? ::dup(STDERR_FILENO) : -1;
    if (saved_error >= 0)
        ::dup2(out, STDERR_FILENO);
    char line[1600];
    const std::string mark = excepted ? " (excepted, in " + *excepted + ")" : "";
    const int length = std::snprintf(line, sizeof line, "blocking call on the window's thread%s: %s(%s)%s\n",
                                     guard_mode() == Mode::Thread ? "" : " during update or view", call,
                                     what != nullptr ? what : "", mark.c_str());
    if (length > 0)
        raw_write(STDERR_FILENO, line, std::min(sizeof line - 1, static_cast<std::size_t>(length)));
    if (__sanitizer_print_stack_trace != nullptr) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    }
    if (saved_error >= 0) {
        ::dup2(saved_error, STDERR_FILENO);
        ::close(saved_error);
    }
    reporting = false;
    if (guard_mode() == Mode::Stop)
        std::abort();
}

void report_path(const char* call, int dir, const char* path) {
    if (dir != AT_FDCWD && path != nullptr && path[0] != '/') {
        char where[1100];
        std::snprintf(where, sizeof where, "descriptor %d, %s", dir, path);
        report(call, where);
        return;
    }
    report(call, path);
}

// Whether a read or write of the descriptor can wait: a file or a folder always can; anything else only in
// blocking mode. Standard error is the diagnostics' own.
bool can_wait(int fd) {
    if (fd == STDERR_FILENO)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || S_ISBLK(status.st_mode))
        return true;
    TAMLORE_REAL(fcntl);
    const int flags = real(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

void check_descriptor(const char* call, int fd) {
    if (!watched() || !can_wait(fd))
        return;
    char link[64];
    char target[1024] = "";
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    target[size > 0 ? size : 0] = '\0';
    char what[1100];
    std::snprintf(what, sizeof what, "descriptor %d, %s", fd, target);
    report(call, what);
}

// Whether a return address lies in the C++ standard library: its futures, atomic waits and semaphores wait on a
// futex of their own through syscall(), which Qt's mutexes use too for a moment's contention. A static's first
// use waits there too while another thread runs its initialiser (the icons' parsed pictures, made ahead on a
// thread of their own): that is code running, not a file or a peer, and is not counted.
bool standard_library_wait(void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
        std::strstr(info.dli_fname, "libstdc++") == nullptr)
        return false;
    return info.dli_sname == nullptr || std::strcmp(info.dli_sname, "__cxa_guard_acquire") != 0;
}

bool passed(clockid_t clock, const struct timespec* until) {
    struct timespec now {};
    ::clock_gettime(clock, &now);
    return until != nullptr &&
           (until->tv_sec < now.tv_sec || (until->tv_sec == now.tv_sec && until->tv_nsec <= now.tv_nsec));
}

// A timed wait whose moment has come already returns at once: a look that takes what is there (a queue's
// try_pop written as a wait of no time).
bool returns_at_once(std::optional<clockid_t> clock, const struct timespec* until) {
    if (clock)
        return passed(*clock, until);
    // The condition variable's own clock is unknown here: the moment has passed on both.
    return passed(CLOCK_MONOTONIC, until) && passed(CLOCK_REALTIME, until);
}

bool is_futex_wait(long operation) {
    const long command = operation & FUTEX_CMD_MASK;
    return command == FUTEX_WAIT || command == FUTEX_WAIT_BITSET || command == FUTEX_LOCK_PI ||
           command == FUTEX_WAIT_REQUEUE_PI;
}

bool is_lock(int command) {
    return command == F_SETLK || command == F_SETLKW || command == F_GETLK || command == F_OFD_SETLK ||
           command == F_OFD_SETLKW || command == F_OFD_GETLK;
}

bool takes_mode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

extern "C" {

#ifdef TAMLORE_BLOCKING_GUARD_PRELOADED
// The program loads the studio's module by this call (main.cpp).
void* dlopen(const char* file, int flags) noexcept {
    TAMLORE_REAL(dlopen);
    void* loaded = real(file, flags);
    if (loaded != nullptr && file != nullptr) {
        const bool was_reporting = std::exchange(reporting, true);
        learn_of_the_module(loaded, file);
        reporting = was_reporting;
    }
    return loaded;
}
#endif

int open(const char* path, int flags, ...) {
    TAMLORE_REAL(open);
    if (watched())
        report_path("open", AT_FDCWD, path);
    mode_t mode = 0;
    if (takes_mode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    TAMLORE_REAL(open64);
    if (watched())
        report_path("open", AT_FDCWD, path);
    mode_t mode = 0;
    if (takes_mode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    TAMLORE_REAL(openat);
    if (watched())
        report_path("openat", dir, path);
    mode_t mode = 0;
    if (takes_mode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    TAMLORE_REAL(openat64);
    if (watched())
        report_path("openat", dir, path);
    mode_t mode = 0;
    if (takes_mode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return real(dir, path, flags, mode);
}

FILE* fopen(const char* path, const char* how) {
    TAMLORE_REAL(fopen);
    if (watched())
        report_path("fopen", AT_FDCWD, path);
    return real(path, how);
}

FILE* fopen64(const char* path, const char* how) {
    TAMLORE_REAL(fopen64);
    if (watched())
        report_path("fopen", AT_FDCWD, path);
    return real(path, how);
}

DIR* opendir(const char* path) {
    TAMLORE_REAL(opendir);
    if (watched())
        report_path("opendir", AT_FDCWD, path);
    return real(path);
}

ssize_t read(int fd, void* buffer, size_t size) {
    TAMLORE_REAL(read);
    check_descriptor("read", fd);
    return real(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size) {
    TAMLORE_REAL(write);
    check_descriptor("write", fd);
    return real(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    TAMLORE_REAL(pread);
    check_descriptor("pread", fd);
    return real(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
    TAMLORE_REAL(pread64);
    check_descriptor("pread", fd);
    return real(fd, buffer, size, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    TAMLORE_REAL(pwrite);
    check_descriptor("pwrite", fd);
    return real(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
    TAMLORE_REAL(pwrite64);
    check_descriptor("pwrite", fd);
    return real(fd, buffer, size, offset);
}

ssize_t readv(int fd, const struct iovec* parts, int count) {
    TAMLORE_REAL(readv);
    check_descriptor("readv", fd);
    return real(fd, parts, count);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    TAMLORE_REAL(writev);
    check_descriptor("writev", fd);
    return real(fd, parts, count);
}

// Closing a file waits for its file system to take what is still to be written (a network or FUSE mount's
// flush): a descriptor a job opened and the window's thread lets go of waits there.
int close(int fd) {
    TAMLORE_REAL(close);
    check_descriptor("close", fd);
    return real(fd);
}

int fsync(int fd) {
    TAMLORE_REAL(fsync);
    check_descriptor("fsync", fd);
    return real(fd);
}

int fdatasync(int fd) {
    TAMLORE_REAL(fdatasync);
    check_descriptor("fdatasync", fd);
    return real(fd);
}

int flock(int fd, int operation) noexcept {
    TAMLORE_REAL(flock);
    if (watched())
        report("flock", nullptr);
    return real(fd, operation);
}

int fcntl(int fd, int command, ...) {
    TAMLORE_REAL(fcntl);
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (is_lock(command) && watched())
        report("fcntl lock", nullptr);
    return real(fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    TAMLORE_REAL(fcntl64);
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (is_lock(command) && watched())
        report("fcntl lock", nullptr);
    return real(fd, command, argument);
}

int stat(const char* path, struct stat* status) noexcept {
    TAMLORE_REAL(stat);
    if (watched())
        report_path("stat", AT_FDCWD, path);
    return real(path, status);
}

int lstat(const char* path, struct stat* status) noexcept {
    TAMLORE_REAL(lstat);
    if (watched())
        report_path("lstat", AT_FDCWD, path);
    return real(path, status);
}

int stat64(const char* path, struct stat64* status) noexcept {
    TAMLORE_REAL(stat64);
    if (watched())
        report_path("stat", AT_FDCWD, path);
    return real(path, status);
}

int lstat64(const char* path, struct stat64* status) noexcept {
    TAMLORE_REAL(lstat64);
    if (watched())
        report_path("lstat", AT_FDCWD, path);
    return real(path, status);
}

int fstatat(int dir, const char* path, struct stat* status, int flags) noexcept {
    TAMLORE_REAL(fstatat);
    if (watched())
        report_path("fstatat", dir, path);
    return real(dir, path, status, flags);
}

int fstatat64(int dir, const char* path, struct stat64* status, int flags) noexcept {
    TAMLORE_REAL(fstatat64);
    if (watched())
        report_path("fstatat", dir, path);
    return real(dir, path, status, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* status) noexcept {
    TAMLORE_REAL(statx);
    if (watched())
        report_path("statx", dir, path);
    return real(dir, path, flags, mask, status);
}

int access(const char* path, int how) noexcept {
    TAMLORE_REAL(access);
    if (watched())
        report_path("access", AT_FDCWD, path);
    return real(path, how);
}

// libsecret's calls wait for the Secret Service's answer in a main loop of their own.
void g_main_loop_run(void* loop) {
    static constinit Real<void (*)(void*)> real("g_main_loop_run");
    if (watched())
        report("g_main_loop_run", "a call that waits for a D-Bus answer, such as the Secret Service's");
    real(loop);
}

// A condition variable's wait (std::condition_variable's, and the toolkit's and Qt's own) holds the thread until
// another one signals.
int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    TAMLORE_REAL(pthread_cond_wait);
    if (watched())
        report("pthread_cond_wait", "a condition variable");
    return real(condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until) {
    TAMLORE_REAL(pthread_cond_timedwait);
    if (watched() && !returns_at_once(std::nullopt, until))
        report("pthread_cond_timedwait", "a condition variable");
    return real(condition, mutex, until);
}

int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                           const struct timespec* until) {
    TAMLORE_REAL(pthread_cond_clockwait);
    if (watched() && !returns_at_once(clock, until))
        report("pthread_cond_clockwait", "a condition variable");
    return real(condition, mutex, clock, until);
}

// Joining a thread (std::thread's and std::jthread's join, which call pthread_join) holds the caller until that
// thread has finished whatever it was doing: a file, a peer, a process of its own.
int pthread_join(pthread_t thread, void** result) {
    TAMLORE_REAL(pthread_join);
    if (watched())
        report("pthread_join", "a thread's end");
    return real(thread, result);
}

int pthread_timedjoin_np(pthread_t thread, void** result, const struct timespec* until) {
    TAMLORE_REAL(pthread_timedjoin_np);
    if (watched() && !returns_at_once(CLOCK_REALTIME, until))
        report("pthread_timedjoin_np", "a thread's end");
    return real(thread, result, until);
}

int pthread_clockjoin_np(pthread_t thread, void** result, clockid_t clock, const struct timespec* until) {
    TAMLORE_REAL(pthread_clockjoin_np);
    if (watched() && !returns_at_once(clock, until))
        report("pthread_clockjoin_np", "a thread's end");
    return real(thread, result, clock, until);
}

pid_t waitpid(pid_t child, int* status, int options) {
    TAMLORE_REAL(waitpid);
    if ((options & WNOHANG) == 0 && watched())
        report("waitpid", "a child process");
    return real(child, status, options);
}

pid_t wait(int* status) {
    TAMLORE_REAL(wait);
    if (watched())
        report("wait", "a child process");
    return real(status);
}

pid_t wait4(pid_t child, int* status, int options, struct rusage* usage) noexcept {
    TAMLORE_REAL(wait4);
    if ((options & WNOHANG) == 0 && watched())
        report("wait4", "a child process");
    return real(child, status, options, usage);
}

int waitid(idtype_t type, id_t child, siginfo_t* info, int options) {
    TAMLORE_REAL(waitid);
    if ((options & WNOHANG) == 0 && watched())
        report("waitid", "a child process");
    return real(type, child, info, options);
}

// The standard library's futures, atomic waits and semaphores wait here. A static's first use waits here too
// while another thread makes it (the guard's own statics among them), so the real call is found without one and
// a wait met while the check runs goes straight on.
long syscall(long number, ...) noexcept {
    static constinit Real<long (*)(long, ...)> real("syscall");
    constinit thread_local bool checking = false;
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& argument : a)
        argument = va_arg(arguments, long);
    va_end(arguments);
    if (number == SYS_futex && is_futex_wait(a[1]) && !checking) {
        checking = true;
        if (watched() && standard_library_wait(__builtin_return_address(0)))
            report("futex wait", "a future, an atomic wait or a semaphore of the standard library");
        checking = false;
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // extern "C"
