/*
 * Gives files of different organisation one common interface, so that callers can list, read,
 * write or remove them alike. Each concrete class keeps its own copy of the directory entry and
 * shares the block device and the BAM, so blocks one file frees or takes show in the map the
 * others use. A linear file is constructed directly, while relative and GEOS files come from an
 * open function that can fail. The tagged holder at the end owns one of them and passes calls on
 * through the base class.
 */
#pragma once

#include <disk/cbm/bam.hpp>
#include <disk/cbm/chain.hpp>
#include <disk/cbm/directory_entry.hpp>
#include <disk/cbm/stream.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace disk::cbm {

// What every opened file offers, whatever its organisation.
class FileOps {
  public:
    // The holder deletes its file through a FileOps pointer, which is defined behaviour only with
    // a virtual destructor.
    virtual ~FileOps() = default;
    virtual const DirectoryEntry& entry() const = 0;
    virtual Status remove() = 0;
    virtual std::uint64_t record_count() const = 0;
    virtual Result<std::vector<std::uint8_t>> record(std::uint64_t index) const = 0;
    virtual Status details(std::string& out, bool verbose) const = 0;
    virtual Result<std::vector<block::Location>> occupied_sectors() const = 0;
    virtual Result<std::unique_ptr<ByteSource>> reader() const = 0;
    virtual Result<std::unique_ptr<ByteSink>> writer() const = 0;
    // Returned by value, so the bytes stay valid after the file is gone. They come through the
    // virtual entry(), so no subclass needs its own version.
    std::vector<std::uint8_t> name() const { return entry().name; }
    Status dump(std::string& out) const;
};

// One sequential, program, user or deleted file: a single chain.
class LinearFile final : public FileOps {
  public:
    LinearFile(SharedDevice device, SharedBam bam, DirectoryEntry entry);
    const DirectoryEntry& entry() const override { return entry_; }
    Status remove() override;
    // The whole chain counts as one record, so a loop over the count visits index 0 alone.
    std::uint64_t record_count() const override { return 1; }
    Result<std::vector<std::uint8_t>> record(std::uint64_t index) const override;
    Status details(std::string& out, bool verbose) const override;
    Result<std::vector<block::Location>> occupied_sectors() const override;
    Result<std::unique_ptr<ByteSource>> reader() const override;
    Result<std::unique_ptr<ByteSink>> writer() const override;

  private:
    DirectoryEntry entry_;
    SharedDevice device_;
    SharedBam bam_;
};

// Fixed-length records reached through side sectors.
class RelativeFile final : public FileOps {
  public:
    static Result<RelativeFile> open(SharedDevice device, SharedBam bam, DirectoryEntry entry);
    const DirectoryEntry& entry() const override { return entry_; }
    Status remove() override;
    std::uint64_t record_count() const override { return record_count_; }
    Result<std::vector<std::uint8_t>> record(std::uint64_t index) const override;
    Status details(std::string& out, bool verbose) const override;
    Result<std::vector<block::Location>> occupied_sectors() const override;
    Result<std::unique_ptr<ByteSource>> reader() const override;
    Result<std::unique_ptr<ByteSink>> writer() const override;
    std::uint8_t record_length() const { return record_length_; }
    // Refers to the file's own list, so it must not be kept longer than this object.
    const std::vector<block::Location>& data_blocks() const { return data_blocks_; }
    const std::vector<block::Location>& side_sectors() const { return side_sectors_; }

  private:
    // Private, so code outside the class cannot make a file with no blocks and zero lengths; it
    // has to go through open() and check its result.
    RelativeFile() = default;
    DirectoryEntry entry_;
    std::vector<block::Location> data_blocks_;
    std::vector<block::Location> side_sectors_;
    SharedDevice device_;
    SharedBam bam_;
    std::uint8_t record_length_ = 0;
    std::uint64_t record_count_ = 0;
};

// Declaring the type is enough here because info() only names it in its return type; code that
// calls info() needs the full definition.
struct GEOSInfo;

// A GEOS file: sequential (one chain) or VLIR (an index block of record chains). Read only.
class GEOSFile final : public FileOps {
  public:
    static Result<GEOSFile> open(SharedDevice device, SharedBam bam, DirectoryEntry entry);
    const DirectoryEntry& entry() const override { return entry_; }
    Status remove() override;
    std::uint64_t record_count() const override;
    Result<std::vector<std::uint8_t>> record(std::uint64_t index) const override;
    Status details(std::string& out, bool verbose) const override;
    Result<std::vector<block::Location>> occupied_sectors() const override;
    Result<std::unique_ptr<ByteSource>> reader() const override;
    Result<std::unique_ptr<ByteSink>> writer() const override;
    Result<std::optional<GEOSInfo>> info() const;

  private:
    GEOSFile() = default;
    const extra::GEOS& geos() const;
    DirectoryEntry entry_;
    // The outer optional tells a file without a record table from one whose table is empty. The
    // inner one lets a slot have no chain and still keep its place, so the later record indexes do
    // not shift.
    std::optional<std::vector<std::optional<block::Location>>> records_;
    SharedDevice device_;
    SharedBam bam_;
};

namespace file {

// An opened file, tagged by its entry's scheme, forwarding every operation to the file it holds.
class File {
  public:
    static Result<File> open_from_entry(SharedDevice device, SharedBam bam, const DirectoryEntry& entry);
    static File linear(SharedDevice device, SharedBam bam, DirectoryEntry entry);

    Scheme scheme() const { return scheme_; }
    FileOps& ops() { return *ops_; }
    const FileOps& ops() const { return *ops_; }
    // The pair of overloads carries constness over to the held file, which unique_ptr alone would
    // not do: through a const File, remove() cannot be called.
    FileOps* operator->() { return ops_.get(); }
    const FileOps* operator->() const { return ops_.get(); }
    // Null when the held file is of another class, so test the result before use. The File keeps
    // ownership.
    template <class T> const T* as() const { return dynamic_cast<const T*>(ops_.get()); }

  private:
    File(Scheme scheme, std::unique_ptr<FileOps> ops) : scheme_(scheme), ops_(std::move(ops)) {}
    Scheme scheme_;
    // Makes File movable but not copyable. After a move it is null, so the moved-from File must
    // not be used through ops() or the arrow.
    std::unique_ptr<FileOps> ops_;
};

} // namespace file

// Locations in track, then sector order, without duplicates.
std::vector<block::Location> sorted_unique(std::vector<block::Location> locations);

} // namespace disk::cbm
