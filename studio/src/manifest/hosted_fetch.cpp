/*
 * Downloads the signed manifest, keeps an accepted copy on disk and settles which manifest the
 * process uses. refresh fetches, verifies, compares with the cache and saves, then answers with a
 * Status. activate_cached can put the saved copy in force without the network, and active_pins
 * merges the manifest in force with the built-in pins. Once set, that manifest stays for the life
 * of the Hosted object; a newer download is saved and reported through the Status.
 */
#include <studio/manifest/hosted.hpp>

#include <core/atomic_file.hpp>
#include <core/process.hpp>
#include <core/temp_name.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace studio::manifest::hosted {
namespace {

// The maker's download server and signing key are not part of this build: it reports NoKey and never
// fetches. A build that carries them sets both here; tests pass their own through `Source`.
constexpr std::string_view download_server = "";
constexpr std::optional<PublicKey> builtin_key = std::nullopt;

std::expected<std::string, failure::Unreachable> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(failure::Unreachable{std::error_code(errno, std::generic_category()).message()});
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::unexpected(failure::Unreachable{"read error"});
    return bytes.str();
}

std::string first_line_trimmed(std::string_view err) {
    std::string text = core::utf8::to_lossy(err);
    std::string_view line = text;
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return std::string(core::utf8::trim(line));
}

// Writes bytes beside the final name and renames it over.
bool replace_file(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    core::WriteOptions options;
    options.temporary_name = core::temp::sibling_namer(std::string(name), {.lead = ".", .tag = ".partial-"});
    return core::write_file_atomically(folder / name, bytes, options).has_value();
}

// Expects a pair that accept has already passed. Failing to save isn't reported, since the fetched
// manifest can still be used in this run.
void write_cache(const std::filesystem::path& folder, std::string_view json, std::string_view sig) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return;
    // The signature goes first: a torn pair fails verification and is ignored.
    if (!replace_file(folder, signature_file, sig))
        return;
    replace_file(folder, manifest_file, json);
}

} // namespace

Source standard_source() {
    Source s;
    s.key = builtin_key;
    if (!download_server.empty())
        s.manifest_url = fmt::format("https://{}/downloads/tamlore-corvana/{}", download_server, manifest_file);
    s.folder = data_dir();
    return s;
}

std::expected<Fetched, failure::Unreachable> fetch(const Source& source) {
    std::error_code ec;
    std::filesystem::create_directories(source.folder, ec);
    if (ec)
        return std::unexpected(
            failure::Unreachable{fmt::format("cannot create {}: {}", source.folder.string(), ec.message())});
    // curl writes into two files of this call's own, removed again when they go out of scope.
    auto json_file = core::TemporaryFile::create(
        source.folder, core::temp::sibling_namer("", {.lead = ".fetch-", .tag = "", .tail = ".json"}));
    if (!json_file)
        return std::unexpected(failure::Unreachable{
            fmt::format("cannot create a file in {}: {}", source.folder.string(), json_file.error().message)});
    auto sig_file = core::TemporaryFile::create(
        source.folder, core::temp::sibling_namer("", {.lead = ".fetch-", .tag = "", .tail = ".json.sig"}));
    if (!sig_file)
        return std::unexpected(failure::Unreachable{
            fmt::format("cannot create a file in {}: {}", source.folder.string(), sig_file.error().message)});
    const std::filesystem::path& json_tmp = json_file->path();
    const std::filesystem::path& sig_tmp = sig_file->path();
    // Each -o pairs with the url after it, so one curl run fetches both files. Two transfers of at
    // most 5 seconds each make 10, well within the 20 second timeout below.
    core::process::Command curl{
        .program = "curl",
        .args = {"-sSL", "--fail", "--connect-timeout", "3", "--max-time", "5", "--max-filesize", "1048576", "-o",
                 json_tmp.string(), source.manifest_url, "-o", sig_tmp.string(), source.manifest_url + ".sig"},
    };
    // curl bounds each transfer itself; this only guards against a curl that never ends.
    curl.timeout = std::chrono::seconds(20);
    auto ran = core::process::run(curl);
    std::expected<Fetched, failure::Unreachable> result;
    if (!ran) {
        result = std::unexpected(failure::Unreachable{
            fmt::format("cannot run curl: {}", std::error_code(ran.error().code, std::generic_category()).message())});
    } else if (!ran->success()) {
        std::string reason = first_line_trimmed(ran->err);
        result = std::unexpected(failure::Unreachable{reason.empty() ? std::string("curl failed") : reason});
    } else {
        auto json = read_whole(json_tmp);
        // If the manifest can't be read, sig is just a placeholder; the branches below test json
        // first, so it is never used.
        auto sig = json ? read_whole(sig_tmp) : std::expected<std::string, failure::Unreachable>{};
        if (!json)
            result = std::unexpected(json.error());
        else if (!sig)
            result = std::unexpected(sig.error());
        else
            result = Fetched{std::move(*json), std::move(*sig)};
    }
    return result;
}

