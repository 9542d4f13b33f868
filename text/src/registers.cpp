/*
 * Keeps yanked and deleted text in slots: slot 0 is the unnamed register, slots 1 to 26 are a to
 * z. An edit goes through record, which fills the named slot if there is one and then the unnamed
 * one; write touches a single slot. Linewise entries are normalised so that they end in a newline.
 */
#include <text/registers.hpp>

#include <core/fatal.hpp>

namespace text {

namespace {

// A newline at the front moves to the end: "\nfoo" becomes "foo\n", while "\nfoo\n" stays as it
// is.
void normalise_linewise(std::string& text) {
    if (text.empty())
        return;
    if (text.front() == '\n' && text.back() != '\n')
        text.erase(0, 1);
    if (text.empty() || text.back() != '\n')
        text.push_back('\n');
}

std::size_t slot_of(char letter) {
    if (letter < 'a' || letter > 'z')
        core::fatal("register name must be a lowercase letter from a to z");
    return static_cast<std::size_t>(letter - 'a') + 1;
}

} // namespace

RegisterEntry RegisterEntry::make(std::string text, bool linewise) {
    if (linewise)
        normalise_linewise(text);
    return RegisterEntry{std::move(text), linewise};
}

void Registers::write(RegisterName name, Append append, RegisterEntry entry) {
    if (std::holds_alternative<RegisterName::Discard>(name.kind))
        return;
    if (std::holds_alternative<RegisterName::Unnamed>(name.kind)) {
        slots_[0] = std::move(entry);
        return;
    }
    auto& slot = slots_[slot_of(std::get<RegisterName::Named>(name.kind).letter)];
    // Appending to an empty slot is a plain write.
    if (append == Append::No || !slot) {
        slot = std::move(entry);
        return;
    }
    slot->text += entry.text;
    // One linewise half makes the whole linewise: "x" appended to linewise "foo\n" gives
    // "foo\nx\n".
    slot->linewise = slot->linewise || entry.linewise;
    if (slot->linewise)
        normalise_linewise(slot->text);
}

void Registers::record(std::optional<RegisterName> name, Append append, std::string text, bool linewise) {
    if (text.empty())
        return;
    if (name && std::holds_alternative<RegisterName::Discard>(name->kind))
        return;
    RegisterEntry entry = RegisterEntry::make(std::move(text), linewise);
    if (name)
        write(*name, append, entry);
    // The unnamed slot takes just the new text, even when the named one was appended to.
    slots_[0] = std::move(entry);
}

const std::optional<RegisterEntry>& Registers::named(char letter) const {
    return slots_[slot_of(letter)];
}

const std::optional<RegisterEntry>& Registers::read(RegisterName name) const {
    // Static, because the caller gets a reference that must outlive this call.
    static const std::optional<RegisterEntry> nothing;
    if (std::holds_alternative<RegisterName::Discard>(name.kind))
        return nothing;
    if (std::holds_alternative<RegisterName::Unnamed>(name.kind))
        return slots_[0];
    return named(std::get<RegisterName::Named>(name.kind).letter);
}

} // namespace text
