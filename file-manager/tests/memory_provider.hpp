/*
 * Stores a file tree as one map from full path to node, so a folder's children are found by
 * comparing parent paths, not by following links. Opening a file copies its bytes into a reader,
 * and creating one returns a sink whose bytes reach the map only when it is finished, or abandoned
 * with partial files switched on. One mutex guards the map, the held path and the call records,
 * and one condition variable wakes both held reads and waiting tests. Readers and sinks keep a
 * reference to the provider, so it must outlive them.
 */
#pragma once

// A file source kept in memory, standing in for a network machine or any other non-local provider. It
// records the threads that call it, can hold a read until the test lets it go, and can leave a partial
// file behind when an upload is abandoned, as some network sources do.

#include <file_manager/sources/provider.hpp>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace file_manager::test_support {

class MemoryProvider final : public Provider {
  public:
    struct Node {
        bool folder = false;
        std::string bytes;
    };

    // The root is seeded here, so listing or describing "/" works before a test adds anything.
    explicit MemoryProvider(std::string id = "mem", LocationKind kind = LocationKind::Machine)
        : id_(std::move(id)), kind_(kind), nodes_{{"/", Node{true, {}}}} {}

    // Set up before use.
    Capabilities capabilities = Capabilities::all();
    bool partial_on_abandon = false; // an abandoned upload stays as a partial file
    bool moves_within_itself = true; // false: every move answers CrossDevice
    bool refuse_deletes = false;     // every delete fails

