/*
 * Exercises the in-memory set-up document without touching the disk. Cases start from an empty
 * Setup or from JSON text put through parse, change tools, machines or defaults, and read the
 * result back through getters or compare whole documents. Comparing with a second parsed document
 * also covers members that no getter returns. Refused changes come back as errors whose exact text
 * is compared, so rewording a message means changing these expectations too.
 */
#include "run/setup/setup.hpp"

#include <core/json/reader.hpp>
#include <gtest/gtest.h>
#include <set>

namespace run::setup {
namespace {

using core::json::Value;

// The text must be valid JSON: the expectation records a failure but does not leave the function,
// so the dereference after it relies on a value being there. The document skips the checks of a
// file read, which lets a case hold shapes SetupFile refuses, such as the "junk" machine below.
setup::Setup parse(std::string_view json) {
    core::json::Reader reader(json);
    auto value = reader.read_value();
    EXPECT_TRUE(value) << value.error().text();
    return setup::Setup(std::move(*value));
}

std::string error_of(const SetupError& error) {
    return error.message();
}

TEST(SetupTools, ValuesAreTrimmedAndEmptyObjectsRemoved) {
    setup::Setup s;
    s.set_tool("acme", "program", "  /bin/acme  ");
    s.set_managed("acme", "program", "/opt/acme");
    EXPECT_EQ(s.tool("acme", "program"), "/bin/acme");
    EXPECT_EQ(s.managed("acme", "program"), "/opt/acme");
    // A blank value counts as no value, so " " removes the key just as nullopt does. Each removal
    // also drops the objects it emptied: first `managed`, then `acme` and `tools`, which leaves a
    // document equal to a new one.
    s.set_managed("acme", "program", " ");
    s.set_tool("acme", "program", std::nullopt);
    EXPECT_EQ(s, setup::Setup{});
    EXPECT_EQ(s.to_json(), "{}\n");
}

TEST(SetupTools, NonObjectsAreReplacedOrRemovedOnTheWay) {
    auto s = parse(R"({"tools": {"vice": {"program": 3, "managed": "x"}}})");
    // The number stays in the document but is not text, so the getter reports no value.
    EXPECT_EQ(s.tool("vice", "program"), std::nullopt);
    s.set_managed("vice", "config", std::nullopt); // removing below a member that is not an object removes it
    EXPECT_EQ(s, parse(R"({"tools": {"vice": {"program": 3}}})"));
    s.set_managed("vice", "config", "c");
    EXPECT_EQ(s.managed("vice", "config"), "c");
}

TEST(SetupTools, Adoption) {
    auto s = parse(R"({"tools": {"a": {"program": " /x ", "other": 5}}})");
    // The stored " /x " is trimmed before comparing, so "/x" is no change. A different path never
    // overwrites the stored one; the outcome hands back the stored path, trimmed, for the caller
    // to deal with.
    EXPECT_EQ(s.adopt_tool("a", "program", "/x"), (ToolAdoption{ToolAdoption::Outcome::Unchanged, {}}));
    EXPECT_EQ(s.adopt_tool("a", "program", "/y"), (ToolAdoption{ToolAdoption::Outcome::Differs, "/x"}));
    EXPECT_EQ(s.adopt_tool("a", "program", "  "), (ToolAdoption{ToolAdoption::Outcome::Unchanged, {}}));
    // The stored 5 is not text and so counts as unset, which lets the offered value take its
    // place.
    EXPECT_EQ(s.adopt_tool("a", "other", " /z "), (ToolAdoption{ToolAdoption::Outcome::Adopted, {}}));
    EXPECT_EQ(s.tool("a", "other"), "/z");
}

TEST(SetupToolsDeathTest, ManagedIsAReservedKey) {
    setup::Setup s;
    // This key ends the process instead of returning an error: set_managed keeps its object under
    // `managed` beside the tool's own keys, and plain text there would displace it.
    EXPECT_DEATH(s.set_tool("a", "managed", "x"), "`managed` is a reserved tool key");
}

TEST(SetupMachines, AddNamesAddressesAndDefaults) {
    setup::Setup s;
    auto first = s.add_machine(Kind::C64u, "  Desk  ", std::string(" u.local "));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 13u);
    EXPECT_EQ(first->front(), 'm');
    // The first machine of a kind becomes that kind's default; adding "Lab" later must not take
    // this over.
    EXPECT_EQ(s.default_machine(Kind::C64u)->id, *first);
    EXPECT_EQ(s.machine(*first), (Machine{*first, "Desk", Kind::C64u, "u.local", std::nullopt, false, {}}));

