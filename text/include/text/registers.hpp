#pragma once

// Yanked and deleted text: the unnamed register and the named registers a to z, shared by all documents.

#include <array>
#include <optional>
#include <string>
#include <variant>

namespace text {

struct RegisterEntry {
    std::string text;
    bool linewise = false;

    // Line-wise text is brought into its normal form: a leading line feed without a trailing one is moved
    // to the end, and the text ends with a line feed (the empty text stays empty).
    static RegisterEntry make(std::string text, bool linewise);
    friend bool operator==(const RegisterEntry&, const RegisterEntry&) = default;
};

struct RegisterName {
    struct Unnamed {
        friend bool operator==(Unnamed, Unnamed) = default;
    };
    struct Named {
        char letter; // a to z
        friend bool operator==(Named, Named) = default;
    };
    struct Discard {
        friend bool operator==(Discard, Discard) = default;
    };
    std::variant<Unnamed, Named, Discard> kind;

    static RegisterName unnamed() { return {Unnamed{}}; }
    static RegisterName named(char letter) { return {Named{letter}}; }
    static RegisterName discard() { return {Discard{}}; }
    friend bool operator==(const RegisterName&, const RegisterName&) = default;
};

enum class Append { No, Yes };

class Registers {
  public:
    Registers() = default;

    // Stores an entry; appending to a non-empty named register joins the texts (line-wise when either was).
    void write(RegisterName name, Append append, RegisterEntry entry);
    // What a delete, change or yank stores: nothing for an empty text or the discard register; otherwise the
    // named register (when given) and always the unnamed one, which is replaced, never appended to.
    void record(std::optional<RegisterName> name, Append append, std::string text, bool linewise);

    const std::optional<RegisterEntry>& unnamed() const { return slots_[0]; }
    // The letter must be a to z.
    const std::optional<RegisterEntry>& named(char letter) const;
    const std::optional<RegisterEntry>& read(RegisterName name) const;

  private:
    std::array<std::optional<RegisterEntry>, 27> slots_{};
};

} // namespace text
