// Early return of a failed std::expected: OSTWEND_PROTOCOL_TRY(var, expr) binds expr's result to var and returns
// its error, unchanged, from the enclosing function when it holds one.
#pragma once

#include <expected>

#define OSTWEND_PROTOCOL_TRY(var, expr) \
    auto var = (expr);                  \
    if (!var) return std::unexpected(var.error())