    // Parents are not created: after adding only "/a/b", listing "/a" answers NotFound and "/"
    // does not show it. An existing node at the path is replaced.
    void add_folder(const std::string& path) {
        locked([&] { nodes_[path] = Node{true, {}}; });
    }
    void add_file(const std::string& path, std::string bytes) {
        locked([&] { nodes_[path] = Node{false, std::move(bytes)}; });
    }
    // Hands out a copy, so the result stays valid after the lock is gone and the node is changed
    // or removed. The lookup does not count as a provider call.
    std::optional<Node> node(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto found = nodes_.find(path);
        return found == nodes_.end() ? std::nullopt : std::optional(found->second);
    }
    // Clears only the thread ids; the call count keeps running, so wait_for_calls still counts
    // from construction.
    void forget_threads() {
        locked([&] { threads_.clear(); });
    }
    std::set<std::thread::id> calling_threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    // Reads of files whose path is `path` wait after their first chunk until `release_reads`.
    void hold_reads_of(std::string path) {
        // One path is held at a time, and a later call replaces it.
        locked([&] { held_ = std::move(path); });
    }
    void release_reads() {
        // The path is cleared under the lock before the notification, so a woken read finds its
        // condition already met.
        locked([&] { held_.clear(); });
        changed_.notify_all();
    }
    // Waits until a held read is waiting.
    void wait_for_held_read() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return holding_ > 0; });
    }

    // Waits until the provider was called at least `count` times in all.
    void wait_for_calls(std::size_t count) const {
        std::unique_lock lock(mutex_);
        // The count never goes down, so a wait for a number already reached returns at once.
        changed_.wait(lock, [&] { return calls_ >= count; });
    }
    std::size_t calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Builds the location from the path alone, without looking at the map or taking the lock, so
    // methods that already hold the mutex may call it. "/a/b" gives the name "b", while "/" is
    // named explicitly because nothing follows its slash.
    Location location(const std::string& path) const {
        const std::size_t slash = path.rfind('/');
        return Location{.id = LocationId::make(id(), path),
                        .name = path == "/" ? "/" : path.substr(slash + 1),
                        .display_path = id_ + ":" + path,
                        .capabilities = capabilities,
                        .kind = kind_};
    }
    EntryId entry_id(const std::string& path) const { return EntryId{LocationId::make(id(), parent_of(path)), path}; }

    ProviderId id() const override { return ProviderId::make(id_); }
    // Neither locks nor records the call, so asking for the roots does not show up in calls() or
    // calling_threads().
    Result<std::vector<Location>> root_locations() const override { return std::vector<Location>{location("/")}; }
    Result<Location> describe_location(const LocationId& l) const override {
        std::lock_guard lock(mutex_);
        touch();
        auto found = nodes_.find(l.opaque);
        if (found == nodes_.end() || !found->second.folder) {
            return fail(ProviderErrorKind::NotFound, "No such folder: " + l.opaque);
        }
        return location(l.opaque);
    }
    Result<std::vector<Entry>> list(const LocationId& l) const override {
        std::lock_guard lock(mutex_);
        touch();
        if (!nodes_.contains(l.opaque)) {
            return fail(ProviderErrorKind::NotFound, "No such folder: " + l.opaque);
        }
        std::vector<Entry> entries;
        for (const auto& [path, node] : nodes_) {
            // The root has to be skipped because parent_of("/") is "/" again, which would make it
            // its own child.
            if (path != "/" && parent_of(path) == l.opaque) {
                entries.push_back(entry_of(path, node));
            }
        }
        return entries;
    }
    Result<Location> child_location(const EntryId& e) const override {
        // No lock is taken here, since describe_location takes the mutex itself and it is not
        // recursive.
        return describe_location(LocationId::make(id(), e.opaque));
    }
    Result<Location> open_location(const EntryId& e) const override { return child_location(e); }
    Result<std::optional<Location>> parent_location(const LocationId& l) const override {
        touch_locked();
        // The root answers with success and an empty optional, so having no parent is distinct
        // from a failure. Other paths are computed from the text without checking that they exist.
        if (l.opaque == "/") {
            return std::optional<Location>();
        }
        return std::optional(location(parent_of(l.opaque)));
    }
    Result<Entry> create_directory(const LocationId& l, std::string_view name) const override {
        return make(l, name, Node{true, {}});
    }
    Result<Entry> create_file(const LocationId& l, std::string_view name) const override {
        return make(l, name, Node{false, {}});
    }
    Result<Entry> rename(const EntryId& e, std::string_view name) const override {
        std::lock_guard lock(mutex_);
        touch();
        const std::string to = join(parent_of(e.opaque), name);
        if (!nodes_.contains(e.opaque)) {
            return fail(ProviderErrorKind::NotFound, "No such item: " + e.opaque);
        }
        // Renaming an item to its present name also ends here, because the item itself occupies
        // the target path.
        if (nodes_.contains(to)) {
            return fail(ProviderErrorKind::Conflict, "Exists: " + to);
        }
        move_tree(e.opaque, to);
        return entry_of(to, nodes_.at(to));
    }
    Result<DeleteOutcome> remove(const EntryId& e, bool permanent, bool recursive) const override {
        std::lock_guard lock(mutex_);
        touch();
        auto found = nodes_.find(e.opaque);
        // Checked before the lookup result is used, so a refusing provider answers
        // PermissionDenied even for a missing item.
        if (refuse_deletes) {
            return fail(ProviderErrorKind::PermissionDenied, "Deleting is not allowed here.");
        }
        if (found == nodes_.end()) {
            return fail(ProviderErrorKind::NotFound, "No such item: " + e.opaque);
        }
        const bool has_children = std::any_of(nodes_.begin(), nodes_.end(), [&](const auto& item) {
            return item.first != "/" && parent_of(item.first) == e.opaque;
        });
        if (found->second.folder && has_children && !recursive) {
            return fail(ProviderErrorKind::InvalidInput, "Folder is not empty: " + e.opaque);
        }
        // The slash in the prefix keeps neighbours apart: removing "/a" takes "/a/x" but leaves
        // "/ab".
        std::erase_if(
            nodes_, [&](const auto& item) { return item.first == e.opaque || item.first.starts_with(e.opaque + "/"); });
        // The nodes are erased in both cases; the flag changes only the reported outcome.
        return permanent ? DeleteOutcome::DeletedPermanently : DeleteOutcome::MovedToTrash;
    }
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId& e) const override;
    Result<ExclusiveFile> create_file_exclusive(const LocationId& l, std::string_view name) const override;
    Result<Entry> move_within(const EntryId& e, const LocationId& to, std::string_view name) const override {
        // These two refusals come before touch, so a move answered with CrossDevice is not counted
        // as a call.
        if (e.provider() != id() || to.provider != id()) {
            return fail(ProviderErrorKind::CrossDevice, "different providers");
        }
        if (!moves_within_itself) {
            return fail(ProviderErrorKind::CrossDevice, "this source copies instead of moving");
        }
        std::lock_guard lock(mutex_);
        touch();
        const std::string target = join(to.opaque, name);
        if (nodes_.contains(target)) {
            return fail(ProviderErrorKind::Conflict, "Exists: " + target);
        }
        move_tree(e.opaque, target);
        return entry_of(target, nodes_.at(target));
    }

    // "/a/b" gives "/a". For "/a" the slash is at 0 and cutting there would leave nothing, so "/"
    // is returned instead; "/" is its own parent.
    static std::string parent_of(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == 0 ? "/" : path.substr(0, slash);
    }
    // The root already ends in a slash, so adding another would produce "//a", a key that matches
    // no node.
    static std::string join(const std::string& folder, std::string_view name) {
        return (folder == "/" ? "/" : folder + "/") + std::string(name);
    }

  private:
    friend class MemoryReader;
    friend class MemorySink;

    // For the test's own set-up calls: it takes the lock without recording a thread or a call.
    template <class F> void locked(F f) {
        std::lock_guard lock(mutex_);
        f();
    }
    // The caller must hold mutex_, because the thread set and the counter change here. The
    // notification lets wait_for_calls check its count again.
    void touch() const {
        threads_.insert(std::this_thread::get_id());
        ++calls_;
        changed_.notify_all();
    }
    void touch_locked() const {
        std::lock_guard lock(mutex_);
        touch();
    }
    // Folders carry no size, which keeps them distinct from an empty file with size 0. It takes no
    // lock, so it can run while the caller iterates over the map.
    Entry entry_of(const std::string& path, const Node& node) const {
        const std::string name = path.substr(path.rfind('/') + 1);
        return Entry{.size = node.folder ? std::nullopt : std::optional<std::uint64_t>(node.bytes.size()),
                     .id = entry_id(path),
                     .name = name,
                     .host_name = name,
                     .kind = node.folder ? EntryKind::Folder : EntryKind::File};
    }
    // The check and the insertion share one lock, so of two threads creating the same path one
    // succeeds and the other gets Conflict.
    Result<Entry> make(const LocationId& l, std::string_view name, Node node) const {
        std::lock_guard lock(mutex_);
        touch();
        const std::string path = join(l.opaque, name);
        if (nodes_.contains(path)) {
            return fail(ProviderErrorKind::Conflict, "Exists: " + path);
        }
        nodes_[path] = node;
        return entry_of(path, node);
    }
    // Renames a node and everything below it by swapping the path prefix: moving "/a" to "/b"
    // turns "/a/x" into "/b" plus "/x". The caller must hold the lock and have checked that the
    // target is free, since merge does not overwrite existing keys.
    void move_tree(const std::string& from, const std::string& to) const {
        // Collected apart from the tree, so the loop cannot come across nodes it has already
        // renamed.
        std::map<std::string, Node> moved;
        for (auto it = nodes_.begin(); it != nodes_.end();) {
            if (it->first == from || it->first.starts_with(from + "/")) {
                moved[to + it->first.substr(from.size())] = std::move(it->second);
                it = nodes_.erase(it);
            } else {
                ++it;
            }
        }
        nodes_.merge(moved);
    }

    std::string id_;
    LocationKind kind_;
    // The members below are mutable where the provider's const methods change them; held_ is set
    // only through non-const test calls.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::map<std::string, Node> nodes_;
    mutable std::set<std::thread::id> threads_;
    std::string held_;
    // Number of reads now waiting on held_, which wait_for_held_read watches.
    mutable int holding_ = 0;
    mutable std::size_t calls_ = 0;
};