    // Names are unique across kinds, compared trimmed and without regard to case: an Apollo cannot
    // be " dESK " while a C64 Ultimate is "Desk".
    EXPECT_EQ(error_of(s.add_machine(Kind::Apollo, " dESK ", std::string("a")).error()),
              "a machine named “dESK” already exists");
    EXPECT_EQ(error_of(s.add_machine(Kind::C64u, "Other", std::string("  ")).error()),
              "a C64 Ultimate needs an address");
    EXPECT_EQ(error_of(s.add_machine(Kind::C64u, "   ", std::string("x")).error()), "a machine needs a name");
    auto mega = s.add_machine(Kind::Mega65, "Mega", std::nullopt);
    ASSERT_TRUE(mega);
    auto second = s.add_machine(Kind::C64u, "Lab", std::string("lab"));
    EXPECT_EQ(s.default_machine(Kind::C64u)->id, *first);

    // A machine is left out of its own duplicate check, so changing only the case of its name
    // works.
    EXPECT_TRUE(s.rename_machine(*first, "DESK"));
    EXPECT_EQ(s.machine(*first)->name, "DESK");
    EXPECT_EQ(error_of(s.rename_machine(*second, "desk").error()), "a machine named “desk” already exists");
    EXPECT_EQ(error_of(s.set_address(*first, std::nullopt).error()), "a C64 Ultimate needs an address");
    EXPECT_TRUE(s.set_address(*mega, std::nullopt));
    EXPECT_EQ(error_of(s.set_drawer("nope", std::string("x")).error()), "the setup file has no machine with id nope");
}

TEST(SetupMachines, SameNanosecondGivesDifferentIdentifiers) {
    setup::Setup s;
    std::set<std::string> ids;
    for (int n = 0; n < 50; ++n)
        ids.insert(s.add_machine(Kind::Mega65, "M" + std::to_string(n), std::nullopt).value());
    // The set drops repeats, so 50 entries mean that 50 additions in quick succession gave 50
    // different ids.
    EXPECT_EQ(ids.size(), 50u);
}

TEST(SetupMachines, RemovingTheDefault) {
    setup::Setup s;
    const auto a = s.add_machine(Kind::C64u, "A", std::string("a")).value();
    const auto b = s.add_machine(Kind::C64u, "B", std::string("b")).value();
    const auto c = s.add_machine(Kind::C64u, "C", std::string("c")).value();
    // Copied, not kept as a pointer: a pointer into the document would be compared with itself
    // after the removal.
    const auto before = s.root().find("defaults") ? *s.root().find("defaults") : Value();
    EXPECT_EQ(s.remove_machine(b)->name, "B");
    EXPECT_EQ(*s.root().find("defaults"), before); // not the default: unchanged
    EXPECT_TRUE(s.remove_machine(a));
    EXPECT_EQ(s.default_machine(Kind::C64u)->id, c); // exactly one left becomes the default

    setup::Setup many;
    const auto x = many.add_machine(Kind::Apollo, "X", std::string("x")).value();
    many.add_machine(Kind::Apollo, "Y", std::string("y")).value();
    many.add_machine(Kind::Apollo, "Z", std::string("z")).value();
    EXPECT_TRUE(many.remove_machine(x));
    // Two machines remain, so neither is picked. The `defaults` object is then empty and goes as
    // well.
    EXPECT_EQ(many.default_machine(Kind::Apollo), std::nullopt);
    EXPECT_EQ(many.root().find("defaults"), nullptr);
}

TEST(SetupMachines, AdoptionMatchesAddressesAndNumbersNames) {
    setup::Setup s;
    const auto [id, added] = s.adopt_machine(Kind::C64u, std::string("U.Local"), "").value();
    EXPECT_TRUE(added);
    // The address matches "U.Local" once trimmed and with case ignored, so the existing id comes
    // back and the name "Other" is not used.
    EXPECT_EQ(s.adopt_machine(Kind::C64u, std::string(" u.local "), "Other").value(), std::pair(id, false));
    s.adopt_machine(Kind::C64u, std::string("b"), " ").value();
    s.adopt_machine(Kind::C64u, std::string("c"), "").value();
    std::vector<std::string> names;
    for (const auto& m : s.machines())
        names.push_back(m.name);
    // A blank name falls back to the kind's label, with the next number, from 2 on, when that
    // label is taken.
    EXPECT_EQ(names, (std::vector<std::string>{"C64 Ultimate", "C64 Ultimate 2", "C64 Ultimate 3"}));
    EXPECT_EQ(error_of(s.adopt_machine(Kind::Apollo, std::nullopt, "A").error()), "a Apollo needs an address");
}

TEST(SetupMachines, UnknownKindsAreInvisibleButBlockNamesAndIds) {
    auto s = parse(R"({"machines": [{"id": "m1", "name": "Box", "kind": "amiga"}, "junk"],
                     "defaults": {"c64u": "m2"}})");
    EXPECT_TRUE(s.machines().empty());
    EXPECT_EQ(error_of(s.entry_mut("m1").error()), "the setup file has no machine with id m1");
    EXPECT_EQ(error_of(s.add_machine(Kind::Mega65, "box", std::nullopt).error()),
              "a machine named “box” already exists");
    // The default names m2, which no entry has, so the answer is none rather than an error.
    EXPECT_EQ(s.default_machine(Kind::C64u), std::nullopt);
}

