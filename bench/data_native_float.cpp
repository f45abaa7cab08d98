// Native arithmetic beside the host's float operations it stands in for, one scalar call per item; `x_host`
// is the native loop's time as a multiple of the host loop's (the goal is within 3× for + − × / and the root).

#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_float.hpp"
#include "data/native/native_matrix.hpp"
#include "data/native/native_trig.hpp"
#include "support/native_words.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace ostwend::data;

// Measures native arithmetic, conversions, trigonometry and matrix work against the host's own
// float operations. Input lists of fixed seed are built first, and the host side gets the same
// words reinterpreted as float, or a list of equal length where its range differs. The run_
// helpers time one loop through the benchmark state; several then call report_against_host, which
// times native and host passes in turn and stores their ratio. The registrations at the end fix
// the reported names and order.
constexpr std::size_t COUNT = 4096;

// Ordinary magnitudes on both sides, so that neither side meets overflow or denormals.
const std::vector<NativeFloat>& words(std::uint32_t seed) {
    // Both lists are built on the first call and live until the program ends, so loops may keep
    // references to them. Seed 1 selects the first list and any other value the second.
    static const std::vector<NativeFloat> a = ostwend::support::native_words(1, COUNT, 100, 154);
    static const std::vector<NativeFloat> b = ostwend::support::native_words(2, COUNT, 100, 154);
    return seed == 1 ? a : b;
}

std::vector<float> host_floats(const std::vector<NativeFloat>& in) {
    std::vector<float> out;
    out.reserve(in.size());
    // The bits are copied, not converted, so host and native loops work on identical words.
    for (const NativeFloat x : in) out.push_back(std::bit_cast<float>(x.bits));
    return out;
}

template <typename Loop>
double pass_seconds(Loop& loop) {
    // steady_clock never runs backwards, so a change of the system time cannot distort a pass.
    const auto start = std::chrono::steady_clock::now();
    loop();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// `x_host`: the native loop's time as a multiple of the host loop's, each the best of many single passes taken
// alternately. A pass is short enough that most passes run uninterrupted on a busy machine, and both loops are
// timed alike (the benchmark's own time is a mean over its iterations, which a busy machine raises).
template <typename NativeLoop, typename HostLoop>
void report_against_host(benchmark::State& state, NativeLoop native_loop, HostLoop host_loop) {
    // The start values are far above any real pass, so the first run replaces them. With best
    // passes of 30 and 10 microseconds, x_host is 3.
    double native = 1e9;
    double host = 1e9;
    for (int run = 0; run < 300; ++run) {
        native = std::min(native, pass_seconds(native_loop));
        host = std::min(host, pass_seconds(host_loop));
    }
    state.counters["x_host"] = native / host;
}

// The ratio is taken after the state loop has ended, so its 300 passes per side don't enter the
// benchmark's own time. The lambdas capture the local lists by reference, which is sound because
// report_against_host finishes before they go out of scope.
template <typename Op, typename HostOp>
void run_native2(benchmark::State& state, Op op, HostOp host_op) {
    const auto& a = words(1);
    const auto& b = words(2);
    const auto ha = host_floats(a);
    const auto hb = host_floats(b);
    const auto native_loop = [&] {
        for (std::size_t i = 0; i < COUNT; ++i) benchmark::DoNotOptimize(op(a[i], b[i]));
    };
    for (auto _ : state) native_loop();
    // An item is one scalar call, so an iteration counts 4,096 of them.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * COUNT));
    report_against_host(state, native_loop, [&] {
        for (std::size_t i = 0; i < COUNT; ++i) benchmark::DoNotOptimize(host_op(ha[i], hb[i]));
    });
}

// Uses the same two lists as run_native2, so the host's and the native benchmark's item rates can
// be compared directly.
template <typename Op>
void run_host2(benchmark::State& state, Op op) {
    const auto a = host_floats(words(1));
    const auto b = host_floats(words(2));
    for (auto _ : state)
        for (std::size_t i = 0; i < COUNT; ++i) benchmark::DoNotOptimize(op(a[i], b[i]));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * COUNT));
}

