/*
 * Adds a stereo reverb that works at half the sample rate. Input samples enter a history, a 39-tap
 * half-band filter feeds the core on every other frame, and the core's output, with zeros in
 * between, passes the same filter back to the full rate. process_reverb handles one frame;
 * process_reverb_frames handles runs of up to 256 and does each stage for the whole run. Both
 * leave the histories, phase and work address in the same state, so calls to them can be mixed,
 * and a change to the arithmetic of one must be made in the other.
 */
#include "audio/reverb.hpp"

#include "audio/saturate.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ostwend::audio {
namespace {

// Half-band taps: the odd taps other than the centre are zero, so only these are summed.
constexpr std::array<std::int32_t, 20> EVEN_TAPS = {-1,  2,     -10,  35,    -103, 266, -616, 1332, -2960, 10246,
                                                    10246, -2960, 1332, -616, 266,  -103, 35,   -10,  2,     -1};
// The taps add up to 32766, just under 32768, so a steady input of 10000 comes out of the 15-bit
// shift as 9999. Their absolute values add up to 47526, which times 32768 still fits in 32 bits.
constexpr std::int32_t CENTRE_TAP = 16384;


// Each sample is stored twice, REVERB_HISTORY places apart, so the window that starts at next is
// always one unbroken stretch. At next 38 the sample goes to 38 and 77, and next returns to 0, now
// the oldest place.
void push_sample(ReverbHistory& h, std::int32_t sample) {
    h.samples[h.next] = sample;
    h.samples[h.next + REVERB_HISTORY] = sample;
    if (++h.next == REVERB_HISTORY) h.next = 0;
}

std::int32_t half_band_sum(const ReverbHistory& h) {
    const std::int32_t* w = h.samples.data() + h.next;  // oldest first
    std::int32_t sum = w[19] * CENTRE_TAP;
    sum += w[0] * EVEN_TAPS[0] + w[2] * EVEN_TAPS[1] + w[4] * EVEN_TAPS[2] + w[6] * EVEN_TAPS[3] +
           w[8] * EVEN_TAPS[4] + w[10] * EVEN_TAPS[5] + w[12] * EVEN_TAPS[6] + w[14] * EVEN_TAPS[7] +
           w[16] * EVEN_TAPS[8] + w[18] * EVEN_TAPS[9];
    sum += w[20] * EVEN_TAPS[10] + w[22] * EVEN_TAPS[11] + w[24] * EVEN_TAPS[12] + w[26] * EVEN_TAPS[13] +
           w[28] * EVEN_TAPS[14] + w[30] * EVEN_TAPS[15] + w[32] * EVEN_TAPS[16] + w[34] * EVEN_TAPS[17] +
           w[36] * EVEN_TAPS[18] + w[38] * EVEN_TAPS[19];
    return sum;
}

std::int32_t half_band(ReverbHistory& h, std::int32_t sample) {
    push_sample(h, sample);
    return half_band_sum(h);
}

// Both factors must be within 16 bits for the product to fit. The shift rounds down, so -1 times 1
// gives -1, not 0.
std::int32_t mul15(std::int32_t a, std::int32_t b) { return (a * b) >> 15; }

// Tap sites in the order the core reads and writes them.
enum Tap : std::uint8_t {
    LSAME_PREV, LSAME_DELAY, LSAME, RSAME_PREV, RSAME_DELAY, RSAME,
    LDIFF_PREV, LDIFF_DELAY, LDIFF, RDIFF_PREV, RDIFF_DELAY, RDIFF,
    LCOMB1, LCOMB2, LCOMB3, LCOMB4, RCOMB1, RCOMB2, RCOMB3, RCOMB4,
    LAPF1_READ, LAPF1, RAPF1_READ, RAPF1, LAPF2_READ, LAPF2, RAPF2_READ, RAPF2,
    TAP_COUNT,
};

// Turns the address registers into offsets from the work address, each register unit being four
// samples. Offsets are reduced to 0..length-1, negative ones from the top: -1 in a work area of
// 1000 becomes 999. The registers and length used are kept beside them so that callers can tell
// when to rebuild. The work area must not be empty, as its length is the divisor.
void make_taps(ReverbUnit& u) {
    ReverbTaps& t = u.taps;
    t.registers = u.registers;
    t.length = u.work.size();
    const auto n = static_cast<std::int64_t>(t.length);
    const auto reduce = [n](std::int64_t x) {
        x %= n;
        return static_cast<std::uint32_t>(x < 0 ? x + n : x);
    };
    const auto r = [&u](ReverbRegister reg) { return std::int64_t{u.registers[reg]} * 4; };
    // The entries must stay in the order of Tap, which indexes them. The cross pair swaps its
    // delay sites: LDIFF_DELAY comes from D_RDIFF and RDIFF_DELAY from D_LDIFF, which carries each
    // side's echo to the other.
    const std::array<std::int64_t, TAP_COUNT> raw = {
        r(M_LSAME) - 1, r(D_LSAME), r(M_LSAME), r(M_RSAME) - 1, r(D_RSAME), r(M_RSAME),
        r(M_LDIFF) - 1, r(D_RDIFF), r(M_LDIFF), r(M_RDIFF) - 1, r(D_LDIFF), r(M_RDIFF),
        r(M_LCOMB1), r(M_LCOMB2), r(M_LCOMB3), r(M_LCOMB4), r(M_RCOMB1), r(M_RCOMB2), r(M_RCOMB3), r(M_RCOMB4),
        r(M_LAPF1) - r(D_APF1), r(M_LAPF1), r(M_RAPF1) - r(D_APF1), r(M_RAPF1),
        r(M_LAPF2) - r(D_APF2), r(M_LAPF2), r(M_RAPF2) - r(D_APF2), r(M_RAPF2),
    };
    for (std::size_t i = 0; i < TAP_COUNT; ++i) t.offsets[i] = reduce(raw[i]);
}

// A view of the unit for a single run: base is copied when it is made, so it does not follow a
// later step of the address. The address must already be below the length.
struct Core {
    ReverbUnit& u;
    std::uint32_t n = static_cast<std::uint32_t>(u.work.size());
    std::uint32_t base = static_cast<std::uint32_t>(u.current_address);

