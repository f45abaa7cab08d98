#pragma once

// Operators over NativeFloat for formulas written in native arithmetic: + − × / are native_plus,
// native_minus, native_mul and native_div, and unary − flips the sign bit. C++ keeps the grouping exactly
// as parenthesised, which the console's results depend on (no operation is associative). Bring them in
// with `using namespace ostwend::data::native_operators;` inside a function body.

#include "data/native/native_float.hpp"

namespace ostwend::data::native_operators {

constexpr NativeFloat operator+(NativeFloat a, NativeFloat b) { return native_plus(a, b); }
constexpr NativeFloat operator-(NativeFloat a, NativeFloat b) { return native_minus(a, b); }
constexpr NativeFloat operator*(NativeFloat a, NativeFloat b) { return native_mul(a, b); }
constexpr NativeFloat operator/(NativeFloat a, NativeFloat b) { return native_div(a, b); }
constexpr NativeFloat operator-(NativeFloat a) { return native_negate(a); }

}  // namespace ostwend::data::native_operators