// The returned loop holds the list by reference and the operation by value, so the list must
// outlive the loop. Callers that keep the loop pass a named vector or the static list from
// words(), never a temporary.
template <typename In, typename Op>
auto loop1(const std::vector<In>& in, Op op) {
    return [&in, op] {
        for (std::size_t i = 0; i < in.size(); ++i) benchmark::DoNotOptimize(op(in[i]));
    };
}
template <typename In, typename Op>
void run1(benchmark::State& state, const std::vector<In>& in, Op op) {
    // A temporary passed as in lives until the call to run1 ends, so the reference inside the loop
    // stays valid throughout.
    const auto loop = loop1(in, op);
    for (auto _ : state) loop();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Each host operation is defined once and used both by its own benchmark and as the yardstick for
// x_host, so the two can't drift apart.
constexpr auto HOST_ADD = [](float a, float b) { return a + b; };
constexpr auto HOST_SUB = [](float a, float b) { return a - b; };
constexpr auto HOST_MUL = [](float a, float b) { return a * b; };
constexpr auto HOST_DIV = [](float a, float b) { return a / b; };

// The same operations on the host unit set to truncate for the whole run (one scope, as a batch of work holds it).
template <typename Op, typename HostOp>
void run_host_unit2(benchmark::State& state, Op op, HostOp host_op) {
    const auto& a = words(1);
    const auto& b = words(2);
    const auto ha = host_floats(a);
    const auto hb = host_floats(b);
    // The host loop runs outside the scope, in the host's own mode.
    const auto native_loop = [&] {
        // Constructed once per pass, so its set-up and tear-down are spread over 4,096 operations.
        // It is destroyed when the pass returns, before report_against_host starts the next host
        // pass.
        const NativeHostUnit unit;
        for (std::size_t i = 0; i < COUNT; ++i) benchmark::DoNotOptimize(op(unit, a[i], b[i]));
    };
    for (auto _ : state) native_loop();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * COUNT));
    report_against_host(state, native_loop, [&] {
        for (std::size_t i = 0; i < COUNT; ++i) benchmark::DoNotOptimize(host_op(ha[i], hb[i]));
    });
}
// The unit reaches the operation as an argument, which ties each call to the scope opened in
// run_host_unit2.
void unit_add(benchmark::State& s) {
    run_host_unit2(s, [](const NativeHostUnit& u, NativeFloat a, NativeFloat b) { return u.plus(a, b); }, HOST_ADD);
}
void unit_sub(benchmark::State& s) {
    run_host_unit2(s, [](const NativeHostUnit& u, NativeFloat a, NativeFloat b) { return u.minus(a, b); }, HOST_SUB);
}
void unit_mul(benchmark::State& s) {
    run_host_unit2(s, [](const NativeHostUnit& u, NativeFloat a, NativeFloat b) { return u.mul(a, b); }, HOST_MUL);
}
void unit_div(benchmark::State& s) {
    run_host_unit2(s, [](const NativeHostUnit& u, NativeFloat a, NativeFloat b) { return u.div(a, b); }, HOST_DIV);
}

void native_add(benchmark::State& s) { run_native2(s, [](NativeFloat a, NativeFloat b) { return native_plus(a, b); }, HOST_ADD); }
void host_add(benchmark::State& s) { run_host2(s, HOST_ADD); }
void native_sub(benchmark::State& s) { run_native2(s, [](NativeFloat a, NativeFloat b) { return native_minus(a, b); }, HOST_SUB); }
void host_sub(benchmark::State& s) { run_host2(s, HOST_SUB); }
// The trailing underscore keeps the wrapper apart from the native_mul it calls; the registration
// restores the plain name.
void native_mul_(benchmark::State& s) { run_native2(s, [](NativeFloat a, NativeFloat b) { return native_mul(a, b); }, HOST_MUL); }
void host_mul(benchmark::State& s) { run_host2(s, HOST_MUL); }
void native_div_(benchmark::State& s) { run_native2(s, [](NativeFloat a, NativeFloat b) { return native_div(a, b); }, HOST_DIV); }
void host_div(benchmark::State& s) { run_host2(s, HOST_DIV); }

