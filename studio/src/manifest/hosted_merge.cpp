/*
 * Lays a hosted manifest over the built-in pins and words the outcome for people to read. merge()
 * copies the built-in list and takes the manifest's entries in order; an entry rewrites its
 * matching pin, is turned down with a note, or is passed over silently. Version order decides
 * whether an entry may apply, so a pin never moves to a version that ranks as older. The notes end
 * up in a Status, whose text is one summary line followed by a line for each note.
 */
#include <studio/manifest/hosted.hpp>

#include <core/quoting.hpp>
#include <fmt/format.h>

namespace studio::manifest::hosted {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Cuts the text into alternating runs of digits and non-digits, so "2.0f" becomes "2", ".", "0",
// "f". A run is never empty, which compare_runs relies on when it reads the first character. Empty
// text gives no runs.
std::vector<std::string_view> version_runs(std::string_view text) {
    std::vector<std::string_view> runs;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i + 1;
        while (j < text.size() && is_digit(text[j]) == is_digit(text[i]))
            ++j;
        runs.push_back(text.substr(i, j - i));
        i = j;
    }
    return runs;
}

int compare_runs(std::string_view a, std::string_view b) {
    bool da = is_digit(a[0]), db = is_digit(b[0]);
    // Where one side has digits and the other does not, the digits rank as older.
    if (da != db)
        return da ? -1 : 1;
    if (da) {
        // With leading zeros gone, the longer number is the larger one, so nothing is converted
        // and nothing can overflow. For a run of zeros find_first_not_of gives npos, which min()
        // turns into the full length, so "0" and "00" both become empty and compare equal.
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
    }
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// The first differing run decides: "3.9" is older than "3.10" because "9" has fewer digits than
// "10". If one version is the start of the other, the shorter is older, as "0.9" is to "0.9h".
// Equal versions give false.
bool version_older(std::string_view offered, std::string_view pinned) {
    auto a = version_runs(offered), b = version_runs(pinned);
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (int c = compare_runs(a[i], b[i]); c != 0)
            return c < 0;
    return a.size() < b.size();
}

Merged merge(const std::vector<Pin>& builtin, const Manifest& manifest) {
    Merged out{builtin, {}};
    for (const Entry& e : manifest.pins) {
        // An entry that names no system counts as a macOS one.
        if (e.os.value_or("macos") != host_os)
            continue;
        Pin* pin = nullptr;
        // The search runs over the copy, so a second entry for the same tool is judged against
        // what the first one left. The pointer stays valid because the loop never adds or removes
        // pins.
        for (Pin& p : out.pins)
            if (p.adapter_id == e.adapter_id && p.field_key == e.field_key) {
                pin = &p;
                break;
            }
        if (pin == nullptr) {
            out.notes.push_back({Note::Kind::NoSuchTool, e.adapter_id, e.field_key, {}});
            continue;
        }
        if (pin->builds_from_source()) {
            out.notes.push_back({Note::Kind::BuiltFromSource, pin->label, {}, {}});
            continue;
        }
        // Only a strictly older version is refused. An equal one goes on and can still change the
        // address, digest or size.
        if (version_older(e.version, pin->version)) {
            out.notes.push_back({Note::Kind::Refused, pin->label, pin->version, e.version});
            continue;
        }
        // The archive kind and member fall back to the pin's own. They are worked out in locals so
        // that an unknown archive name is rejected before the pin is touched.
        Archive archive = pin->archive;
        if (e.archive) {
            auto kind = archive_from_name(*e.archive);
            if (!kind) {
                out.notes.push_back({Note::Kind::CannotUnpack, pin->label, *e.archive, {}});
                continue;
            }
            archive = *kind;
        }
        std::string member = e.member.value_or(pin->member);
        if (e.version == pin->version && e.url == pin->url && e.sha256 == pin->sha256 && e.bytes == pin->bytes &&
            member == pin->member && archive == pin->archive)
            continue;
        // The note has to be made before the assignments, since it records the version being
        // replaced.
        out.notes.push_back({Note::Kind::HostedPin, pin->label, pin->version, e.version});
        pin->version = e.version;
        pin->url = e.url;
        pin->sha256 = e.sha256;
        pin->bytes = e.bytes;
        pin->member = std::move(member);
        pin->archive = archive;
    }
    return out;
}

std::string Failure::sentence() const {
    // std::visit needs an overload for each alternative, so a new kind of failure does not compile
    // until it is worded here.
    struct Visit {
        std::string operator()(const failure::NoKey&) const {
            return "this build carries no manifest signing key, so nothing was fetched";
        }
        std::string operator()(const failure::Unreachable& f) const {
            return fmt::format("unreachable ({})", f.reason);
        }
        std::string operator()(const failure::BadSignature& f) const {
            return fmt::format("bad signature ({})", f.reason);
        }
        std::string operator()(const failure::Malformed& f) const {
            return fmt::format("signed but malformed ({})", f.reason);
        }
        std::string operator()(const failure::Older& f) const {
            return fmt::format("it offered #{}, older than the verified #{} already on this computer", f.offered,
                               f.verified);
        }
    };
    return std::visit(Visit{}, kind);
}

// The meaning of a, b and c depends on the kind. For a refusal b is the embedded version and c the
// offered one, which is why they are printed in swapped order.
std::string Note::line() const {
    switch (kind) {
    case Kind::HostedPin:
        return fmt::format("  hosted pin: {} {} → {}", a, b, c);
    case Kind::Refused:
        return fmt::format("  refused: {} {} would downgrade the embedded {}", a, c, b);
    case Kind::BuiltFromSource:
        return fmt::format("  ignored: {} is built from source, so its pin stays embedded", a);
    case Kind::NoSuchTool:
        return fmt::format("  ignored: {}.{} is not a tool this Studio knows", a, b);
    case Kind::CannotUnpack:
        return fmt::format("  ignored: {} as {}, which this Studio cannot unpack", a,
                           core::quoting::quoted(b, core::quoting::quotes_only_and_delete));
    }
    return {};
}

std::string Status::text() const {
    std::string out;
    if (!source)
        out = "Tool manifest: embedded in this Studio";
    else if (source->cached)
        out = fmt::format("Tool manifest: hosted #{}, published {} — this computer's verified copy", source->sequence,
                          source->published);
    else
        out = fmt::format("Tool manifest: hosted #{}, published {} — fetched", source->sequence, source->published);
    // Both clauses must be added before the newline, because headline() cuts the text at the first
    // one.
    if (failure)
        out += "; the network copy was not used: " + failure->sentence();
    if (newer_saved)
        out += fmt::format("; a newer #{} is saved and applies at the next start", *newer_saved);
    out += '\n';
    for (const Note& note : notes)
        out += note.line() + '\n';
    return out;
}

std::optional<std::string> Status::headline() const {
    if (failure && failure->is_no_key())
        return std::nullopt;
    std::string all = text();
    return all.substr(0, all.find('\n'));
}

Active answer(const Manifest& manifest, bool cached, std::optional<Failure> failure) {
    Status status;
    // Only the notes of this merge are kept; the merged pins are dropped, and the result carries
    // the manifest itself.
    status.notes = merge(builtin_pins(), manifest).notes;
    status.source = SourceInfo{manifest.published, manifest.sequence, cached};
    status.failure = std::move(failure);
    if (!cached)
        status.releases = manifest.studio;
    return Active{manifest, std::move(status)};
}

} // namespace studio::manifest::hosted
