/*
 * Loads the setup tree from a JSON file and stores it back under a lock shared between processes.
 * read parses the bytes into a tree, and check_rules then vets the shape before a Setup is built
 * from it. An update comes in two halves: begin_update locks and reads, and finish_update writes
 * if the changed setup differs from the first one. Both halves take the same resolved path, and
 * the returned LockFile has to stay alive until the second is done, or another process could write
 * in between.
 */
#include "run/setup/setup_file.hpp"
#include <core/try.hpp>

#include "run/io.hpp"
#include "run/text.hpp"

#include <atomic>
#include <cerrno>
#include <core/atomic_file.hpp>
#include <core/config/settings_file.hpp>
#include <core/read_file.hpp>
#include <core/json/reader.hpp>
#include <core/json/writer.hpp>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace run::setup {

using core::json::Value;

namespace {

class SetupCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "setup"; }
    std::string message(int code) const override {
        switch (code) {
        case 1:
            return "the setup path has no file name";
        case 2:
            return "another program kept the setup file locked for too long; try again";
        default:
            return "unknown setup error";
        }
    }
};

// Error codes compare categories by address, so a single static instance serves all codes made
// here.
const SetupCategory& setup_category() {
    static const SetupCategory category;
    return category;
}

std::error_code no_file_name() {
    return {1, setup_category()};
}
std::error_code lock_timed_out() {
    return {2, setup_category()};
}

// A tree reader that refuses a key given twice in one object.
std::expected<Value, core::json::Error> read_tree(core::json::Reader& reader) {
    const auto next = reader.peek_token();
    if (next == '{') {
        Value::Object object;
        TAMLORE_TRY_VOID(reader.read_object("a map", [&](std::string_view key) -> core::json::Status {
            // Without this check emplace would silently keep the first value and drop the second.
            // Raising the error through the reader lets it report the problem at its current
            // place.
            if (object.contains(key))
                return std::unexpected(reader.error(core::json::duplicate_field(key).message));
            if (auto colon = reader.colon(); !colon)
                return colon;
            // The key is copied first because the nested read moves the reader on while the view
            // is still needed.
            const std::string name(key);
            auto member = TAMLORE_TRY(read_tree(reader));
            object.emplace(name, std::move(member));
            return {};
        }));
        return Value(std::move(object));
    }
    if (next == '[') {
        Value::Array array;
        TAMLORE_TRY_VOID(reader.read_array("a sequence", [&]() -> core::json::Status {
            array.push_back(TAMLORE_TRY(read_tree(reader)));
            return {};
        }));
        return Value(std::move(array));
    }
    return reader.read_value();
}

// Returns the first broken rule as text, or nullopt when the tree is acceptable. Unlisted members
// are not checked, and a machine kind need only be a string, so an entry with an unknown kind
// passes here and is skipped later by Machine::from_entry.
std::optional<std::string> check_rules(const Value& root) {
    if (root.as_object() == nullptr)
        return "the top level is not a JSON object";
    if (const auto* tools = root.find("tools")) {
        if (tools->as_object() == nullptr)
            return "`tools` is not an object";
        for (const auto& [id, tool] : *tools->as_object()) {
            if (tool.as_object() == nullptr)
                return fmt::format("`tools.{}` is not an object", id);
            if (const auto* managed = tool.find("managed"); managed != nullptr && managed->as_object() == nullptr)
                return fmt::format("`tools.{}.managed` is not an object", id);
        }
    }
    if (const auto* machines = root.find("machines")) {
        if (machines->as_array() == nullptr)
            return "`machines` is not a list";
        const auto& list = *machines->as_array();
        std::unordered_set<std::string> ids;
        std::unordered_set<std::string> names;
        for (std::size_t n = 0; n < list.size(); ++n) {
            const auto& element = list[n];
            if (element.as_object() == nullptr)
                return fmt::format("machine {} is not an object", n + 1);
            for (const char* key : {"id", "name", "kind"}) {
                const auto* member = element.find(key);
                if (member == nullptr || member->as_string() == nullptr)
                    return fmt::format("machine {} has no `{}`", n + 1, key);
            }
            // These dereferences rely on the loop above, which has already proved both members to
            // be strings.
            const auto& id = *element.find("id")->as_string();
            const auto& name = *element.find("name")->as_string();
            if (!ids.insert(id).second)
                return fmt::format("two machines share the id {}", id);
            // Ids are compared exactly, but names in folded form, so "Lab" and "lab " in one file
            // are refused.
            if (!names.insert(machines::folded_name(name)).second)
                return fmt::format("two machines are named “{}”", name);
        }
    }
    if (const auto* defaults = root.find("defaults"); defaults != nullptr && defaults->as_object() == nullptr)
        return "`defaults` is not an object";
    return std::nullopt;
}

std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder) {
    if (folder.empty())
        return {};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(error);
    return {};
}

} // namespace

// Closing the descriptor releases the flock, which makes the lifetime of this object the lifetime
// of the lock. A negative fd_ marks an object that holds nothing.
LockFile::~LockFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