    std::int32_t vol(ReverbRegister r) const { return static_cast<std::int16_t>(u.registers[r]); }
    std::size_t index(std::uint32_t offset) const {
        // Base and offset are both below n, so one subtraction is enough to wrap.
        const std::uint32_t i = base + offset;
        return i >= n ? i - n : i;
    }
    std::int32_t at(std::uint32_t offset) const { return u.work[index(offset)]; }
    void put(std::uint32_t offset, std::int32_t v) { u.work[index(offset)] = static_cast<std::int16_t>(v); }
    std::int32_t at(Tap t) const { return at(u.taps.offsets[t]); }
    void put(Tap t, std::int32_t v) { put(u.taps.offsets[t], v); }

    // Moves the previous output part of the way towards the input plus the wall echo. With input
    // 1000, no echo, previous 200 and V_IIR 0x4000, the difference is 800, half of it is added and
    // 600 is stored. The work address advances by one each run, so the prev site, one place below
    // the target, holds what the last run wrote.
    void reflect(Tap prev, Tap delay, Tap target, std::int32_t in) {
        const std::int32_t p = at(prev);
        const std::int32_t t = clamp16(in + mul15(at(delay), vol(V_WALL)) - p);
        put(target, clamp16(p + mul15(t, vol(V_IIR))));
    }

    std::int32_t comb_sum(Tap c1, Tap c2, Tap c3, Tap c4) const {
        // Clamped once, after all four are added: 30000 + 30000 - 30000 - 10000 gives 20000, while
        // clamping at each step would give -7233.
        return clamp16(mul15(at(c1), vol(V_COMB1)) + mul15(at(c2), vol(V_COMB2)) + mul15(at(c3), vol(V_COMB3)) +
                       mul15(at(c4), vol(V_COMB4)));
    }

