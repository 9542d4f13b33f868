/*
 * Both macros evaluate their expression once into a local, and on failure make the enclosing
 * function return the moved-out error, so that function must itself return a std::expected whose
 * error type can take it.
 */
#pragma once

#include <expected>
#include <utility>

// Early return of the error of a std::expected. TAMLORE_TRY yields the contained value; it is a GNU
// statement expression, which g++ and clang both take.
#define TAMLORE_TRY(expression)                                                                                        \
    ({                                                                                                                 \
        auto tamlore_try_result_ = (expression);                                                                       \
        if (!tamlore_try_result_)                                                                                      \
            return std::unexpected(std::move(tamlore_try_result_).error());                                            \
        std::move(tamlore_try_result_).value();                                                                        \
    })

// For a std::expected<void, E>, where success leaves no value to hand on. The do/while (false)
// makes the expansion one statement that takes the trailing semicolon, so it can stand as the body
// of an if that has an else. The result stays inside the block, so several uses in one scope do
// not clash.
#define TAMLORE_TRY_VOID(expression)                                                                                   \
    do {                                                                                                               \
        auto tamlore_try_result_ = (expression);                                                                       \
        if (!tamlore_try_result_)                                                                                      \
            return std::unexpected(std::move(tamlore_try_result_).error());                                            \
    } while (false)
