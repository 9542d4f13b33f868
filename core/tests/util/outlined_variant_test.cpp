/*
 * Checks that a wrapper around std::variant behaves like the variant itself when it is built,
 * copied, moved, assigned and visited. Small derived structs stand for the message types a program
 * would define, and their alternatives are chosen to expose mistakes: one counts its live
 * instances, one throws when copied on request, and one can leave the variant without a value. The
 * counter and the throw switch are static and shared by the tests, so a test that uses them must
 * set the starting value and restore the switch.
 */
#include <core/outlined_variant.hpp>
#include <core/outlined_variant_body.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace outlined_test {

// Counts live instances, so a double destruction or a lost one shows; copies throw when asked to.
struct Counted {
    static inline int live = 0;
    static inline bool copies_throw = false;
    int value = 0;
    Counted() { ++live; }
    explicit Counted(int v) : value(v) { ++live; }
    // Throws before counting: an object whose constructor throws is never destroyed, so counting
    // it first would leave the total one too high.
    Counted(const Counted& other) : value(other.value) {
        if (copies_throw)
            throw std::runtime_error("copy refused");
        ++live;
    }
    // A moved-from instance still exists and is destroyed later, so a move adds one as well. Being
    // noexcept matters too: std::variant then copies into a temporary before it touches the target
    // of a copy assignment, which is what keeps the old value when the copy throws.
    Counted(Counted&& other) noexcept : value(other.value) { ++live; }
    // Assignment changes the value of an instance that already exists, so the count stays as it
    // is.
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --live; }
};

// Being the first alternative, this is what a default-constructed Message holds, at index 0.
struct Empty {};
struct Text {
    std::string text;
};

using Variant = std::variant<Empty, Text, Counted, std::vector<int>, std::shared_ptr<const std::string>>;
// The derived type's implicit assignment operators would hide those of the base, so both using
// lines are needed to build from, and assign, a bare alternative.
struct Message : core::Outlined<Variant> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

// Made from values that only convert to an alternative, or in place: those go to the standard variant.
using Converting = std::variant<std::monostate, std::string, int>;
struct Value : core::Outlined<Converting> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

// Its copy throws and it has no move, so a failed emplace leaves the variant without a value.
struct Fragile {
    // Declaring the copy constructor suppresses the implicit default one, so it has to be asked
    // for.
    Fragile() = default;
    Fragile(const Fragile&) { throw std::runtime_error("copy refused"); }
};
using Breakable = std::variant<int, Fragile>;
struct Brittle : core::Outlined<Breakable> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

} // namespace outlined_test

// An explicit instantiation must stand in a namespace that encloses the template's own, which is
// why outlined_test is closed above and opened again below.
template class core::Outlined<outlined_test::Variant>;
template class core::Outlined<outlined_test::Converting>;
template class core::Outlined<outlined_test::Breakable>;