    // Stores the input less the scaled delayed sample, then returns the delayed sample plus the
    // scaled stored value. For x 1000, a delayed 400 and a volume of 0x4000, 800 is stored and 800
    // returned. The read comes first because both taps can fall on the same place.
    std::int32_t all_pass(std::int32_t x, Tap read, Tap write, ReverbRegister v) {
        const std::int32_t a = at(read);
        x = clamp16(x - mul15(a, vol(v)));
        put(write, x);
        return clamp16(a + mul15(vol(v), x));
    }
};

std::int32_t input_gain(std::int32_t sample, std::int32_t volume) {
    const std::int32_t product = sample * volume;
    // Only -32768 times -32768 needs the limit; it would shift to 32768, one above the 16-bit
    // range.
    return product > 0x3FFF7FFF ? 0x7FFF : product >> 15;
}

// One run of the core on the filtered inputs; the work address moves on. Gives the core's left and right.
std::pair<std::int32_t, std::int32_t> run_core(ReverbUnit& unit, std::int32_t lin, std::int32_t rin) {
    Core c{unit};
    const std::int32_t l = input_gain(lin, c.vol(V_LIN));
    const std::int32_t r = input_gain(rin, c.vol(V_RIN));
    // The stages share one work area, so a later tap can land on a place written earlier in the
    // same run. Changing the order of these calls can change the sound.
    c.reflect(LSAME_PREV, LSAME_DELAY, LSAME, l);
    c.reflect(RSAME_PREV, RSAME_DELAY, RSAME, r);
    c.reflect(LDIFF_PREV, LDIFF_DELAY, LDIFF, l);
    c.reflect(RDIFF_PREV, RDIFF_DELAY, RDIFF, r);
    std::int32_t lo = c.comb_sum(LCOMB1, LCOMB2, LCOMB3, LCOMB4);
    std::int32_t ro = c.comb_sum(RCOMB1, RCOMB2, RCOMB3, RCOMB4);
    lo = c.all_pass(lo, LAPF1_READ, LAPF1, V_APF1);
    ro = c.all_pass(ro, RAPF1_READ, RAPF1, V_APF1);
    const std::int32_t left = c.all_pass(lo, LAPF2_READ, LAPF2, V_APF2);
    const std::int32_t right = c.all_pass(ro, RAPF2_READ, RAPF2, V_APF2);
    // Moved only after all taps are done, so that every stage of a run sees the same base.
    if (++unit.current_address == unit.work.size()) unit.current_address = 0;
    return {left, right};
}

}  // namespace