TEST(SetupMachines, DefaultOfAnotherKindIsNone) {
    auto s = parse(R"({"machines": [{"id": "m1", "name": "A", "kind": "apollo", "address": "a"}],
                     "defaults": {"c64u": "m1", "apollo": "m1"}})");
    EXPECT_EQ(s.default_machine(Kind::C64u), std::nullopt);
    EXPECT_EQ(s.default_machine(Kind::Apollo)->id, "m1");
}

TEST(SetupMachines, PasswordFlags) {
    auto s = parse(R"({"machines": [{"id": "m1", "name": "A", "kind": "c64u", "address": "a", "note": 1}]})");
    EXPECT_TRUE(s.set_has_password("m1", true));
    EXPECT_TRUE(s.set_password_trusts("m1", {"com.tamlorelabs.studio"}));
    EXPECT_EQ(s.machine("m1")->password_trusts, (std::vector<std::string>{"com.tamlorelabs.studio"}));
    EXPECT_TRUE(s.set_has_password("m1", false));
    // Clearing the flag also removes the list of trusts, while the unknown `note` member survives.
    EXPECT_EQ(s, parse(R"({"machines": [{"id": "m1", "name": "A", "kind": "c64u", "address": "a", "note": 1}]})"));
}

TEST(SetupMachines, NameComparisonIsFullUnicode) {
    // Case is folded beyond ASCII, and the no-break space in the next check is trimmed like an
    // ordinary one.
    EXPECT_TRUE(machines::same_name(" ÄRGER ", "ärger"));
    EXPECT_TRUE(machines::same_name("\u00A0Box", "box"));
    EXPECT_FALSE(machines::same_name("Box1", "Box"));
}

} // namespace
} // namespace run::setup