// Reads from its own copy of the bytes, so a later change to the node's content is not seen; only
// its disappearance is noticed.
class MemoryReader final : public ByteReader {
  public:
    MemoryReader(const MemoryProvider& owner, std::string path, std::string bytes)
        : owner_(owner), path_(std::move(path)), bytes_(std::move(bytes)) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        // The first chunk passes without a look at the provider. From the second read on, the call
        // may be held and the file must still exist.
        if (at_ > 0) {
            std::unique_lock lock(owner_.mutex_);
            if (owner_.held_ == path_) {
                // Counted and announced before waiting, so a test in wait_for_held_read wakes. The
                // wait gives up the mutex, which lets the test delete the file or call other
                // methods meanwhile.
                ++owner_.holding_;
                owner_.changed_.notify_all();
                owner_.changed_.wait(lock, [&] { return owner_.held_ != path_; });
                --owner_.holding_;
            }
            // Like a device, it cannot go on reading a file that was removed meanwhile.
            if (!owner_.nodes_.contains(path_)) {
                return fail(ProviderErrorKind::NotFound, "No such file: " + path_);
            }
        }
        // With 10 bytes and a buffer of 4, successive reads return 4, 4, 2 and then 0, which marks
        // the end.
        const std::size_t n = std::min(buffer.size(), bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, n, buffer.data());
        at_ += n;
        return n;
    }

  private:
    const MemoryProvider& owner_;
    std::string path_;
    std::string bytes_;
    std::size_t at_ = 0;
};