bool wide_mix_form_available() {
#if defined(__x86_64__)
    // The processor is asked once and the answer kept, as it cannot change while the program runs.
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

ReverbUnit new_reverb_unit() { return ReverbUnit{}; }

std::pair<std::int16_t, std::int16_t> process_reverb(ReverbUnit& unit, std::int16_t left, std::int16_t right) {
    // The filtered input is read only on the frames that run the core; the other frames just fill the history.
    push_sample(unit.input_left, left);
    push_sample(unit.input_right, right);
    // The core runs on the frames that find phase false. With an empty work area it is skipped,
    // but the phase and histories still advance, so the output filter's tail plays out.
    const bool run = !unit.phase;
    unit.phase = !unit.phase;
    std::int32_t core_left = 0;
    std::int32_t core_right = 0;
    if (run && !unit.work.empty()) {
        const std::int32_t lin = clamp16(half_band_sum(unit.input_left) >> 15);
        const std::int32_t rin = clamp16(half_band_sum(unit.input_right) >> 15);
        // Registers or work size may have changed since the last run, and stale offsets could then
        // reach past the end of the work area.
        if (unit.taps.registers != unit.registers || unit.taps.length != unit.work.size()) make_taps(unit);
        // Brings the address back into range after the work area has shrunk, as the single
        // subtraction in Core::index requires.
        unit.current_address %= unit.work.size();
        std::tie(core_left, core_right) = run_core(unit, lin, rin);
    }
    // Shifted by 14 instead of 15 because half the samples in this history are zeros, which halves
    // the filter's gain. A steady core output of 1000 gives 999 or 1000 depending on the frame.
    const std::int32_t out_left = clamp16(half_band(unit.output_left, core_left) >> 14);
    const std::int32_t out_right = clamp16(half_band(unit.output_right, core_right) >> 14);
    return {static_cast<std::int16_t>(mul15(out_left, static_cast<std::int16_t>(unit.output_volume[0]))),
            static_cast<std::int16_t>(mul15(out_right, static_cast<std::int16_t>(unit.output_volume[1])))};
}

namespace {

// Sets the size of the stack buffers below, so reverb_run must not be given more frames than this.
constexpr std::size_t REVERB_RUN = 256;

// The window of a history, oldest first, into w[0..38].
void history_window(const ReverbHistory& h, std::int32_t* w) {
    std::copy_n(h.samples.begin() + h.next, REVERB_HISTORY, w);
}

// The history as `pushed` more pushes would leave it, from the last 39 samples of the run, oldest first.
void store_history(ReverbHistory& h, const std::int32_t* w, std::size_t pushed) {
    // The start moves as if every sample had been pushed: from 30, 20 pushes give 50 % 39 = 11.
    // Both copies are then rewritten, which keeps push_sample and half_band_sum usable afterwards.
    h.next = static_cast<std::uint32_t>((h.next + pushed) % REVERB_HISTORY);
    for (std::size_t t = 0; t < REVERB_HISTORY; ++t) {
        const std::size_t at = (h.next + t) % REVERB_HISTORY;
        h.samples[at] = h.samples[at + REVERB_HISTORY] = w[t];
    }
}

// sums[i] = the half-band sum over y[i .. i+38] for i < count. The samples are 16-bit values, so each product is
// one 16-bit multiply-add; the sum is the same integer in any order.
void half_band_sums(const std::int32_t* y, std::int32_t* sums, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        // Loads the same tap's sample for four neighbouring outputs. The last load ends at the
        // sample that output i + 3 needs anyway, so nothing beyond the scalar loop's reach is
        // read.
        const auto at = [&](std::size_t t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i + t)); };
        __m128i sum = _mm_madd_epi16(at(19), _mm_set1_epi32(CENTRE_TAP));
        // The mask clears the tap's upper half, so the upper half of the 32-bit sample adds
        // nothing. Without it, sample -5 times tap -1 would give 5 plus (-1 times -1), 6 instead
        // of 5.
        for (std::size_t j = 0; j < EVEN_TAPS.size(); ++j)
            sum = _mm_add_epi32(sum, _mm_madd_epi16(at(2 * j), _mm_set1_epi32(EVEN_TAPS[j] & 0xFFFF)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), sum);
    }
#endif
    // Takes what is left when count is no multiple of 4, or everything without SSE2: of 10 sums,
    // the vector loop does 8 and this one 2.
    for (; i < count; ++i) {
        std::int32_t sum = y[i + 19] * CENTRE_TAP;
        for (std::size_t j = 0; j < EVEN_TAPS.size(); ++j) sum += y[i + 2 * j] * EVEN_TAPS[j];
        sums[i] = sum;
    }
}

#if defined(__x86_64__)
// The even taps over e[k .. k+38 step 2] for eight k at a time; returns the outputs done.
__attribute__((target("avx2"))) std::size_t even_tap_sums_wide(const std::int32_t* e, std::int32_t* sums,
                                                               std::size_t count) {
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i sum = _mm256_setzero_si256();
        for (std::size_t j = 0; j < EVEN_TAPS.size(); ++j)
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + k + j)),
                                                          _mm256_set1_epi32(EVEN_TAPS[j] & 0xFFFF)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k), sum);
    }
    return k;
}
#endif