// mutex guards active and merged. source is set in the constructor and only read afterwards, and
// fetched is written inside call_once, so neither needs the lock.
struct Hosted::State {
    Source source;
    mutable std::mutex mutex;
    std::optional<Active> active;
    mutable std::optional<std::vector<Pin>> merged;
    std::once_flag fetched_once;
    Status fetched;

    // Sets the manifest in force unless one already is.
    void set_active(Active candidate) {
        std::lock_guard lock(mutex);
        if (!active)
            active = std::move(candidate);
    }

    Status fetch_and_settle();
};

Status Hosted::State::fetch_and_settle() {
    if (!source.key || source.manifest_url.empty()) {
        Status s;
        s.failure = Failure{failure::NoKey{}};
        return s;
    }
    auto fetched_bytes = fetch(source);
    // Read before write_cache can replace it: the cached copy is both the lowest sequence accepted
    // and the fallback when the download is no use.
    auto cached = read_cache(source.folder, source.key);

    std::optional<Failure> failure;
    std::optional<Active> settled;
    if (!fetched_bytes) {
        failure = Failure{std::move(fetched_bytes.error())};
    } else if (auto m = accept(fetched_bytes->manifest, fetched_bytes->signature, source.key); !m) {
        failure = m.error();
    } else if (cached && m->sequence < cached->sequence) {
        // An older manifest still has a valid signature, so the sequence is what prevents a step
        // back: fetched 6 against cached 7 gives Older{6, 7} and the cached copy is used. An equal
        // sequence is accepted.
        failure = Failure{failure::Older{m->sequence, cached->sequence}};
    } else {
        write_cache(source.folder, fetched_bytes->manifest, fetched_bytes->signature);
        settled = answer(*m, false, std::nullopt);
    }
    if (failure) {
        if (cached) {
            settled = answer(*cached, true, failure);
        } else {
            Status s;
            s.failure = failure;
            return s;
        }
    }
    // settled has a value here, as a failure without a cache has already returned. set_active
    // changes nothing if activate_cached came first, so active is read back to see what is in
    // force.
    set_active(*settled);
    std::lock_guard lock(mutex);
    if (active->manifest.sequence == settled->manifest.sequence)
        return settled->status;
    // A newer copy than the one in force applies at the next start.
    Status status = active->status;
    // With sequence 5 in force and 7 just saved, the status stays that of 5, but newer_saved is 7
    // and the releases come from 7.
    status.newer_saved = settled->manifest.sequence;
    status.releases = settled->status.releases;
    return status;
}

Hosted::Hosted(Source source) : state_(std::make_unique<State>()) {
    state_->source = std::move(source);
}
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
Hosted::~Hosted() = default;

const Source& Hosted::source() const {
    return state_->source;
}

void Hosted::activate_cached() {
    {
        // This early check saves a disk read and a signature check. The lock isn't held during
        // those, so set_active tests again in case another thread got there first.
        std::lock_guard lock(state_->mutex);
        if (state_->active)
            return;
    }
    auto cached = read_cache(state_->source.folder, state_->source.key);
    if (!cached)
        return;
    state_->set_active(answer(*cached, true, std::nullopt));
}

std::vector<Pin> Hosted::active_pins() const {
    std::lock_guard lock(state_->mutex);
    // The built-in list isn't stored in merged, so a manifest activated later still takes effect.
    if (!state_->active)
        return builtin_pins();
    // Merging once is enough because active is not replaced after it is set.
    if (!state_->merged)
        state_->merged = merge(builtin_pins(), state_->active->manifest).pins;
    return *state_->merged;
}

Status Hosted::refresh() {
    // Concurrent callers wait for the one fetch, and later calls get the same Status back, even if
    // it reports a failure.
    std::call_once(state_->fetched_once, [this] { state_->fetched = state_->fetch_and_settle(); });
    return state_->fetched;
}

Hosted& process() {
    // Never destroyed: the update check's thread may still be fetching while the process ends, and must not find
    // the manifest's state gone under it.
    static Hosted* const hosted = new Hosted(standard_source());
    return *hosted;
}

// The free functions share the one Hosted from process(), so a manifest activated here is what
// active_pins below uses.
void activate_cached() {
    process().activate_cached();
}
std::vector<Pin> active_pins() {
    return process().active_pins();
}
Status refresh() {
    return process().refresh();
}

} // namespace studio::manifest::hosted