class MemorySink final : public FileSink {
  public:
    MemorySink(const MemoryProvider& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    // Bytes gather in the sink without touching the provider, so the growing file is invisible to
    // listings and writes are not counted.
    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return bytes.size();
    }
    Status finish() override { return publish(); }
    Result<std::optional<EntryId>> abandon() override {
        if (!owner_.partial_on_abandon) {
            return std::optional<EntryId>();
        }
        // A partial file can clash like a finished one; that error is passed on instead of an id
        // that belongs to another file.
        if (auto published = publish(); !published) {
            return std::unexpected(published.error());
        }
        return std::optional(owner_.entry_id(path_));
    }

  private:
    Status publish() {
        std::lock_guard lock(owner_.mutex_);
        owner_.touch();
        // Creating the sink did not reserve the path, so it may have been taken since then and
        // must be checked again. Publishing the same sink twice also ends in Conflict.
        if (owner_.nodes_.contains(path_)) {
            return fail(ProviderErrorKind::Conflict, "Exists: " + path_);
        }
        owner_.nodes_[path_] = MemoryProvider::Node{false, bytes_};
        return {};
    }
    const MemoryProvider& owner_;
    std::string path_;
    std::string bytes_;
};

// Defined after the reader, whose complete type make_unique needs. The bytes are copied while the
// lock is held, so the reader starts from a consistent state.
inline Result<std::unique_ptr<ByteReader>> MemoryProvider::open_read(const EntryId& e) const {
    std::lock_guard lock(mutex_);
    touch();
    auto found = nodes_.find(e.opaque);
    if (found == nodes_.end() || found->second.folder) {
        return fail(ProviderErrorKind::NotFound, "No such file: " + e.opaque);
    }
    return std::unique_ptr<ByteReader>(std::make_unique<MemoryReader>(*this, e.opaque, found->second.bytes));
}

inline Result<ExclusiveFile> MemoryProvider::create_file_exclusive(const LocationId& l, std::string_view name) const {
    std::lock_guard lock(mutex_);
    touch();
    const std::string path = join(l.opaque, name);
    if (nodes_.contains(path)) {
        return fail(ProviderErrorKind::Conflict, "Exists: " + path);
    }
    // No node is stored yet: the returned id refers to a path that stays absent until the sink
    // publishes it.
    return ExclusiveFile{entry_id(path), std::make_unique<MemorySink>(*this, path)};
}

} // namespace file_manager::test_support