// sums[k] = the even taps' part of the half-band sum over y[2k .. 2k+38] for k < count (y's odd places are not
// read): the half of the frames a filter is wanted at, or whose other places hold zeros.
void even_tap_sums(const std::int32_t* y, std::int32_t* sums, std::size_t count, bool wide) {
    std::array<std::int32_t, REVERB_RUN / 2 + 1 + EVEN_TAPS.size()> e;
    // The even places are packed side by side so that vector loads can take neighbouring outputs.
    // Twenty taps need 19 values beyond the number of outputs.
    for (std::size_t m = 0; m < count + EVEN_TAPS.size() - 1; ++m) e[m] = y[2 * m];
    std::size_t k = 0;
#if defined(__x86_64__)
    // The wide loop stops at a multiple of 8, and the loops below go on from there: 14 sums are
    // split into 8, 4 and 2.
    if (wide) k = even_tap_sums_wide(e.data(), sums, count);
#else
    (void)wide;
#endif
#if defined(__SSE2__)
    for (; k + 4 <= count; k += 4) {
        __m128i sum = _mm_setzero_si128();
        for (std::size_t j = 0; j < EVEN_TAPS.size(); ++j)
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e.data() + k + j)),
                                                    _mm_set1_epi32(EVEN_TAPS[j] & 0xFFFF)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), sum);
    }
#endif
    for (; k < count; ++k) {
        std::int32_t sum = 0;
        for (std::size_t j = 0; j < EVEN_TAPS.size(); ++j) sum += e[k + j] * EVEN_TAPS[j];
        sums[k] = sum;
    }
}

// The core run over a run of frames, with the taps, the volumes and the work area held in locals.
void run_cores(ReverbUnit& unit, const std::int32_t* sum_l, const std::int32_t* sum_r, std::size_t count,
               std::int32_t* out_l, std::int32_t* out_r) {
    // Nothing here changes the offsets or registers, so one copy serves the whole run. The steps
    // below must match Core and run_core exactly, in order and in clamping. The address must
    // already be below n.
    const auto offsets = unit.taps.offsets;
    const auto vol = [&unit](ReverbRegister r) { return std::int32_t{static_cast<std::int16_t>(unit.registers[r])}; };
    const std::int32_t v_lin = vol(V_LIN), v_rin = vol(V_RIN), v_wall = vol(V_WALL), v_iir = vol(V_IIR);
    const std::int32_t v_comb1 = vol(V_COMB1), v_comb2 = vol(V_COMB2), v_comb3 = vol(V_COMB3), v_comb4 = vol(V_COMB4);
    const std::int32_t v_apf1 = vol(V_APF1), v_apf2 = vol(V_APF2);
    std::int16_t* const work = unit.work.data();
    const auto n = static_cast<std::uint32_t>(unit.work.size());
    auto base = static_cast<std::uint32_t>(unit.current_address);
    for (std::size_t k = 0; k < count; ++k) {
        const auto index = [&](Tap t) {
            const std::uint32_t i = base + offsets[t];
            return i >= n ? i - n : i;
        };
        const auto at = [&](Tap t) { return std::int32_t{work[index(t)]}; };
        const auto put = [&](Tap t, std::int32_t v) { work[index(t)] = static_cast<std::int16_t>(v); };
        const auto reflect = [&](Tap prev, Tap delay, Tap target, std::int32_t in) {
            const std::int32_t p = at(prev);
            const std::int32_t t = clamp16(in + mul15(at(delay), v_wall) - p);
            put(target, clamp16(p + mul15(t, v_iir)));
        };
        const auto comb_sum = [&](Tap c1, Tap c2, Tap c3, Tap c4) {
            return clamp16(mul15(at(c1), v_comb1) + mul15(at(c2), v_comb2) + mul15(at(c3), v_comb3) +
                           mul15(at(c4), v_comb4));
        };
        const auto all_pass = [&](std::int32_t x, Tap read, Tap write, std::int32_t v) {
            const std::int32_t a = at(read);
            x = clamp16(x - mul15(a, v));
            put(write, x);
            return clamp16(a + mul15(v, x));
        };
        const std::int32_t l = input_gain(clamp16(sum_l[k] >> 15), v_lin);
        const std::int32_t r = input_gain(clamp16(sum_r[k] >> 15), v_rin);
        reflect(LSAME_PREV, LSAME_DELAY, LSAME, l);
        reflect(RSAME_PREV, RSAME_DELAY, RSAME, r);
        reflect(LDIFF_PREV, LDIFF_DELAY, LDIFF, l);
        reflect(RDIFF_PREV, RDIFF_DELAY, RDIFF, r);
        std::int32_t lo = comb_sum(LCOMB1, LCOMB2, LCOMB3, LCOMB4);
        std::int32_t ro = comb_sum(RCOMB1, RCOMB2, RCOMB3, RCOMB4);
        lo = all_pass(lo, LAPF1_READ, LAPF1, v_apf1);
        ro = all_pass(ro, RAPF1_READ, RAPF1, v_apf1);
        out_l[k] = all_pass(lo, LAPF2_READ, LAPF2, v_apf2);
        out_r[k] = all_pass(ro, RAPF2_READ, RAPF2, v_apf2);
        if (++base == n) base = 0;
    }
    // Written back once at the end, leaving the unit as the same number of run_core calls would.
    unit.current_address = base;
}

