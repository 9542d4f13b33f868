/*
 * Reads GEOS files, their info blocks and the text shown for them, and removes such files.
 * GEOSFile::open() decides from the entry's structure whether the file is sequential, one chain
 * from first_block, or VLIR, where first_block is an index of separate record chains. The index is
 * read once into records_, and whether records_ is set is how the other methods tell the two kinds
 * apart. GEOS files can't be written through this class.
 */
#include <core/try.hpp>
#include <core/quoting.hpp>
#include <core/utf8.hpp>

#include <algorithm>
#include <disk/cbm/file.hpp>
#include <disk/cbm/geos.hpp>
#include <disk/cbm/petscii.hpp>
#include <fmt/format.h>

namespace disk::cbm {
namespace {

// N comes from the destination array, so the field's declared size decides how many bytes are
// read; block must reach offset + N.
template <std::size_t N>
void copy_field(std::array<std::uint8_t, N>& field, std::span<const std::uint8_t> block, std::size_t offset) {
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(offset), N, field.begin());
}

// A newline at the end adds no empty last line, but empty lines in between are kept.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Counts code points, so that block-element icon lines pad to 12 columns.
std::size_t columns(const std::string& text) {
    return core::utf8::char_count(text);
}

} // namespace

std::string GEOSString::to_escaped_string() const {
    // The text ends at the first zero byte, or fills the whole field if there is none.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<std::size_t>(end - bytes.begin()));
    std::string out;
    core::quoting::append_escaped(out, text, core::quoting::ascii);
    return out;
}

// b must be a whole info block, as the fields are read at fixed offsets up to the description from
// 0xA0 on. The type byte at 0x44 is split into the same bits as in a directory entry, and
// addresses are stored low byte first.
GEOSInfo GEOSInfo::from_bytes(std::span<const std::uint8_t> b) {
    GEOSInfo info;
    copy_field(info.icon, b, 0x05);
    auto type = b[0x44];
    info.directory_type = DirectoryFileType::from_code(type);
    info.flag4 = type & 0x10;
    info.flag5 = type & 0x20;
    info.locked = type & 0x40;
    info.closed = type & 0x80;
    info.geos_type = {b[0x45]};
    info.structure = {b[0x46]};
    info.load_address = static_cast<std::uint16_t>(b[0x47] | (b[0x48] << 8));
    info.end_address = static_cast<std::uint16_t>(b[0x49] | (b[0x4A] << 8));
    info.start_address = static_cast<std::uint16_t>(b[0x4B] | (b[0x4C] << 8));
    copy_field(info.class_name, b, 0x4D);
    copy_field(info.author, b, 0x61);
    copy_field(info.parent, b, 0x75);
    copy_field(info.application_data, b, 0x89);
    copy_field(info.description, b, 0xA0);
    return info;
}

// Builds the text first, then sets the icon's lines to the left of it, row by row.
std::string GEOSInfo::to_string() const {
    std::string text = fmt::format("Type: {} ({})\n", geos_type.to_string(), structure.to_string());
    text += fmt::format("Program addresses: load=0x{:04x} end=0x{:04x} start=0x{:04x}\n", load_address, end_address,
                        start_address);
    text += fmt::format("Class: {}\n", GEOSString{class_name}.to_escaped_string());
    text += fmt::format("Author: {}\n", GEOSString{author}.to_escaped_string());
    text += fmt::format("Application: {}\n", GEOSString{parent}.to_escaped_string());
    text += fmt::format("Description: {}\n", GEOSString{description}.to_escaped_string());
    auto icon_lines = split_lines(Sprite{icon}.to_unicode());
    auto text_lines = split_lines(text);
    std::string out;
    // The two sides may differ in length; the shorter one is filled up with empty strings. The
    // loop ends at the first row where both are empty.
    for (std::size_t i = 0;; ++i) {
        std::string left = i < icon_lines.size() ? icon_lines[i] : "";
        std::string right = i < text_lines.size() ? text_lines[i] : "";
        if (left.empty() && right.empty())
            break;
        // A 10-column icon line gets 2 spaces of padding plus the separator. The min keeps the
        // unsigned subtraction from wrapping when a line is wider than 12.
        out += left + std::string(12 - std::min<std::size_t>(12, columns(left)), ' ') + ' ' + right + '\n';
    }
    return out;
}

// std::get throws if extra holds another type; open() refuses such entries, so this holds for any
// file it returned.
const extra::GEOS& GEOSFile::geos() const {
    return std::get<extra::GEOS>(entry_.extra);
}

Result<GEOSFile> GEOSFile::open(SharedDevice device, SharedBam bam, DirectoryEntry entry) {
    // g points into entry, so every use of it must come before entry is moved into the file below.
    const auto* g = std::get_if<extra::GEOS>(&entry.extra);
    if (!g)
        return fail(DiskError::UnknownFormat);
    GEOSFile file;
    if (g->structure.is_vlir()) {
        auto index = TAMLORE_TRY(device->sector(entry.first_block));
        std::vector<std::optional<block::Location>> records;
        for (std::size_t k = 0; k < 128; ++k) {
            std::uint8_t track = index[2 * k];
            std::uint8_t sector = index[2 * k + 1];
            // The pair 0/0 ends the index. The pair 0/0xFF is an empty record, kept as an empty
            // optional so that the records after it keep their numbers. Anything else is the start
            // of a record's chain.
            if (track == 0 && sector == 0)
                break;
            if (track == 0 && sector == 0xFF)
                records.emplace_back(std::nullopt);
            else
                records.emplace_back(block::Location{track, sector});
        }
        file.records_ = std::move(records);
    } else if (!g->structure.is_sequential()) {
        return fail(DiskError::UnknownFormat);
    }
    file.entry_ = std::move(entry);
    file.device_ = std::move(device);
    file.bam_ = std::move(bam);
    return file;
}

