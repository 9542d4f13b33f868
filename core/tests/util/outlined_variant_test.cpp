#include <core/outlined_variant.hpp>
#include <core/outlined_variant_body.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace outlined_test {

// Counts live instances, so a double destruction or a lost one shows; copies throw when asked to.
struct Counted {
    static inline int live = 0;
    static inline bool copies_throw = false;
    int value = 0;
    Counted() { ++live; }
    explicit Counted(int v) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) {
        if (copies_throw)
            throw std::runtime_error("copy refused");
        ++live;
    }
    Counted(Counted&& other) noexcept : value(other.value) { ++live; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --live; }
};

struct Empty {};
struct Text {
    std::string text;
};

using Variant = std::variant<Empty, Text, Counted, std::vector<int>, std::shared_ptr<const std::string>>;
struct Message : core::Outlined<Variant> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

} // namespace outlined_test

template class core::Outlined<outlined_test::Variant>;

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
        EXPECT_EQ(Counted::live, 3); // a, b (moved from, still holding one) and d; c holds none
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(OutlinedVariant, AFailedCopyAssignmentLeavesTheTargetAsItWas) {
    Counted::live = 0;
    {
        Message source{Counted{3}};
        Message target{Text{"kept"}};
        Counted::copies_throw = true;
        EXPECT_THROW(target = source, std::runtime_error);
        EXPECT_THROW(Message{source}, std::runtime_error);
        Counted::copies_throw = false;
        ASSERT_TRUE(std::holds_alternative<Text>(target));
        EXPECT_EQ(std::get<Text>(target).text, "kept");
    }
    EXPECT_EQ(Counted::live, 0);
}

} // namespace outlined_test
