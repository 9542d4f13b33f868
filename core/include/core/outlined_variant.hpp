#pragma once

// A std::variant whose construction, copy, move and destruction are compiled once. With dozens of
// alternatives, each of those expands into thousands of small standard-library functions (every
// alternative's constructor walks the variant's nested unions), and inline they are compiled again in every
// unit that makes or copies one. A type `Outlined<V>` is instantiated explicitly in one source file, which
// includes outlined_variant_body.hpp and says `template class core::Outlined<V>;`; everywhere else its
// members are only called. The header that defines the type says `extern template class core::Outlined<V>;`
// after it: in a unity unit the members' bodies, included for the one source that instantiates them, are
// visible to all its other sources, and without that declaration the unit would instantiate them again for
// every other outlined type it uses.
//
// Made from one of its alternatives (`Message{msg::Save{}}`, or a `msg::Save` returned as a Message), it
// passes the alternative's index and address to a constructor compiled with the others. Anything else a
// variant can be made from or assigned (in-place tags, values that convert to an alternative) goes to the
// standard variant as before.

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace core {

namespace outlined_detail {

// The index of T among the alternatives, or their count when T is not exactly one of them once. The
// compiler's own __is_same keeps this to one expression per type asked about, where std::is_same_v would
// instantiate a template for each alternative and each type.
template <class T, class Variant> inline constexpr std::size_t index_of = 0;
template <class T, class... Alternatives>
inline constexpr std::size_t index_of<T, std::variant<Alternatives...>> = [] {
    constexpr std::size_t count = sizeof...(Alternatives);
    constexpr bool same[] = {__is_same(T, Alternatives)...};
    std::size_t found = count;
    for (std::size_t i = 0; i < count; ++i) {
        if (!same[i])
            continue;
        if (found != count)
            return count;
        found = i;
    }
    return found;
}();

template <class T, class Variant>
concept Alternative = index_of<std::remove_cvref_t<T>, Variant> < std::variant_size_v<Variant>;

// What is handed to the standard variant: several arguments (in-place construction), or one that is neither
// an alternative nor a variant (those are copied and moved by the members below).
template <class Variant, class... Args>
concept ForVariant =
    sizeof...(Args) != 0 && (sizeof...(Args) != 1 || (!Alternative<Args, Variant> && ...)) &&
    (!std::is_base_of_v<Variant, std::remove_cvref_t<Args>> && ...) && std::is_constructible_v<Variant, Args...>;

struct CopyFrom {};
struct MoveFrom {};
// An lvalue or a const value is copied, anything else moved.
template <class T>
using SourceOf = std::conditional_t<std::is_lvalue_reference_v<T> || std::is_const_v<std::remove_reference_t<T>>,
                                    CopyFrom, MoveFrom>;

} // namespace outlined_detail

template <class Variant> class Outlined : public Variant {
  public:
    Outlined();
    Outlined(const Outlined& other);
    Outlined(Outlined&& other) noexcept;
    Outlined& operator=(const Outlined& other);
    Outlined& operator=(Outlined&& other) noexcept;
    ~Outlined();

    template <outlined_detail::Alternative<Variant> T>
    Outlined(T&& value)
        : Outlined(outlined_detail::SourceOf<T>{}, outlined_detail::index_of<std::remove_cvref_t<T>, Variant>,
                   std::addressof(value)) {}

    template <outlined_detail::Alternative<Variant> T> Outlined& operator=(T&& value) {
        return *this = Outlined(std::forward<T>(value));
    }

    template <class... Args>
    requires outlined_detail::ForVariant<Variant, Args...>
    explicit(sizeof...(Args) != 1 || !(std::is_convertible_v<Args, Variant> && ...)) Outlined(Args&&... args)
        : Variant(std::forward<Args>(args)...) {}

    template <class T>
    requires(!outlined_detail::Alternative<T, Variant> && !std::is_base_of_v<Variant, std::remove_cvref_t<T>> &&
             std::is_assignable_v<Variant&, T>) Outlined&
    operator=(T&& value) {
        static_cast<Variant&>(*this) = std::forward<T>(value);
        return *this;
    }

    // The address of the alternative held, or null when there is none; core::visit reads it.
    void* held() noexcept;
    const void* held() const noexcept;

  private:
    Outlined(outlined_detail::CopyFrom, std::size_t index, const void* value);
    Outlined(outlined_detail::MoveFrom, std::size_t index, void* value);
};

namespace outlined_detail {

// The variant under a type derived from Outlined; only named, never called.
template <class Variant> Variant variant_of(const Outlined<Variant>&);
template <class T>
using VariantOf = decltype(outlined_detail::variant_of(std::declval<const std::remove_cvref_t<T>&>()));
template <class T>
concept IsOutlined = requires {
    typename VariantOf<T>;
};

// To, with the constness and value category of From.
template <class From, class To>
using Like = std::conditional_t<std::is_lvalue_reference_v<From>,
                                std::conditional_t<std::is_const_v<std::remove_reference_t<From>>, const To&, To&>,
                                std::conditional_t<std::is_const_v<std::remove_reference_t<From>>, const To&&, To&&>>;

template <class Result, class Visitor, class Message, std::size_t I> Result visit_at(Visitor&& visitor, void* value) {
    using Alternative = std::variant_alternative_t<I, VariantOf<Message>>;
    using Argument = Like<Message&&, Alternative>;
    static_assert(
        std::is_same_v<
            decltype(std::forward<Visitor>(visitor)(static_cast<Argument>(*static_cast<Alternative*>(value)))), Result>,
        "the visitor returns the same type for every alternative");
    return std::forward<Visitor>(visitor)(static_cast<Argument>(*static_cast<Alternative*>(value)));
}

} // namespace outlined_detail

// std::visit for one Outlined message, without the standard variant's machinery: that reaches alternative i
// through i nested unions, in every unit that visits. Here each alternative costs one call of the visitor,
// and the address of the alternative held comes from Outlined::held, compiled once.
template <class Visitor, class Message>
requires outlined_detail::IsOutlined<Message>
decltype(auto) visit(Visitor&& visitor, Message&& message) {
    using Variant = outlined_detail::VariantOf<Message>;
    constexpr std::size_t count = std::variant_size_v<Variant>;
    using Result = decltype(std::declval<Visitor>()(
        std::declval<outlined_detail::Like<Message&&, std::variant_alternative_t<0, Variant>>>()));
    using Entry = Result (*)(Visitor&&, void*);
    static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Entry, count>{&outlined_detail::visit_at<Result, Visitor, Message, I>...};
    }
    (std::make_index_sequence<count>{});
    void* value = const_cast<void*>(static_cast<const void*>(message.held()));
    if (value == nullptr)
        throw std::bad_variant_access();
    return table[message.index()](std::forward<Visitor>(visitor), value);
}

} // namespace core