// std::sqrt returns NaN for negative input, so the host root is timed on magnitudes.
std::vector<float> host_magnitudes(const std::vector<NativeFloat>& in) {
    std::vector<float> out = host_floats(in);
    for (float& x : out) x = std::fabs(x);
    return out;
}
void native_sqrt_(benchmark::State& s) {
    const auto op = [](NativeFloat x) { return native_sqrt(x); };
    run1(s, words(1), op);
    const std::vector<float> in = host_magnitudes(words(1));
    // native_sqrt takes the words with their signs as they are, while the host takes their
    // magnitudes. Both lists outlive the loops: one is static and the other a local of this
    // function.
    report_against_host(s, loop1(words(1), op), loop1(in, [](float x) { return std::sqrt(x); }));
}
void host_sqrt(benchmark::State& s) { run1(s, host_magnitudes(words(1)), [](float x) { return std::sqrt(x); }); }
void native_libm_sqrt_(benchmark::State& s) {
    std::vector<NativeFloat> in = words(1);
    for (NativeFloat& x : in) x = native_abs(x);
    run1(s, in, [](NativeFloat x) { return native_libm_sqrt(x); });
}

// The last two arguments bound the exponent. At 156 a value stays below 2^30, so the host's cast
// to int32_t is always in range; outside it the cast would be undefined. At the low end values are
// under 1 and convert to 0.
std::vector<NativeFloat> integral_words() { return ostwend::support::native_words(3, COUNT, 120, 156); }
void native_to_int(benchmark::State& s) { run1(s, integral_words(), [](NativeFloat x) { return native_f32_to_i32(x); }); }
void host_to_int(benchmark::State& s) {
    run1(s, host_floats(integral_words()), [](float x) { return static_cast<std::int32_t>(x); });
}
std::vector<std::int32_t> integers() {
    std::vector<std::int32_t> out;
    // Shifting each word right by 0 to 30 places, chosen from its own bits, mixes large and small
    // integers, and the signed shift keeps negatives negative. For example, 0x40000000 leaves 1
    // modulo 31 and becomes 0x20000000.
    for (const NativeFloat x : ostwend::support::native_words(4, COUNT, 1, 255)) out.push_back(static_cast<std::int32_t>(x.bits) >> (x.bits % 31));
    return out;
}
void native_to_float(benchmark::State& s) { run1(s, integers(), [](std::int32_t n) { return native_i32_to_f32(n); }); }
void host_to_float(benchmark::State& s) { run1(s, integers(), [](std::int32_t n) { return static_cast<float>(n); }); }

// Angles of a few turns either way, where game code spends its sines.
std::vector<NativeFloat> angles() { return ostwend::support::native_words(5, COUNT, 110, 130); }
// Adding the two results makes the host compute both functions, as the single native call does.
constexpr auto HOST_SIN_COS = [](float x) { return std::sin(x) + std::cos(x); };
void native_sin_cos_(benchmark::State& s) {
    const std::vector<NativeFloat> in = angles();
    const auto op = [](NativeFloat x) { return native_sin_cos(x); };
    run1(s, in, op);
    const std::vector<float> host_in = host_floats(in);
    report_against_host(s, loop1(in, op), loop1(host_in, HOST_SIN_COS));
}
void host_sin_cos(benchmark::State& s) { run1(s, host_floats(angles()), HOST_SIN_COS); }
// Large arguments; the host's figure leaves out exponent 255, which it reads as infinity (the goal is within 10×).
std::vector<float> host_large_angles() { return host_floats(ostwend::support::native_words(6, COUNT, 135, 254)); }
void host_sin_cos_large(benchmark::State& s) { run1(s, host_large_angles(), HOST_SIN_COS); }
void native_sin_cos_large(benchmark::State& s) {
    // This list reaches exponent 255 and the host's stops at 254, so the ratio compares passes of
    // equal length and not the same values.
    const std::vector<NativeFloat> in = ostwend::support::native_words(6, COUNT, 135, 255);
    const auto op = [](NativeFloat x) { return native_sin_cos(x); };
    run1(s, in, op);
    const std::vector<float> host_in = host_large_angles();
    report_against_host(s, loop1(in, op), loop1(host_in, HOST_SIN_COS));
}
constexpr auto HOST_ATAN2 = [](float y, float x) { return std::atan2(y, x); };
// The first list supplies y and the second x, in the argument order of std::atan2.
void native_atan2_(benchmark::State& s) { run_native2(s, [](NativeFloat y, NativeFloat x) { return native_atan2(y, x); }, HOST_ATAN2); }
void host_atan2(benchmark::State& s) { run_host2(s, HOST_ATAN2); }
// Against the host's sine and cosine of as many angles of a few turns (the goal is within 2×).
void native_angle16_sin_cos(benchmark::State& s) {
    const std::vector<std::int32_t> in = integers();
    const auto op = [](std::int32_t a) { return angle16_sin_cos(a); };
    run1(s, in, op);
    const std::vector<float> host_in = host_floats(angles());
    report_against_host(s, loop1(in, op), loop1(host_in, HOST_SIN_COS));
}

