/*
 * Shortens error handling in functions that themselves return a std::expected. The argument is
 * evaluated once and kept in a local, then tested, and an error is moved out to the caller. The
 * value form relies on statement expressions, a GNU extension, to return from inside an
 * expression.
 */
#pragma once

#include <expected>
#include <utility>

// Early return of the error of a std::expected; the value form yields the contained value.
#define CBM_TRY(expression)                                                                                  \
    ({                                                                                                       \
        auto cbm_try_result_ = (expression);                                                                 \
        if (!cbm_try_result_)                                                                                \
            return std::unexpected(std::move(cbm_try_result_).error());                                      \
        std::move(cbm_try_result_).value();                                                                  \
    })

// For results whose value is not needed. The do-while wrapper makes it a single statement, so it
// also fits an if without braces.
#define CBM_TRY_VOID(expression)                                                                             \
    do {                                                                                                     \
        auto cbm_try_result_ = (expression);                                                                 \
        if (!cbm_try_result_)                                                                                \
            return std::unexpected(std::move(cbm_try_result_).error());                                      \
    } while (false)
