/*
 * Holds the helpers around the I/O records: reading fields common to a variant's alternatives,
 * wording refusals for the status line, and building a LoadedDocument. A document starts as
 * pending, with empty text and the Loading state. When its bytes arrive, loaded_file replaces that
 * with text, raw byte content or a Failed state.
 */
#include <editor/io/records.hpp>

#include <text/codec.hpp>
#include <text/rope.hpp>
#include <text/text_document.hpp>

#include <memory>

#include <fmt/format.h>

namespace editor::io {

// Compiles only while every completion alternative has a ticket member, so a new alternative must
// carry one too.
IoTicket ticket_of(const HostIoCompletion& completion) {
    return std::visit([](const auto& c) { return c.ticket; }, completion);
}

std::optional<DocumentId> document_of(const ReadPurpose& purpose) {
    return std::visit(
        [](const auto& p) -> std::optional<DocumentId> {
            // Decided at compile time for each alternative: a purpose without a document member
            // yields nullopt, so new purposes need no change here.
            if constexpr (requires { p.document; })
                return p.document;
            else
                return std::nullopt;
        },
        purpose);
}

std::string_view text_of(WriteRefusal refusal) {
    // There is no default case, which lets a compiler warn when a new refusal has no text. The
    // empty return below is reached only by a value that matches no case.
    switch (refusal) {
    case WriteRefusal::Closed:
        return "That document is no longer open";
    case WriteRefusal::ByteView:
        return "Byte view is read-only";
    case WriteRefusal::StillLoading:
        return "This file is still loading";
    case WriteRefusal::NeverLoaded:
        return "This file never loaded \u2014 reload it from disk before saving it";
    case WriteRefusal::ReadOnly:
        return "This document is read-only";
    case WriteRefusal::SaveRunning:
        return "A save for this document is already running";
    case WriteRefusal::NoFile:
        return "This document has no file to write";
    case WriteRefusal::ExternalWrite:
        return "File Manager is changing this path; try again when the transfer finishes";
    }
    return "";
}

// Only Closed and NeverLoaded are shown as failures; the other refusals get the milder Attention
// tone.
StatusText status_of(WriteRefusal refusal) {
    bool failure = refusal == WriteRefusal::Closed || refusal == WriteRefusal::NeverLoaded;
    return {std::string(text_of(refusal)), failure ? Tone::Failure : Tone::Attention};
}

std::string RenameRefusal::text() const {
    struct Texts {
        std::string operator()(const PathSeparator&) const { return "A name cannot contain a path separator"; }
        std::string operator()(const Reserved&) const { return "That name is reserved"; }
        std::string operator()(const Exists& e) const { return fmt::format("{} already exists", e.name); }
        std::string operator()(const NoFile&) const { return "This document has no file to rename"; }
        std::string operator()(const Failed& f) const { return fmt::format("Rename failed: {}", f.message); }
    };
    return std::visit(Texts{}, kind);
}

// Only Failed, which carries a message of its own, counts as a failure; the other kinds, such as a
// name that already exists, ask for attention.
StatusText RenameRefusal::status() const {
    return {text(), std::holds_alternative<Failed>(kind) ? Tone::Failure : Tone::Attention};
}

LoadedDocument LoadedDocument::pending(std::string path) {
    return LoadedDocument{text::TextDocument(), std::move(path), std::nullopt, load::Loading{}, std::nullopt};
}

bool is_binary(std::string_view bytes) {
    return text::looks_binary(bytes);
}

// Keeps both the path that was asked for and the path the read reported. A file refused for its
// size still returns these and the modified time, but with an empty document and the Failed state.
LoadedDocument loaded_file(std::string path, fs_agent::FileRead read) {
    LoadedDocument loaded{text::TextDocument(), std::move(path), std::move(read.path.path), load::Loaded{},
                          read.facts.modified};
    // Latin-1 text can double in size when decoded; anything that might not fit the rope is refused here.
    if (read.bytes.size() > text::Rope::kMaxBytes / 2) {
        loaded.load = load::Failed{"This file is too large to open"};
        return loaded;
    }
    // The read buffer is handed over: plain UTF-8 text is read where it lies, in the one pass that checks
    // and counts it and tells binary bytes from text.
    auto owner = std::make_shared<const fs_agent::Bytes>(std::move(read.bytes));
    // The view points into the buffer held by owner, so it is valid only while some copy of owner
    // lives. That is why the two are passed on together, and why the byte fallback copies the
    // bytes into its own string.
    const std::string_view bytes(reinterpret_cast<const char*>(owner->data()), owner->size());
    if (auto document = text::TextDocument::from_file_bytes(text::HandedBytes{bytes, owner}))
        loaded.content = std::move(*document);
    else
        loaded.content = ByteContent{std::string(bytes)};
    return loaded;
}

std::string named_write_refusal(std::string_view path) {
    return fmt::format("Not written: {} already exists", path);
}

} // namespace editor::io