// Whether a history's window holds zeros at every other place from `first`, as the core's output histories do
// at the frames that did not run it.
bool zeros_every_other(const ReverbHistory& h, std::size_t first) {
    // A frame before the run that did not run the core lies at a place with the same parity as
    // first. When first is 0, the newest sample, at 38, is such a frame.
    for (std::size_t t = first; t < REVERB_HISTORY; t += 2)
        if (h.samples[h.next + t] != 0) return false;
    return true;
}

// The core never reads the output histories, so the run can be done in stages: all input sums,
// then all core runs, then all output sums.
void reverb_run(ReverbUnit& unit, const std::int16_t* left, const std::int16_t* right, std::int16_t* out_left,
                std::int16_t* out_right, std::size_t frames, bool wide) {
    // Each history as one line: its window, then the run's samples.
    std::array<std::int32_t, REVERB_HISTORY + REVERB_RUN> in_l, in_r, core_l, core_r;
    // The core runs on frames first, first + 2, ...; frame i's window ends with its own sample: it starts at i + 1.
    const bool runs_first = !unit.phase;
    const std::size_t first = runs_first ? 0 : 1;
    // Rounds up when the core runs on the first frame: 5 frames give 3 runs (0, 2, 4) if first is
    // 0, but 2 (1, 3) if it is 1.
    const std::size_t runs = (frames + 1 - first) / 2;
    // Zeros in the output histories where the core did not run, so that each frame's filter takes only the taps
    // that can be other than zero: the even taps at the frames that ran the core, the centre at the others.
    const bool sparse = zeros_every_other(unit.output_left, first) && zeros_every_other(unit.output_right, first);
    history_window(unit.input_left, in_l.data());
    history_window(unit.input_right, in_r.data());
    history_window(unit.output_left, core_l.data());
    history_window(unit.output_right, core_r.data());
    // Both inputs are copied before any output is written, so an output may occupy the same memory
    // as an input. The zeros written here remain wherever the core does not run, and throughout if
    // the work area is empty.
    for (std::size_t i = 0; i < frames; ++i) {
        in_l[REVERB_HISTORY + i] = left[i];
        in_r[REVERB_HISTORY + i] = right[i];
        core_l[REVERB_HISTORY + i] = 0;
        core_r[REVERB_HISTORY + i] = 0;
    }
    std::array<std::int32_t, REVERB_RUN> sum_l, sum_r;
    if (!unit.work.empty() && runs > 0) {
        // The input filter at the frames that run the core: the even taps, then the centre.
        even_tap_sums(in_l.data() + first + 1, sum_l.data(), runs, wide);
        even_tap_sums(in_r.data() + first + 1, sum_r.data(), runs, wide);
        for (std::size_t k = 0; k < runs; ++k) {
            // Frame first + 2k has its window at first + 2k + 1, and the centre is 19 places
            // further on. That is an odd place of the window, which even_tap_sums leaves out.
            sum_l[k] += in_l[first + 20 + 2 * k] * CENTRE_TAP;
            sum_r[k] += in_r[first + 20 + 2 * k] * CENTRE_TAP;
        }
        if (unit.taps.registers != unit.registers || unit.taps.length != unit.work.size()) make_taps(unit);
        unit.current_address %= unit.work.size();
        std::array<std::int32_t, REVERB_RUN / 2 + 1> cl, cr;
        run_cores(unit, sum_l.data(), sum_r.data(), runs, cl.data(), cr.data());
        for (std::size_t k = 0; k < runs; ++k) {
            core_l[REVERB_HISTORY + first + 2 * k] = cl[k];
            core_r[REVERB_HISTORY + first + 2 * k] = cr[k];
        }
    }
    const auto volume_left = static_cast<std::int16_t>(unit.output_volume[0]);
    const auto volume_right = static_cast<std::int16_t>(unit.output_volume[1]);
    const auto put = [&](std::size_t i, std::int32_t l, std::int32_t r) {
        out_left[i] = static_cast<std::int16_t>(mul15(clamp16(l >> 14), volume_left));
        out_right[i] = static_cast<std::int16_t>(mul15(clamp16(r >> 14), volume_right));
    };
    if (sparse) {
        even_tap_sums(core_l.data() + first + 1, sum_l.data(), runs, wide);
        even_tap_sums(core_r.data() + first + 1, sum_r.data(), runs, wide);
        for (std::size_t k = 0; k < runs; ++k) put(first + 2 * k, sum_l[k], sum_r[k]);
        // The centre tap is 16384 and put shifts by 14, so these frames carry the core's output
        // from 19 frames earlier unchanged before the volume is applied.
        for (std::size_t i = 1 - first; i < frames; i += 2)
            put(i, core_l[i + 20] * CENTRE_TAP, core_r[i + 20] * CENTRE_TAP);
    } else {
        // If other values stand where zeros are expected, no tap may be left out and the full
        // filter runs over every frame.
        half_band_sums(core_l.data() + 1, sum_l.data(), frames);
        half_band_sums(core_r.data() + 1, sum_r.data(), frames);
        for (std::size_t i = 0; i < frames; ++i) put(i, sum_l[i], sum_r[i]);
    }
    // The line holds 39 old samples and then the run's, so its last 39 start at index frames.
    store_history(unit.input_left, in_l.data() + frames, frames);
    store_history(unit.input_right, in_r.data() + frames, frames);
    store_history(unit.output_left, core_l.data() + frames, frames);
    store_history(unit.output_right, core_r.data() + frames, frames);
    // Each frame flips the phase, so an even number of them leaves it as it was.
    if (frames % 2 != 0) unit.phase = !unit.phase;
}

}  // namespace

