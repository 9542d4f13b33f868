#pragma once

// The Machine page's state: one editable draft per shared machine, the add form, the removal waiting for
// its confirmation and the page's one message. Machine actions write the shared set-up at once.

#include <studio/build/contract.hpp>

#include <run/setup/kind.hpp>
#include <run/setup/machine.hpp>
#include <run/setup/setup.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace studio::app::machine_settings {

// One machine as the user edits it. The new password lives only here, in memory, until Set.
struct Draft {
    ::run::setup::Machine machine;
    std::string name;
    std::string address;
    std::string drawer;
    std::string new_password;

    static Draft of(const ::run::setup::Machine& machine);
    bool edited() const;
};

struct MachineSettings {
    std::vector<Draft> drafts;
    std::string add_name;
    std::string add_address;
    std::optional<::run::setup::Machine> pending_removal;
    std::optional<std::string> message;
    build::Tone tone = build::Tone::Good;
    ::run::setup::Kind add_kind = ::run::setup::Kind::C64u;

    static MachineSettings from(const ::run::setup::Setup& setup);
    // Follows the file: gone machines drop out, new ones come last, unedited texts take the new values.
    void refresh(const ::run::setup::Setup& setup, const std::optional<std::string>& reset_id);
    Draft* draft(std::string_view id);
};

enum class Field : std::uint8_t { Name = 0, Address = 1, Drawer = 2 };

struct FieldEdited {
    std::string id;
    std::string text;
    Field field = Field::Name;
};
struct SaveRow {
    std::string id;
};
struct MakeDefault {
    std::string id;
};
struct PasswordEdited {
    std::string id;
    std::string text;
};
struct SetPassword {
    std::string id;
};
struct ClearPassword {
    std::string id;
};
struct RequestRemove {
    std::string id;
};
struct CancelRemove {};
struct ConfirmRemove {};
struct AddKindChosen {
    std::string label;
};
struct AddNameEdited {
    std::string text;
};
struct AddAddressEdited {
    std::string text;
};
struct AddMachine {};

using Action =
    std::variant<FieldEdited, SaveRow, MakeDefault, PasswordEdited, SetPassword, ClearPassword, RequestRemove,
                 CancelRemove, ConfirmRemove, AddKindChosen, AddNameEdited, AddAddressEdited, AddMachine>;

// A page action that touches the file or the keychain, with what the page held when it was asked: it runs as
// a job on the toolkit's pool, one at a time in the order asked.
struct Request {
    Action action;
    // The draft of the action's machine as the user left it (none when the page has none).
    std::optional<Draft> draft;
    // The removal being confirmed.
    std::optional<::run::setup::Machine> pending;
    ::run::setup::Kind add_kind = ::run::setup::Kind::C64u;
    std::string add_name;
    std::string add_address;
};

// What a request's job found and did; the page takes it in when the job answers.
struct Result {
    // The page message the action produced, when it produced one.
    std::optional<std::string> message;
    build::Tone tone = build::Tone::Good;
    // The machine whose draft starts afresh from the file (the saved or the added one).
    std::optional<std::string> reset_id;
    // The set-up read after the action, or the set-up error's text.
    std::optional<::run::setup::Setup> after;
    std::optional<std::string> after_error;
    // RequestRemove: the machine as read now, which becomes the pending removal.
    std::optional<::run::setup::Machine> removal_asked;
    bool removed = false;
    bool added = false;
};

// The page's jobs: at most one runs; the ones asked meanwhile wait in order, and a later request of the same
// action for the same machine takes the place of the waiting one.
struct Jobs {
    bool running = false;
    std::vector<Request> waiting;
};

// An entry of the Target page's machine picker.
struct Choice {
    bool is_default = false;
    std::string text; // the default's label, or the machine's name
    std::string shown() const { return is_default ? "Default (" + text + ")" : text; }
    friend bool operator==(const Choice&, const Choice&) = default;
};

} // namespace studio::app::machine_settings