std::uint64_t GEOSFile::record_count() const {
    return records_ ? records_->size() : 1;
}

Result<std::vector<std::uint8_t>> GEOSFile::record(std::uint64_t index) const {
    if (!records_)
        return ChainReader(device_, entry_.first_block).read_all();
    if (index >= records_->size())
        return fail(DiskError::InvalidRecordIndex);
    // An empty record gives empty data, not an error; only an index past the end is one.
    const auto& start = (*records_)[index];
    if (!start)
        return std::vector<std::uint8_t>{};
    return ChainReader(device_, *start).read_all();
}

Result<std::unique_ptr<ByteSource>> GEOSFile::reader() const {
    // The records of a VLIR file are separate chains, so there is no single stream to read.
    if (records_)
        return fail(DiskError::NonLinearFile);
    return std::make_unique<ChainReader>(device_, entry_.first_block);
}

// Fails for both kinds; only the error differs.
Result<std::unique_ptr<ByteSink>> GEOSFile::writer() const {
    return fail(records_ ? DiskError::NonLinearFile : DiskError::ReadOnly);
}

Result<std::vector<block::Location>> GEOSFile::occupied_sectors() const {
    // For a VLIR file this first chain is the index block, and the data chains are added below.
    // For a sequential file it is the data itself.
    auto all = TAMLORE_TRY(chain_locations(device_, entry_.first_block));
    // 0/0 means that the file has no info block; info() and remove() go by the same rule.
    if (geos().info_block != block::Location{0, 0})
        all.push_back(geos().info_block);
    if (records_) {
        for (const auto& start : *records_) {
            if (!start)
                continue;
            auto chain = TAMLORE_TRY(chain_locations(device_, *start));
            all.insert(all.end(), chain.begin(), chain.end());
        }
    }
    return sorted_unique(std::move(all));
}

// Frees the same blocks that occupied_sectors() lists, then marks the entry deleted. The entry is
// written last, so a failure while freeing leaves the file listed in the directory, though some of
// its blocks may already be free.
Status GEOSFile::remove() {
    if (!bam_)
        return fail(DiskError::InvalidBAM);
    TAMLORE_TRY_VOID(remove_chain(device_, *bam_, entry_.first_block));
    auto info = geos().info_block;
    // The info block is a single block, so it is freed directly and its link isn't followed.
    if (info != block::Location{0, 0})
        TAMLORE_TRY_VOID(bam_->free(info.track, info.sector));
    if (records_) {
        // The starts were copied from the index by open(), so it doesn't matter that the index
        // block has already been freed.
        for (const auto& start : *records_)
            if (start)
                TAMLORE_TRY_VOID(remove_chain(device_, *bam_, *start));
    }
    entry_.closed = false;
    entry_.file_type = DirectoryFileType::of(DirectoryFileType::Deleted);
    return device_->positioned_write(entry_);
}

// An empty optional means the file has no info block; an error means that it names one that
// couldn't be read.
Result<std::optional<GEOSInfo>> GEOSFile::info() const {
    auto location = geos().info_block;
    if (location == block::Location{0, 0})
        return std::optional<GEOSInfo>{};
    auto block = TAMLORE_TRY(device_->sector(location));
    return std::optional(GEOSInfo::from_bytes(block));
}

Status GEOSFile::details(std::string& out, bool verbose) const {
    if (verbose && entry_.slot)
        out += fmt::format("Directory position: {}\n", entry_.slot->to_string());
    if (!records_) {
        if (verbose) {
            auto chain = TAMLORE_TRY(chain_locations(device_, entry_.first_block));
            out += fmt::format("Occupied sectors: {}\n", block::Location::format_locations(chain));
        }
    } else {
        const auto& records = *records_;
        std::size_t used = records.size();
        // Searches backwards for the last record that has data. With records A, empty, B, empty,
        // empty, used becomes 3.
        for (std::size_t k = records.size(); k > 0; --k) {
            if (records[k - 1]) {
                used = k;
                break;
            }
        }
        if (!verbose) {
            out += fmt::format("VLIR records: {}\n", used);
        } else {
            out += fmt::format("VLIR record sector: {}\n", entry_.first_block.to_string());
            for (std::size_t k = 0; k < records.size(); ++k) {
                // Empty records at the end are summed up in one line: in the same example records
                // 0 to 2 are listed, then "2 unavailable records follow...".
                if (k == used) {
                    out += fmt::format("{} unavailable records follow...\n", records.size() - used);
                    break;
                }
                // Stays empty for an empty record between used ones, so that record is still
                // listed under its number.
                std::vector<block::Location> chain;
                if (records[k])
                    chain = TAMLORE_TRY(chain_locations(device_, *records[k]));
                out += fmt::format("Record {} sectors: {}\n", k, block::Location::format_locations(chain));
            }
        }
    }
    auto info = TAMLORE_TRY(this->info());
    if (info)
        out += "GEOS info block:\n" + info->to_string();
    return {};
}

} // namespace disk::cbm