void process_reverb_frames(ReverbUnit& unit, std::span<const std::int16_t> left, std::span<const std::int16_t> right,
                           std::span<std::int16_t> out_left, std::span<std::int16_t> out_right) {
    process_reverb_frames(unit, left, right, out_left, out_right, MixForm::Wide);
}

void process_reverb_frames(ReverbUnit& unit, std::span<const std::int16_t> left, std::span<const std::int16_t> right,
                           std::span<std::int16_t> out_left, std::span<std::int16_t> out_right, MixForm form) {
    // Asking for the wide form is only a wish: without AVX2 the narrower loops give the same
    // integers.
    const bool wide = form == MixForm::Wide && wide_mix_form_available();
    // The shortest span sets the length, and samples beyond it in the others are left untouched.
    const std::size_t frames = std::min({left.size(), right.size(), out_left.size(), out_right.size()});
    // The unit carries all state from run to run, so the split does not affect the result; 600
    // frames become 256, 256 and 88.
    for (std::size_t f = 0; f < frames; f += REVERB_RUN) {
        const std::size_t n = std::min(REVERB_RUN, frames - f);
        reverb_run(unit, left.data() + f, right.data() + f, out_left.data() + f, out_right.data() + f, n, wide);
    }
}

}  // namespace ostwend::audio
