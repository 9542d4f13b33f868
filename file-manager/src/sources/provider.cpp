/*
 * Holds the parts that providers share: the capability set and its words, error kind names, the
 * default answers of Provider, ownership checks on ids, and debug text. The capability code rests
 * on the enumerators being numbered 0 to 9, and a new one has to be added in several places here.
 * The debug_text overloads build on each other, from provider to location to entry.
 */
#include <file_manager/sources/provider.hpp>

#include <fmt/format.h>
#include <core/try.hpp>

namespace file_manager {

// Names each capability once, in an order of its own that need not match the numeric order
// values() returns.
const Capability summary_order[10] = {
    Capability::Browse,   Capability::Read,
    Capability::Write,    Capability::NewFolder,
    Capability::NewFile,  Capability::Rename,
    Capability::CopyInto, Capability::MoveInto,
    Capability::Trash,    Capability::DeletePermanently,
};

std::string_view capability_word(Capability capability) {
    switch (capability) {
    case Capability::Browse:
        return "browse";
    case Capability::NewFolder:
        return "new folder";
    case Capability::NewFile:
        return "new empty file";
    case Capability::Read:
        return "read";
    case Capability::Write:
        return "write";
    case Capability::Rename:
        return "rename";
    case Capability::CopyInto:
        return "copy into";
    case Capability::MoveInto:
        return "move into";
    case Capability::Trash:
        return "trash";
    case Capability::DeletePermanently:
        return "delete permanently";
    }
    // Reached only for a number outside the enumerators. With no default case above, a compiler
    // can warn when a new enumerator has no word.
    return "";
}

Capabilities::Capabilities(std::initializer_list<Capability> values) {
    for (const Capability value : values) {
        insert(value);
    }
}

Capabilities Capabilities::all() {
    Capabilities set;
    // The bound is the number of enumerators. It has to grow together with the one in values() and
    // with summary_order, or a new capability is left out.
    for (unsigned value = 0; value < 10; ++value) {
        set.insert(static_cast<Capability>(value));
    }
    return set;
}

// The result is in ascending enumerator order, whatever order the capabilities were inserted in.
std::vector<Capability> Capabilities::values() const {
    std::vector<Capability> out;
    for (unsigned value = 0; value < 10; ++value) {
        if (supports(static_cast<Capability>(value))) {
            out.push_back(static_cast<Capability>(value));
        }
    }
    return out;
}

std::string_view kind_name(ProviderErrorKind kind) {
    switch (kind) {
    case ProviderErrorKind::Unavailable:
        return "Unavailable";
    case ProviderErrorKind::NotFound:
        return "NotFound";
    case ProviderErrorKind::PermissionDenied:
        return "PermissionDenied";
    case ProviderErrorKind::Unsupported:
        return "Unsupported";
    case ProviderErrorKind::InvalidInput:
        return "InvalidInput";
    case ProviderErrorKind::Conflict:
        return "Conflict";
    case ProviderErrorKind::CrossDevice:
        return "CrossDevice";
    case ProviderErrorKind::Interrupted:
        return "Interrupted";
    case ProviderErrorKind::Other:
        return "Other";
    }
    return "Other";
}

// write may take fewer bytes than offered: of 10 bytes it may take 4, and the next round offers
// the other 6. An empty span succeeds without calling write. After an error, the bytes already
// taken stay written.
Status FileSink::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        auto taken = TAMLORE_TRY(write(bytes));
        // A write that takes nothing would leave the span unchanged and the loop would never end.
        if (taken == 0) {
            return fail(ProviderErrorKind::Other, "failed to write whole buffer");
        }
        bytes = bytes.subspan(taken);
    }
    return {};
}

// The default is a success that holds no description, so a provider without any need not override
// this and callers see no error.
Result<std::optional<std::string>> Provider::geos_description(const EntryId&) const {
    return std::nullopt;
}

std::optional<std::filesystem::path> Provider::local_path(const EntryId&) const {
    return std::nullopt;
}

// Compares only the provider part of the id; whether the entry exists is not looked at. The
// message is the caller's, so it can name the action that was refused.
Status check_provider(const ProviderId& own, const EntryId& entry, std::string_view message) {
    if (entry.provider() != own) {
        return fail(ProviderErrorKind::InvalidInput, std::string(message));
    }
    return {};
}

Status check_provider(const ProviderId& own, const LocationId& location, std::string_view message) {
    if (location.provider != own) {
        return fail(ProviderErrorKind::InvalidInput, std::string(message));
    }
    return {};
}

namespace {

std::string byte_list(std::string_view bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The step through unsigned char keeps bytes from 128 up positive where char is signed:
        // the bytes 0x41 0xFF print as "[65, 255]".
        out += fmt::format("{}{}", i == 0 ? "" : ", ", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
    }
    return out + "]";
}

} // namespace

std::string debug_text(const ProviderId& id) {
    // The {:?} form quotes and escapes the text, so control characters in an id stay visible.
    return fmt::format("ProviderId({:?})", id.text());
}

std::string debug_text(const LocationId& id) {
    return fmt::format("LocationId {{ provider: {}, opaque: {} }}", debug_text(id.provider), byte_list(id.opaque));
}

std::string debug_text(const EntryId& id) {
    return fmt::format("EntryId {{ location: {}, opaque: {} }}", debug_text(id.location), byte_list(id.opaque));
}

std::string debug_text(const ProviderError& error) {
    return fmt::format("ProviderError {{ kind: {}, message: {:?} }}", kind_name(error.kind), error.message);
}

namespace host_path {
// On POSIX a path is plain bytes, so they are taken over without any conversion or check and no
// error is ever returned.
Result<std::filesystem::path> bytes_path(std::string_view bytes) {
    return std::filesystem::path(std::string(bytes));
}
} // namespace host_path

} // namespace file_manager