NativeMat4 some_matrix() {
    const auto w = ostwend::support::native_words(7, 16, 120, 132);
    NativeMat4 m;
    // Words fill the matrix row by row: i = 6 lands in m[1][2].
    for (std::size_t i = 0; i < 16; ++i) m[i / 4][i % 4] = w[i];
    return m;
}
std::vector<NativeVec4> some_vectors() {
    // Four words per vector give 1,024 vectors, so an iteration of the vector benchmarks counts
    // 1,024 items and not 4,096.
    const auto w = ostwend::support::native_words(8, 4 * 1024, 120, 132);
    std::vector<NativeVec4> out(1024);
    for (std::size_t i = 0; i < w.size(); ++i) out[i / 4][i % 4] = w[i];
    return out;
}
void native_vec4_mul(benchmark::State& s) {
    const NativeMat4 m = some_matrix();
    run1(s, some_vectors(), [&](const NativeVec4& v) { return native_vec4_mul_mat4(m, v); });
}
// Uses the same matrix and vectors as native_vec4_mul, so the two figures differ only by the
// routine called.
void vu_vec4_mul(benchmark::State& s) {
    const NativeMat4 m = some_matrix();
    run1(s, some_vectors(), [&](const NativeVec4& v) { return vu_vec4_mul_mat4(m, v); });
}
void vu_rotate(benchmark::State& s) {
    const NativeMat4 m = some_matrix();
    run1(s, angles(), [&](NativeFloat a) { return vu_rotate_matrix(m, 2, a); });
}
// The word-by-word rule at the flags it ships with: a fault only the optimiser makes (the test builds carry
// sanitizers) fails the run here.
void vu_rotate_exact(benchmark::State& s) {
    const NativeMat4 m = some_matrix();
    const std::vector<NativeFloat> in = angles();
    // The check covers 3 axes times 4,096 angles before any timing. A mismatch returns early, so
    // no time is reported for a rule that gives wrong results. The timed run then uses axis 2,
    // like vu_rotate.
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        for (const NativeFloat a : in)
            if (vu_rotate_matrix_exact(m, axis, a) != vu_rotate_matrix(m, axis, a)) {
                s.SkipWithError("the word rule and the host unit disagree");
                return;
            }
    run1(s, in, [&](NativeFloat a) { return vu_rotate_matrix_exact(m, 2, a); });
}

}  // namespace

// Each host benchmark is registered before its native counterpart, which puts the pair next to
// each other in the report.
BENCHMARK(host_add);
BENCHMARK(native_add);
BENCHMARK(host_sub);
BENCHMARK(native_sub);
BENCHMARK(host_mul);
BENCHMARK(native_mul_)->Name("native_mul");
BENCHMARK(host_div);
BENCHMARK(native_div_)->Name("native_div");
BENCHMARK(unit_add)->Name("native_host_unit_add");
BENCHMARK(unit_sub)->Name("native_host_unit_sub");
BENCHMARK(unit_mul)->Name("native_host_unit_mul");
BENCHMARK(unit_div)->Name("native_host_unit_div");
BENCHMARK(host_sqrt);
BENCHMARK(native_sqrt_)->Name("native_sqrt");
BENCHMARK(native_libm_sqrt_)->Name("native_libm_sqrt");
BENCHMARK(host_to_int);
BENCHMARK(native_to_int);
BENCHMARK(host_to_float);
BENCHMARK(native_to_float);
BENCHMARK(host_sin_cos);
BENCHMARK(native_sin_cos_)->Name("native_sin_cos");
BENCHMARK(host_sin_cos_large);
BENCHMARK(native_sin_cos_large);
BENCHMARK(native_angle16_sin_cos);
BENCHMARK(host_atan2);
BENCHMARK(native_atan2_)->Name("native_atan2");
BENCHMARK(native_vec4_mul);
BENCHMARK(vu_vec4_mul);
BENCHMARK(vu_rotate);
BENCHMARK(vu_rotate_exact);