const LockWaitClock real_lock_wait_clock{[] { return std::chrono::steady_clock::now(); },
                                         [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
// The clock is reached through a pointer so that ScopedLockWaitClock can swap it for a while.
std::atomic<const LockWaitClock*> lock_wait_clock{&real_lock_wait_clock};

} // namespace

// Installs the address of its own clock and remembers the previous one. It has to outlive any lock
// call that picked up that address, and nested instances must end in reverse order for the right
// clock to come back.
ScopedLockWaitClock::ScopedLockWaitClock(LockWaitClock clock)
    : clock_(std::move(clock)), outer_(lock_wait_clock.exchange(&clock_)) {}

ScopedLockWaitClock::~ScopedLockWaitClock() {
    lock_wait_clock.store(outer_);
}

// Takes an exclusive lock for the given path, creating its folder if needed. A first attempt is
// made even when wait is zero, and the time limit is checked after each attempt that finds the
// lock busy.
std::expected<LockFile, std::error_code> lock(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    if (!path.has_filename())
        return std::unexpected(no_file_name());
    auto lock_path = path;
    // The lock sits on a sibling file, so config.json is guarded by config.json.lock. It protects
    // against programs that follow the same convention, since flock is advisory.
    lock_path.replace_filename(path.filename().native() + ".lock");
    TAMLORE_TRY_VOID(create_folders(lock_path.parent_path()));
    // O_CLOEXEC keeps a program started later from inheriting the descriptor and holding the lock
    // after this process lets go.
    const int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(io::last_error());
    // Ownership passes to held at once, so the early returns below also close the descriptor.
    LockFile held(fd);
    // Poll instead of blocking, so that a program that keeps the lock cannot freeze the caller.
    const LockWaitClock& clock = *lock_wait_clock.load();
    const auto deadline = clock.now() + wait;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return held;
        if (errno == EINTR)
            continue;
        // EWOULDBLOCK means that someone else has the lock; other errors would not go away by
        // waiting.
        if (errno != EWOULDBLOCK)
            return std::unexpected(io::last_error());
        if (clock.now() >= deadline)
            return std::unexpected(lock_timed_out());
        clock.pause(pause);
        // The pauses grow as 2, 4, 8, 16, 32 and then stay at 50 ms, so a short wait ends quickly
        // and a long one costs little. The last pause is not cut to the deadline and can run
        // slightly past it.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

std::expected<void, std::error_code> replace(const std::filesystem::path& path, std::string_view bytes) {
    auto folder = path.parent_path();
    // A bare file name has an empty parent, which here means the working directory.
    if (folder.empty())
        folder = ".";
    TAMLORE_TRY_VOID(create_folders(folder));
    if (!path.has_filename())
        return std::unexpected(no_file_name());
    if (auto written = core::write_file_atomically(path, bytes); !written) {
        const int code = written.error().code;
        // An error_code with value 0 would read as success, so a failure without a code is
        // reported as EIO.
        return std::unexpected(std::error_code(code != 0 ? code : EIO, std::generic_category()));
    }
    return {};
}

SetupFile SetupFile::standard() {
    const char* home = std::getenv("HOME");
    // With HOME unset or empty the path becomes relative to the working directory.
    const std::filesystem::path base = home == nullptr || *home == '\0' ? "." : home;
    return SetupFile(base / ".config" / "tamlore-labs" / "config.json");
}

// A missing file is a normal first start and gives an empty Setup. Every other failure, from a
// read error to a broken rule, becomes Unreadable, so that a caller does not mistake a damaged
// file for an empty one and write over it.
std::expected<Setup, SetupError> SetupFile::read() const {
    const auto shown = text::lossy_path(path_);
    auto unreadable = [&](std::string reason) {
        return std::unexpected(SetupError{SetupError::Unreadable{shown, std::move(reason)}});
    };
    auto bytes = core::read_regular_file(path_, core::config::settings_size_limit);
    if (!bytes) {
        if (bytes.error() == std::errc::no_such_file_or_directory)
            return Setup{};
        return unreadable(io::error_text(bytes.error()));
    }
    if (!text::is_utf8(*bytes))
        return unreadable("stream did not contain valid UTF-8");
    core::json::Reader reader(*bytes);
    auto root = read_tree(reader);
    if (!root)
        return unreadable(root.error().text());
    // read_tree stops after one value, so this call is what catches trailing content.
    if (auto finished = reader.finish(); !finished)
        return unreadable(finished.error().text());
    if (auto broken = check_rules(*root))
        return unreadable(std::move(*broken));
    return Setup(std::move(*root));
}

// Follows symbolic links, so that an update writes to the real file and does not replace the link.
// When the path cannot be resolved, for instance because the file does not exist yet, the path is
// used as given.
std::filesystem::path SetupFile::target() const {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path_, error);
    return error ? path_ : resolved;
}

SetupError SetupFile::write_failed(const std::error_code& error) const {
    return SetupError{SetupError::WriteFailed{text::lossy_path(path_), io::error_text(error)}};
}

// The lock comes before the read. In the other order a second process could save between the two
// steps, and its change would be lost when this one writes.
std::expected<std::pair<LockFile, Setup>, SetupError>
SetupFile::begin_update(const std::filesystem::path& resolved) const {
    auto held = lock(resolved, lock_wait_);
    if (!held)
        return std::unexpected(write_failed(held.error()));
    auto setup = TAMLORE_TRY(SetupFile(path_).read());
    return std::pair<LockFile, Setup>{std::move(*held), std::move(setup)};
}

// Expects the lock from begin_update to be held still. An unchanged setup returns early, so an
// update without effect neither touches the file nor creates a missing one.
std::expected<void, SetupError> SetupFile::finish_update(const std::filesystem::path& resolved, const Setup& before,
                                                         const Setup& after) const {
    if (after == before)
        return {};
    if (auto replaced = replace(resolved, after.to_json()); !replaced)
        return std::unexpected(write_failed(replaced.error()));
    return {};
}

std::string Setup::to_json() const {
    return core::json::to_pretty(root_) + "\n";
}

} // namespace run::setup