namespace outlined_test {

TEST(OutlinedVariant, CopiesAndMovesKeepTheAlternativeAndItsValue) {
    Message text{Text{std::string(100, 'x')}};
    Message copy = text;
    ASSERT_TRUE(std::holds_alternative<Text>(copy));
    EXPECT_EQ(std::get<Text>(copy).text, std::string(100, 'x'));
    EXPECT_EQ(std::get<Text>(text).text, std::string(100, 'x')) << "the source of a copy is untouched";

    Message moved = std::move(copy);
    EXPECT_EQ(std::get<Text>(moved).text, std::string(100, 'x'));

    Message numbers{std::vector<int>{1, 2, 3}};
    Message target;
    EXPECT_EQ(target.index(), 0u);
    target = numbers;
    EXPECT_EQ(std::get<std::vector<int>>(target), (std::vector<int>{1, 2, 3}));
    target = std::move(moved);
    EXPECT_EQ(std::get<Text>(target).text, std::string(100, 'x'));

    auto shared = std::make_shared<const std::string>("shared");
    Message pointer{shared};
    Message pointer_copy = pointer;
    // The three owners are the local pointer and the two messages; a count of 2 would mean that
    // the copy did not share ownership.
    EXPECT_EQ(shared.use_count(), 3);
    pointer_copy = Message{Empty{}};
    EXPECT_EQ(shared.use_count(), 2);
}

TEST(OutlinedVariant, EveryInstanceIsDestroyedOnceAcrossCopiesMovesAndAssignments) {
    Counted::live = 0;
    {
        Message a{Counted{7}};
        Message b = a;
        Message c = std::move(b);
        Message d{Text{"replaced"}};
        d = c;
        d = d; // self-assignment keeps the value
        EXPECT_EQ(std::get<Counted>(d).value, 7);
        c = Message{Empty{}};
        a = std::move(a);
        EXPECT_EQ(std::get<Counted>(a).value, 7);
        // The count runs: a makes 1, b 2, and c 3, because b keeps its moved-from instance.
        // Assigning c to d makes 4, and emptying c brings it back to 3.
        EXPECT_EQ(Counted::live, 3); // a, b (moved from, still holding one) and d; c holds none
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(OutlinedVariant, MadeFromAnAlternativeCopiesLvaluesAndMovesRvalues) {
    Counted::live = 0;
    {
        Counted counted{5};
        Message copied = counted;
        EXPECT_EQ(std::get<Counted>(copied).value, 5);
        const Counted constant{6};
        Message from_const{constant};
        EXPECT_EQ(std::get<Counted>(from_const).value, 6);
        // Moving from a const object gives a const rvalue, which the move constructor cannot take,
        // so this must compile and copy.
        Message from_const_rvalue{std::move(constant)};
        EXPECT_EQ(std::get<Counted>(from_const_rvalue).value, 6);
        // Two named instances and the three messages made from them; temporaries are already gone.
        EXPECT_EQ(Counted::live, 5);

        Text text{std::string(100, 'y')};
        Message kept{text};
        EXPECT_EQ(text.text, std::string(100, 'y')) << "an lvalue is copied";
        Message moved{std::move(text)};
        EXPECT_EQ(std::get<Text>(moved).text, std::string(100, 'y'));
        EXPECT_TRUE(text.text.empty()) << "an rvalue is moved";

        auto shared = std::make_shared<const std::string>("shared");
        std::vector<Message> messages{shared, Empty{}, std::vector<int>{4, 5}, Counted{8}};
        // The initializer list held a copy of its own until the end of the declaration; what
        // remains is the local pointer and the first message.
        EXPECT_EQ(shared.use_count(), 2);
        EXPECT_EQ(messages[0].index(), 4u);
        EXPECT_EQ(messages[1].index(), 0u);
        EXPECT_EQ(std::get<std::vector<int>>(messages[2]), (std::vector<int>{4, 5}));
        EXPECT_EQ(std::get<Counted>(messages[3]).value, 8);

        Message assigned;
        assigned = counted;
        EXPECT_EQ(std::get<Counted>(assigned).value, 5);
        assigned = Text{"now text"};
        EXPECT_EQ(std::get<Text>(assigned).text, "now text");
        assigned = std::vector<int>{9};
        EXPECT_EQ(std::get<std::vector<int>>(assigned), std::vector<int>{9});
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(OutlinedVariant, ValuesThatConvertToAnAlternativeAndInPlaceConstructionStillWork) {
    // Initialising with an equals sign works only if the converting constructor is not explicit.
    Value text = "converted";
    EXPECT_EQ(std::get<std::string>(text), "converted");
    Value number = 7;
    EXPECT_EQ(std::get<int>(number), 7);
    // The arguments go on to the string's constructor, which repeats 'z' three times.
    Value in_place{std::in_place_type<std::string>, 3u, 'z'};
    EXPECT_EQ(std::get<std::string>(in_place), "zzz");
    Value by_index{std::in_place_index<2>, 11};
    EXPECT_EQ(std::get<int>(by_index), 11);

    // The held int is replaced by another alternative; the literal is no alternative itself and
    // converts to the string.
    number = "now a string";
    EXPECT_EQ(std::get<std::string>(number), "now a string");
    number = 3;
    EXPECT_EQ(std::get<int>(number), 3);
    number = std::monostate{};
    EXPECT_EQ(number.index(), 0u);
}

TEST(OutlinedVariant, AFailedCopyAssignmentLeavesTheTargetAsItWas) {
    Counted::live = 0;
    {
        Message source{Counted{3}};
        Message target{Text{"kept"}};
        // Only EXPECT checks stand between here and the reset below: an ASSERT that failed would
        // return early and leave copies throwing for later tests.
        Counted::copies_throw = true;
        EXPECT_THROW(target = source, std::runtime_error);
        EXPECT_THROW(Message{source}, std::runtime_error);
        // Built from an int, which does not consult the switch; only the copies made from it
        // throw.
        const Counted alternative{4};
        EXPECT_THROW(Message{alternative}, std::runtime_error);
        EXPECT_THROW(target = alternative, std::runtime_error);
        Counted::copies_throw = false;
        ASSERT_TRUE(std::holds_alternative<Text>(target));
        EXPECT_EQ(std::get<Text>(target).text, "kept");
    }
    EXPECT_EQ(Counted::live, 0);
}

// A visitor that says which alternative it was handed and how: (name, "&" / "const&" / "&&").
struct Seen {
    std::string name;
    std::string category;
};
struct Naming {
    static std::string name(const Empty&) { return "empty"; }
    static std::string name(const Text& text) { return "text " + text.text; }
    static std::string name(const Counted& counted) { return "counted " + std::to_string(counted.value); }
    static std::string name(const std::vector<int>& numbers) { return "numbers " + std::to_string(numbers.size()); }
    static std::string name(const std::shared_ptr<const std::string>& shared) { return "shared " + *shared; }
    // Wins over the const overload for a changeable lvalue, because it binds without adding const.
    template <class T> Seen operator()(T& value) const { return {name(value), "&"}; }
    template <class T> Seen operator()(const T& value) const { return {name(value), "const&"}; }
    // Without the constraint, T&& would also accept lvalues, for which T is deduced as a reference
    // type; excluding references leaves only rvalues.
    template <class T> Seen operator()(T&& value) const requires(!std::is_reference_v<T>) {
        return {name(value), "&&"};
    }
};

TEST(OutlinedVariant, VisitHandsTheHeldAlternativeWithTheMessagesConstnessAndValueCategory) {
    struct Case {
        Message message;
        std::string name;
    };
    std::vector<Case> cases;
    cases.push_back({Message{Empty{}}, "empty"});
    cases.push_back({Message{Text{"hello"}}, "text hello"});
    cases.push_back({Message{Counted{4}}, "counted 4"});
    cases.push_back({Message{std::vector<int>{1, 2}}, "numbers 2"});
    cases.push_back({Message{std::make_shared<const std::string>("s")}, "shared s"});
    // Binds by reference so that the message can be visited as a changeable lvalue. The rvalue
    // visit can still expect the same name afterwards because the visitor only reads the value.
    for (auto& [message, name] : cases) {
        Seen lvalue = core::visit(Naming{}, message);
        EXPECT_EQ(lvalue.name, name);
        EXPECT_EQ(lvalue.category, "&");
        const Message& constant = message;
        Seen seen_const = core::visit(Naming{}, constant);
        EXPECT_EQ(seen_const.name, name);
        EXPECT_EQ(seen_const.category, "const&");
        Seen rvalue = core::visit(Naming{}, std::move(message));
        EXPECT_EQ(rvalue.name, name);
        EXPECT_EQ(rvalue.category, "&&");
    }
}

TEST(OutlinedVariant, VisitCanChangeOrTakeTheAlternativeAndReturnNothingOrAReference) {
    Message message{Text{std::string(50, 'a')}};
    core::visit(
        [](auto& value) {
            // The visitor is compiled for all the alternatives, so code that fits only Text has to
            // be discarded at compile time for the others.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Text>)
                value.text = "changed";
        },
        message);
    EXPECT_EQ(std::get<Text>(message).text, "changed");

    std::string taken = core::visit(
        [](auto&& value) -> std::string {
            // A named rvalue reference is itself an lvalue, so the text is only moved out because
            // of the std::move in this branch.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Text>)
                return std::move(value.text);
            return "";
        },
        std::move(message));
    EXPECT_EQ(taken, "changed");
    EXPECT_TRUE(std::get<Text>(message).text.empty()) << "the visitor moved the text out";

    Message numbers{std::vector<int>{7}};
    // The other alternatives need something to return by reference; being static, it outlives the
    // call and needs no capture.
    static std::vector<int> none;
    std::vector<int>& held = core::visit(
        [](auto& value) -> std::vector<int>& {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::vector<int>>)
                return value;
            return none;
        },
        numbers);
    // Equal addresses prove that the visit passed the reference through and did not hand back a
    // copy.
    EXPECT_EQ(&held, &std::get<std::vector<int>>(numbers));
}

TEST(OutlinedVariant, VisitingAMessageLeftWithoutAValueThrowsAsStdVisitDoes) {
    Brittle brittle{1};
    EXPECT_EQ(core::visit([](const auto&) { return 1; }, brittle), 1);
    Fragile fragile;
    // Emplacing destroys the held int before it builds the new alternative; when that copy throws,
    // there is nothing to go back to.
    EXPECT_THROW(brittle.emplace<Fragile>(fragile), std::runtime_error);
    ASSERT_TRUE(brittle.valueless_by_exception());
    EXPECT_THROW(core::visit([](const auto&) { return 1; }, brittle), std::bad_variant_access);
    EXPECT_THROW(core::visit([](const auto&) { return 1; }, std::as_const(brittle)), std::bad_variant_access);
}

} // namespace outlined_test
