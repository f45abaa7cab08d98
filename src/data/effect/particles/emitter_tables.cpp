/*
 * Answers questions about a particle id from constant tables and works out how many particles an
 * emitter spawns per call. Each lookup asks emitter_record_for first; without a record it goes to
 * a row table through a 512-entry index built at compile time, or to id lists for bursts, and then
 * to a default. emitter_spawn_count is the one function that changes state: it combines duration,
 * rate and burst kind with the caller's EmitterState, advancing accumulator, state, removable and
 * age. The caller supplies the live count and has to keep emitted up to date.
 */
#include "data/effect/particles/emitter_tables.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_words.hpp"

#include <bit>
#include <limits>

namespace ostwend::data {
namespace {

using namespace particle_words;



// Both ends are inclusive. The default of 1 to 0 holds no id, so unused entries of an IdRanges
// match nothing in in_ranges and add nothing to an index.
struct IdRange {
    std::uint16_t first = 1;
    std::uint16_t last = 0;  // empty unless first <= last
};

using IdRanges = std::array<IdRange, 4>;

constexpr bool in_ranges(const IdRanges& ranges, std::uint32_t id) {
    for (const IdRange& r : ranges)
        if (id >= r.first && id <= r.last) return true;
    return false;
}

// ---- descriptors ---------------------------------------------------------------------------------------

struct DescriptorRow {
    IdRanges ids;
    EmitterDescriptor d;
};

constexpr EmitterDescriptor desc(NativeFloat radius, NativeFloat variance, NativeFloat speed, NativeFloat rate,
                                 std::int16_t life, std::int16_t fade_in, std::uint8_t spread) {
    return {radius, variance, speed, rate, life, fade_in, spread};
}

constexpr IdRanges ids(IdRange a, IdRange b = {}, IdRange c = {}, IdRange d = {}) { return {a, b, c, d}; }
constexpr IdRange one(std::uint16_t id) { return {id, id}; }

// The values are radius, variance, speed, rate, life, fade-in step and spread, in that order; for
// emitters that do not burst, the rate is spread over 30 calls. Keep an id to one row, because
// build_row_index lets a later row overwrite an earlier one without any error.
constexpr DescriptorRow DESCRIPTOR_ROWS[] = {
    {ids(one(1)), desc(nf(0), nf(0), nf(0), nf(1), 60, 512, 0)},
    {ids(one(2)), desc(nf(100), nf(0.5f), nf(3), nf(90), 30, 409, 1)},
    {ids({15, 22}, one(200)), desc(nf(0), nf(0), nf(0), nf(1), -1, 2048, 0)},
    {ids(one(23), one(27), one(65513)), desc(nf(0), nf(0), nf(0), nf(1), -1, 512, 0)},
    {ids({24, 26}, {28, 30}), desc(nf(80), nf(0), nf(0), nf(2), -1, 512, 1)},
    {ids(one(31)), desc(nf(80), nf(0), nf(8), nf(10), 35, 409, 0)},
    {ids(one(37)), desc(nf(150), F0_3, nf(0), nf(10), 35, 409, 2)},
    {ids(one(59)), desc(nf(100), nf(0.5f), F2_94, nf(10), 60, 2048, 3)},
    {ids(one(61), one(107), one(108)), desc(nf(50), nf(0), nf(4), nf(8), 60, 683, 2)},
    {ids(one(65)), desc(nf(100), nf(0.5f), nf(0), nf(15), 7, 512, 2)},
    {ids(one(66)), desc(nf(100), nf(0.5f), F0_4, nf(7), 120, 512, 2)},
    {ids(one(85), one(189)), desc(nf(5), nf(0), F0_3, nf(30), 3, 2048, 2)},
    {ids(one(86)), desc(nf(25), nf(0), F0_4, nf(12), 8, 2048, 2)},
    {ids(one(87), one(185), one(188)), desc(nf(20), nf(0), F0_6, nf(30), 5, 512, 2)},
    {ids(one(88), one(186)), desc(nf(70), nf(0), nf(2), nf(30), 20, 2048, 2)},
    {ids(one(89), one(187)), desc(nf(70), nf(0), nf(3), nf(30), 20, 2048, 2)},
    {ids(one(91)), desc(nf(70), F0_7, F0_8, nf(25), -1, 2048, 2)},
    {ids(one(93)), desc(nf(40), nf(0), nf(20), nf(120), 10, 2048, 2)},
    {ids(one(94)), desc(nf(60), F0_9, nf(6), nf(10), 35, 410, 1)},
    {ids(one(95), one(99), one(103)), desc(nf(150), F0_2, nf(0), nf(20), 35, 1024, 2)},
    {ids(one(96), one(100), one(104)), desc(nf(0), nf(0), nf(0), nf(1), 10, 409, 0)},
    {ids(one(97), one(101), one(105)), desc(nf(90), F0_3, nf(0), nf(240), 60, 1024, 2)},
    {ids(one(98), one(102), one(106)), desc(nf(80), nf(0), nf(0), nf(30), 60, 1024, 2)},
    {ids(one(110), one(113), one(114)), desc(nf(50), F0_1, nf(8), nf(150), 35, 512, 2)},
    {ids(one(118)), desc(nf(50), F0_8, nf(5), nf(30), 45, 512, 1)},
    {ids(one(119)), desc(nf(150), F0_8, nf(0), nf(15), 30, 682, 1)},
    {ids({130, 134}, one(136)), desc(nf(0), nf(0), nf(0), nf(1), 18, 256, 0)},
    {ids({137, 141}), desc(nf(400), F0_8, nf(12), nf(45), 25, 665, 1)},
    {ids({144, 146}), desc(nf(100), F0_7, nf(7), nf(45), 35, 256, 1)},
    {ids({150, 156}), desc(nf(100), F0_7, nf(3.5f), nf(45), 30, 409, 1)},
    {ids(one(190)), desc(nf(20), nf(0.5f), nf(38), nf(120), 25, 2048, 2)},
    {ids(one(191)), desc(nf(200), F0_3, nf(0), nf(30), 25, 2048, 1)},
    {ids(one(193)), desc(nf(200), F0_3, nf(17), nf(55), 20, 1024, 1)},
    {ids(one(194)), desc(nf(280), F0_3, nf(20), nf(70), 20, 1024, 1)},
    {ids(one(195)), desc(nf(350), F0_3, nf(23), nf(80), 20, 1024, 1)},
    {ids(one(196)), desc(nf(100), F0_8, F13_334, nf(45), 30, 1024, 1)},
    {ids(one(197)), desc(nf(20), F0_8, nf(1.5f), nf(3), 30, 2048, 1)},
    {ids(one(198)), desc(nf(150), F0_66, nf(0), nf(6), -1, 2048, 2)},
    {ids(one(199)), desc(nf(20), F0_8, nf(1.5f), nf(2), 31, 2048, 1)},
    {ids(one(201)), desc(nf(50), nf(0), nf(0), nf(0.5f), 60, 68, 2)},
    {ids(one(202)), desc(nf(50), nf(0), nf(0), nf(1.5f), 20, 102, 2)},
    {ids({203, 204}), desc(nf(0), nf(0), nf(0), nf(1), 20, 409, 0)},
    {ids(one(205)), desc(nf(10), nf(0), F5_714, nf(15), 35, 409, 0)},
    {ids(one(211)), desc(nf(0), nf(0), nf(5), nf(1), 30, 409, 0)},
    {ids(one(212)), desc(nf(50), F0_9, nf(4.5f), nf(30), 15, 512, 1)},
    {ids(one(213)), desc(nf(0), nf(0), nf(0), nf(1), 10, 1024, 1)},
    {ids(one(214)), desc(nf(150), F0_9, nf(0.5f), nf(15), 10, 682, 1)},
    {ids(one(215)), desc(nf(120), F0_9, nf(12), nf(21), 15, 682, 1)},
    {ids(one(217)), desc(nf(100), F0_9, nf(5), nf(22.5f), 30, 512, 1)},
    {ids(one(218)), desc(nf(100), F0_9, F8_33, nf(30), 30, 204, 1)},
    {ids(one(219)), desc(nf(0), nf(0), nf(0), nf(1), 30, 136, 1)},
    {ids(one(220)), desc(nf(100), F0_9, nf(5), nf(15), 30, 512, 1)},
    {ids(one(221)), desc(nf(100), F0_9, F8_33, nf(40), 30, 204, 1)},
    {ids(one(239)), desc(nf(0), F0_7, F0_8, nf(1), -1, 2048, 2)},
    {ids(one(240)), desc(nf(70), F0_7, nf(0), nf(1), -1, 2048, 2)},
    {ids(one(241)), desc(nf(30), F0_7, nf(3), nf(12), 5, 1024, 2)},
    {ids(one(242)), desc(nf(70), F0_7, F0_8, nf(10), -1, 2048, 2)},
    {ids(one(243)), desc(nf(100), F0_7, nf(0), nf(10), -1, 2048, 2)},
    {ids(one(65514)), desc(nf(0), nf(0), nf(0), nf(0), -1, 512, 0)},
    {ids(one(65516)), desc(nf(100), F0_3, nf(20), nf(100), 40, 256, 2)},
    {ids({65517, 65518}), desc(nf(100), F0_3, nf(5), nf(30), 40, 256, 2)},
    {ids(one(65519)), desc(nf(1000), F0_2, nf(10), nf(55), 45, 256, 2)},
    {ids(one(65521)), desc(nf(150), F0_1, nf(12), nf(40), 50, 256, 1)},
    {ids(one(65522)), desc(nf(500), F0_1, nf(2), nf(20), 50, 256, 1)},
    {ids(one(65523)), desc(nf(400), F0_3, nf(0), nf(10), 10, 256, 1)},
    {ids(one(65524)), desc(nf(50), nf(0), nf(0), nf(10), 40, 512, 2)},
    {ids({65525, 65527}), desc(nf(0), nf(0), nf(0), nf(25), 25, 512, 0)},
    {ids(one(65528)), desc(nf(150), F0_3, nf(15), nf(50), 60, 2048, 0)},
    {ids(one(65529)), desc(nf(50), F0_1, nf(3), nf(60), 20, 256, 0)},
    {ids(one(65530)), desc(nf(100), F0_3, nf(10), nf(100), 15, 256, 2)},
    {ids(one(65531)), desc(nf(300), F0_3, nf(10), nf(100), 35, 256, 2)},
    {ids(one(65532)), desc(nf(100), F0_3, nf(30), nf(60), 25, 256, 1)},
    {ids(one(65533)), desc(nf(500), nf(1), nf(10), nf(10), 90, 512, 1)},
    {ids(one(65534)), desc(nf(200), F0_3, nf(25), nf(50), 50, 256, 2)},
    {ids(one(65535)), desc(nf(0), nf(0), nf(0), nf(1), 8, 512, 0)},
};

constexpr EmitterDescriptor DEFAULT_DESCRIPTOR = desc(nf(100), nf(0.5f), nf(2), nf(60), 30, 409, 1);
constexpr EmitterDescriptor DEFAULT_VARIANT_DESCRIPTOR = desc(nf(300), F0_3, nf(1), nf(60), 24, 409, 2);

// Ids 0..255 and 65280..65535 index their own tables; everything between is a record slot or a default.
constexpr std::uint32_t LOW_IDS = 256;
constexpr std::uint32_t HIGH_FIRST = 65280;

// Each entry holds row number + 1 in one byte, so 0 can mean no row and a table may have at most
// 255 rows. Ids 256 to 65279 have no entry and are dropped here, so a row for one of them would
// have no effect. Id 22 is in the third descriptor row and gets index[22] = 3, while id 65535 uses
// entry 256 + 255 = 511.
template <typename Row, std::size_t N>
constexpr std::array<std::uint8_t, 512> build_row_index(const Row (&rows)[N]) {
    std::array<std::uint8_t, 512> index{};
    // The id counter is 32 bits wide because ranges may end at 65535; a 16-bit counter would wrap
    // to 0 there and the loop would not end.
    for (std::size_t i = 0; i < N; ++i)
        for (const IdRange& r : rows[i].ids)
            for (std::uint32_t id = r.first; id <= r.last; ++id) {
                if (id < LOW_IDS) index[id] = static_cast<std::uint8_t>(i + 1);
                else if (id >= HIGH_FIRST) index[LOW_IDS + (id - HIGH_FIRST)] = static_cast<std::uint8_t>(i + 1);
            }
    return index;
}

/// Row number + 1 of an id in a 512-entry index, 0 when the id has none.
constexpr std::uint8_t row_of(const std::array<std::uint8_t, 512>& index, std::uint16_t id) {
    if (id < LOW_IDS) return index[id];
    if (id >= HIGH_FIRST) return index[LOW_IDS + (id - HIGH_FIRST)];
    return 0;
}

constexpr auto DESCRIPTOR_INDEX = build_row_index(DESCRIPTOR_ROWS);

// ---- records -------------------------------------------------------------------------------------------

constexpr EmitterTrack track(std::uint32_t kind, std::uint32_t sub, std::int16_t angle_step, NativeFloat radius,
                             NativeFloat r, NativeFloat s, NativeFloat u, NativeFloat g = nf(1)) {
    // Kind and sub share one word: track(6, 1, ...) stores 0x00060001, so sub has to stay below
    // 65536 to leave the kind intact. The g argument is 1 unless a record passes it, as 222 and
    // 224 do with 0.
    return {.enabled = 1, .kind_word = (kind << 16) | sub, .angle_step = angle_step, .radius = radius,
            .r = r, .s = s, .u = u, .g = g};
}

// The field order is that of the literals below and differs from EmitterRecord's; record() maps by
// name. RECORD_125 reads: spread 1, emission 0, flags 0x01, variants 0, duration -1, radius 300,
// speed 1.5 with variance 0.5, rate 10, life 300, resource 103, four zero angles, fade-in 256,
// fade-out 128. Neighbouring fields share types, so swapped values still compile.
struct RecordValues {
    std::uint8_t spread, emission, flags;
    std::uint16_t variants;
    std::int16_t duration;
    NativeFloat radius, radius_variance, speed, speed_variance, rate;
    std::int16_t life;
    NativeFloat life_variance;
    std::uint16_t resource;
    std::int16_t azimuth, elevation, azimuth_spread, elevation_spread;
    std::int16_t fade_in, fade_out;
};

// Packs spread into the high four bits of modes and emission into the low four, so both have to
// stay below 16: spread 2 with emission 2 gives 0x22. particle_emitter_descriptor takes the spread
// back with a shift and burst_emitter tests the low four bits. A record with fewer than four
// tracks leaves the rest at the EmitterTrack defaults.
constexpr EmitterRecord record(const RecordValues& v, std::array<EmitterTrack, 4> tracks) {
    return {.tracks = tracks,
            .modes = static_cast<std::uint8_t>((v.spread << 4) | v.emission),
            .record_flags = v.flags,
            .variants = v.variants,
            .duration = v.duration,
            .radius = v.radius,
            .life = v.life,
            .resource = v.resource,
            .base_angles = {v.azimuth, v.elevation},
            .speed = v.speed,
            .rate = v.rate,
            .radius_variance = v.radius_variance,
            .life_variance = v.life_variance,
            .speed_variance = v.speed_variance,
            .spreads = {v.azimuth_spread, v.elevation_spread},
            .fade_in = v.fade_in,
            .fade_out = v.fade_out};
}

constexpr NativeFloat Z = nf(0);
constexpr std::int16_t UP = 16384;

constexpr EmitterRecord RECORD_125 = record(
    {1, 0, 0x01, 0, -1, nf(300), F0_4, nf(1.5f), nf(0.5f), nf(10), 300, nf(0.5f), 103, 0, 0, 0, 0, 256, 128},
    {track(2, 0, 256, Z, Z, Z, Z), track(0, 0, 0, Z, Z, Z, nf(5)), track(9, 1, 0, Z, nf(2), nf(2), nf(2))});
// Emission 2 makes this a burst: with age 0 and nothing emitted, the first call of
// emitter_spawn_count gives the whole rate of 100, and the duration of 1 ends the emitter on the
// second.
constexpr EmitterRecord RECORD_123 = record(
    {2, 2, 0x01, 0, 1, nf(20), F0_7, nf(25), nf(0.5f), nf(100), 3, F0_7, 103, 0, 0, 0, 0, 2048, 150},
    {track(1, 1, 0, Z, nf(-1), Z, Z), track(6, 1, 0, Z, nf(4), nf(1), nf(5))});
constexpr EmitterRecord RECORD_124 = record(
    {2, 2, 0x01, 0, 1, nf(20), F0_7, nf(25), nf(0.5f), nf(10), 8, F0_7, 121, 0, 0, 0, 0, 2048, 256},
    {track(1, 1, 0, Z, nf(-1), Z, Z)});
constexpr EmitterRecord RECORD_120 = record(
    {1, 0, 0x01, 0, -1, nf(400), F0_8, Z, Z, nf(30), 75, F0_3, 101, 0, 0, 0, 0, 682, 204},
    {track(2, 0, 128, Z, Z, Z, Z), track(0, 0, 0, Z, Z, Z, nf(2))});
constexpr EmitterRecord RECORD_121 = record(
    {1, 0, 0x01, 0, -1, nf(200), F0_8, Z, Z, nf(7), 75, F0_3, 118, 0, 0, 0, 0, 682, 204},
    {track(0, 0, 0, Z, Z, Z, nf(2))});
constexpr EmitterRecord RECORD_122 = record(
    {1, 0, 0x00, 0, -1, nf(150), F0_8, nf(2), F0_3, nf(30), 140, F0_3, 105, 0, UP, 0, 0, 128, 64},
    {track(2, 1, 1024, nf(5), FM0_01, Z, Z), track(6, 1, 0, Z, nf(8), nf(1), nf(150))});
constexpr EmitterRecord RECORD_238 = record(
    {1, 0, 0x00, 0, -1, nf(50), F0_8, nf(6), F0_3, nf(15), 45, F0_3, 0, 0, UP, 0, 0, 384, 192},
    {track(2, 1, 3072, nf(5), FM0_01, Z, Z), track(6, 1, 0, Z, nf(8), nf(1), nf(75))});

constexpr std::array<EmitterTrack, 4> SLOT_0_1_TRACKS{
    track(0, 0, 0, Z, Z, Z, nf(6.5f)), track(2, 0, 2048, Z, Z, Z, Z),
    track(1, 0, 0, Z, nf(1.5f), nf(1.5f), nf(1.5f)), track(3, 0, 0, Z, F0_2, F0_2, F0_2)};
constexpr std::array<EmitterTrack, 4> SLOT_12_14_TRACKS{track(6, 1, 0, Z, F0_2, F1_8, nf(15)),
                                                        track(0, 0, 0, Z, Z, Z, F2_4)};

// The six slots differ in resource alone. They are bursts with a rate of 105 and a duration of 60,
// so the caller's emitted value is what keeps them from spawning 105 again on later calls.
constexpr RecordValues slot_18_23(std::uint16_t resource) {
    return {2, 2, 0x71, 0, 60, nf(60), nf(1), nf(65), Z, nf(105), 90, Z, resource, 0, 0, 0, 0, 256, 256};
}
constexpr std::array<EmitterTrack, 4> SLOT_18_23_TRACKS{track(6, 0, 0, Z, F0_2, nf(20), nf(20))};

// The 24 record-particle slots; the ones the in-use flags leave out are never read.
constexpr std::array<std::uint16_t, 24> RECORD_SLOT_IN_USE{1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                                           1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
// Fills the 12 slots that RECORD_SLOT_IN_USE marks: 0, 1, 9, 12 to 14 and 18 to 23. The two tables
// have to change together, because a filled slot without its flag is not found and a flag without
// a filled slot would hand out a default record.
constexpr std::array<EmitterRecord, 24> RECORD_SLOTS = [] {
    std::array<EmitterRecord, 24> slots{};
    slots[0] = record({1, 0, 0x71, 4, 60, nf(250), F0_3, nf(2), F0_3, nf(2), 50, F0_2, 68, 0, 0, 256, 256, 512, 64},
                      SLOT_0_1_TRACKS);
    slots[1] = record({1, 0, 0x71, 4, 60, nf(250), F0_3, nf(2), F0_3, nf(2), 50, F0_2, 71, 0, 0, 256, 256, 512, 64},
                      SLOT_0_1_TRACKS);
    slots[9] = record({2, 0, 0x71, 6, 10, nf(90), F0_3, Z, Z, nf(240), 60, F0_3, 110, 0, 0, 0, 0, 1024, 512},
                      {track(6, 1, 0, Z, nf(8), nf(1), nf(80))});
    slots[12] = record({2, 0, 0x51, 0, 300, nf(40), Z, nf(2.5f), F0_3, nf(35), 20, F0_3, 31, 0, UP, 0, 0, 512, 64},
                       SLOT_12_14_TRACKS);
    slots[13] = record({2, 0, 0x51, 0, 300, nf(40), Z, F0_6, Z, nf(5), 20, F0_3, 116, 0, 0, 0, 0, 512, 64},
                       SLOT_12_14_TRACKS);
    slots[14] = record({2, 0, 0x51, 0, 300, nf(40), Z, F0_6, Z, nf(5), 20, F0_3, 114, 0, 0, 0, 0, 512, 64},
                       SLOT_12_14_TRACKS);
    constexpr std::uint16_t resources_18_23[] = {123, 118, 119, 120, 121, 122};
    for (std::size_t i = 0; i < 6; ++i) slots[18 + i] = record(slot_18_23(resources_18_23[i]), SLOT_18_23_TRACKS);
    return slots;
}();

constexpr EmitterRecord RECORD_222 = record(
    {2, 0, 0x32, 0, 20, nf(150), F0_2, nf(20), Z, nf(23), 6, Z, 103, 0, 0, 0, 0, 1024, 227},
    {track(1, 1, 0, Z, FM1_7, Z, Z, Z),
     track(6, 1, 0, Z, nf(4), nf(1), nf(7))});
constexpr EmitterRecord RECORD_223 = record(
    {0, 2, 0x31, 0, 1, Z, Z, Z, Z, nf(1), 6, Z, 128, 0, 0, 0, 0, 409, 102},
    {track(6, 1, 0, Z, Z, nf(2.5f), nf(25))});
// Rate 45 adds 1.5 to the accumulator a call, so from zero the counts run 1, 2, 1, 2 and the
// duration of 10 gives 15 particles.
constexpr EmitterRecord RECORD_224 = record(
    {2, 0, 0x31, 0, 10, nf(50), F0_7, nf(2), Z, nf(45), 6, Z, 103, 0, 0, 0, 0, 1024, 227},
    {track(1, 1, 0, Z, F1_7, Z, Z, Z), track(6, 1, 0, Z, nf(8), nf(1), nf(10))});
constexpr EmitterRecord RECORD_225 = record(
    {1, 0, 0x31, 0, 15, nf(150), F0_9, nf(2), Z, nf(23), 10, Z, 121, 0, 0, 0, 0, 682, 204},
    {track(0, 0, 0, Z, Z, Z, nf(13)), track(2, 0, 1092, Z, Z, Z, Z), track(6, 1, 0, Z, nf(1), nf(4), nf(20))});
constexpr EmitterRecord RECORD_226 = record(
    {1, 0, 0x30, 0, 10, nf(120), F0_2, nf(13), Z, nf(21), 15, Z, 136, 0, UP, 0, 0, 409, 204},
    {track(7, 1, 0, Z, nf(2), F0_2, nf(20)), track(8, 1, 0, Z, nf(8), nf(1), nf(20))});

// ---- durations and fade-out steps ----------------------------------------------------------------------

struct ValueRow {
    // Four ranges fit in one row, so a longer id set is split over rows with the same value, such
    // as the two 256 rows of the fade steps.
    IdRanges ids;
    // In DURATION_ROWS the calls an emitter stays active for, or -1 for no limit; in
    // FADE_STEP_ROWS the fade-out step.
    std::int16_t value;
};

// Record ids take their records' durations; these cover the others (10 for every id not listed).
constexpr ValueRow DURATION_ROWS[] = {
    {ids({15, 31}, one(37), {197, 205}, {65524, 65527}), -1},
    {ids({65529, 65531}, one(65533)), -1},
    {ids(one(1), one(59), one(61), one(96)), 1},
    {ids(one(100), one(104), one(107), one(108)), 1},
    {ids({130, 134}, one(136), one(211), one(213)), 1},
    {ids(one(219), one(239), one(240)), 1},
    {ids(one(190)), 2},
    {ids(one(93), one(110), one(113), one(114)), 3},
    {ids(one(2), one(191)), 5},
    {ids(one(242)), 12},
    {ids(one(243)), 13},
    {ids(one(118), one(212), one(221)), 15},
    {ids(one(65), one(86), {137, 141}, one(196)), 20},
    {ids(one(214), one(217)), 20},
    {ids(one(85), {87, 89}, {185, 189}), 25},
    {ids(one(220)), 29},
    {ids(one(119), one(218), one(65528), one(65534)), 30},
    {ids({193, 195}), 35},
    {ids(one(66), one(65532)), 40},
    {ids(one(94), one(95), one(98), one(99)), 45},
    {ids(one(102), one(103), one(106)), 45},
    {ids({150, 156}), 50},
    {ids({65516, 65519}, {65521, 65523}), 60},
    {ids({144, 146}), 65},
};
constexpr auto DURATION_INDEX = build_row_index(DURATION_ROWS);

// Fixed fade-out steps of ids without a record; every other id fades out by its descriptor's fade-in step.
constexpr ValueRow FADE_STEP_ROWS[] = {
    {ids(one(65524), one(65535)), 32},
    {ids(one(110), one(113), one(114)), 48},
    {ids(one(66), one(87), {144, 146}, one(185)), 64},
    {ids(one(188), one(241), one(65515)), 64},
    {ids(one(201), one(217), one(218), one(220)), 68},
    {ids(one(221)), 68},
    {ids(one(213)), 80},
    {ids({130, 134}, one(136)), 93},
    {ids(one(61), one(107), one(108), {137, 141}), 102},
    {ids(one(202)), 102},
    {ids(one(65520)), 113},
    {ids(one(65), one(93)), 128},
    {ids(one(212), one(219)), 136},
    {ids(one(1), one(65533)), 192},
    {ids(one(94), one(119), one(211), one(214)), 204},
    {ids(one(215)), 204},
    {ids(one(85), one(189)), 240},
    {ids(one(118)), 255},
    {ids({23, 30}, {150, 156}, {193, 196}, {65516, 65519}), 256},
    {ids({65521, 65523}, one(65529), one(65532), one(65534)), 256},
    {ids(one(190)), 409},
    {ids(one(95), {97, 99}, {101, 103}, one(105)), 512},
    {ids(one(106), one(65513), one(65514)), 512},
    {ids(one(86), one(88), one(89), one(91)), 1024},
    {ids(one(186), one(187), one(239), one(242)), 1024},
    {ids({65525, 65528}, one(65530), one(65531)), 1024},
    {ids({15, 22}, one(59), one(191), {197, 200}), 2048},
    {ids(one(240), one(243)), 2048},
};
constexpr auto FADE_STEP_INDEX = build_row_index(FADE_STEP_ROWS);

// Without a record, an id on these four lists spawns its whole rate at once instead of spreading
// it over calls.
constexpr IdRanges BURST_IDS_A = ids(one(1), {15, 30}, one(59), one(61));
constexpr IdRanges BURST_IDS_B = ids(one(96), one(100), one(104), {107, 108});
constexpr IdRanges BURST_IDS_C = ids({130, 134}, one(136), one(200), one(211));
constexpr IdRanges BURST_IDS_D = ids(one(213), one(219), {239, 240});

}  // namespace

// Entries are 1 or 0 by slot number, not ids: entry n tells whether id 0x8000 + n has a record.
const std::array<std::uint16_t, 24>& flagged_particle_ids() { return RECORD_SLOT_IN_USE; }

// Ids from 0x8000 select a slot: 0x8009 is slot 9, while 0x8002 is not in use and gives null. The
// high ids from 65280 also enter this branch, but 65280 - 0x8000 = 32512 is past the 24 slots, so
// they get null and go on to the row tables. The pointer is to constant data that the caller does
// not own.
const EmitterRecord* emitter_record_for(std::uint16_t particle) {
    if (particle >= 0x8000u) {
        const std::uint16_t n = static_cast<std::uint16_t>(particle - 0x8000u);
        // The slot number is checked before the in-use flags are read.
        if (n >= RECORD_SLOTS.size() || RECORD_SLOT_IN_USE[n] == 0) return nullptr;
        return &RECORD_SLOTS[n];
    }
    switch (particle) {
    case 120: return &RECORD_120;
    case 121: return &RECORD_121;
    case 122: return &RECORD_122;
    case 123: return &RECORD_123;
    case 124: return &RECORD_124;
    case 125: return &RECORD_125;
    case 222: return &RECORD_222;
    case 223: return &RECORD_223;
    case 224: return &RECORD_224;
    case 225: return &RECORD_225;
    case 226: return &RECORD_226;
    case 238: return &RECORD_238;
    default: return nullptr;
    }
}

// The low 16 bits of the word are the particle id; bit 32 matters only when neither a record nor a
// row matches, and then picks the variant default.
EmitterDescriptor particle_emitter_descriptor(std::uint64_t word) {
    const auto id = static_cast<std::uint16_t>(word);
    if (const EmitterRecord* r = emitter_record_for(id))
        return {r->radius, r->radius_variance, r->speed, r->rate, r->life, r->fade_in,
                static_cast<std::uint8_t>(r->modes >> 4)};
    // These two checks come before the row lookup, so neither id can pick up a row or a default.
    // emitter_duration and burst_emitter have no such check and answer for them.
    if (id == DIRECT_DUST_ID)
        invariant_failure("internal error: entered unreachable code: direct dust has no emitter descriptor");
    if (id == DIRECT_SPARK_ID)
        invariant_failure("internal error: entered unreachable code: direct spark has no emitter descriptor");
    if (const std::uint8_t row = row_of(DESCRIPTOR_INDEX, id)) return DESCRIPTOR_ROWS[row - 1].d;
    return ((word >> 32) & 1) != 0 ? DEFAULT_VARIANT_DESCRIPTOR : DEFAULT_DESCRIPTOR;
}

// A result of -1 has to be tested before an age is compared with it, since an age of 0 is already
// above it and would end the emitter at once.
std::int16_t emitter_duration(std::uint16_t particle) {
    if (const EmitterRecord* r = emitter_record_for(particle)) return r->duration;
    if (const std::uint8_t row = row_of(DURATION_INDEX, particle)) return DURATION_ROWS[row - 1].value;
    return 10;
}

std::int16_t online_particle_fade_step(std::uint16_t particle) {
    if (const EmitterRecord* r = emitter_record_for(particle)) return r->fade_out;
    if (const std::uint8_t row = row_of(FADE_STEP_INDEX, particle)) return FADE_STEP_ROWS[row - 1].value;
    // Passing a bare 16-bit id leaves bit 32 clear, so an unlisted id uses DEFAULT_DESCRIPTOR and
    // its step of 409. An id with a fixed step, such as 65520, returns earlier and does not reach
    // the descriptor checks.
    return particle_emitter_descriptor(particle).fade_in;
}

bool burst_emitter(std::uint16_t particle) {
    if (const EmitterRecord* r = emitter_record_for(particle)) return (r->modes & 0x0F) == 2;
    return in_ranges(BURST_IDS_A, particle) || in_ranges(BURST_IDS_B, particle) || in_ranges(BURST_IDS_C, particle) ||
           in_ranges(BURST_IDS_D, particle);
}

// Counts the whole numbers passed between two accumulator values, so fractions carry over: 1.5 to
// 3.0 gives 3 - 1 = 2. The subtraction is done in 64 bits because the difference of two 32-bit
// values may not fit in 32.
std::uint64_t accumulated_spawn_count(NativeFloat old, NativeFloat now) {
    // The game returns the signed difference as an unsigned count; a negative one is no particle rather than
    // a wrapped, huge count.
    const std::int64_t diff = std::int64_t{native_f32_to_i32(now)} - native_f32_to_i32(old);
    return diff > 0 ? static_cast<std::uint64_t>(diff) : 0;
}

// Each active call adds one to a limited emitter's age and 1/30 of the rate to the accumulator. Id
// 190 has rate 120 and duration 2 and is not a burst, so from zero it gives 4 and 4, and the third
// call sets state 2. The live argument affects removable alone.
std::uint64_t emitter_spawn_count(EmitterState& state, std::uint64_t live) {
    if (state.stopped != 0) return 0;
    const std::int16_t d = emitter_duration(state.particle);
    std::uint64_t count = 0;
    // Past state 1 nothing more is spawned; removable is worked out again on every call, so it
    // turns 1 once live reaches 0.
    if (state.state > 1) {
        state.removable = live == 0 ? 1 : 0;
    } else if (d != -1 && state.age >= d) {
        state.state = 2;
        state.removable = live == 0 ? 1 : 0;
    } else {
        const NativeFloat rate =
            particle_emitter_descriptor(definition_word(state.particle, state.resource, state.flags)).rate;
        // Bursts advance the accumulator too, although their count does not use it. It is not
        // reset, since the count comes from the difference between its old and new values.
        const NativeFloat old = state.accumulator;
        state.accumulator = native_plus(old, native_div(rate, NativeFloat{0x41F00000u}));  // 30.0
        if (burst_emitter(state.particle)) {
            // The emitted field is read but not raised here; while it stays 0, a burst inside its
            // duration gives the full count again.
            if (state.emitted == 0) {
                // Truncated toward zero; a negative rate spawns nothing and the float range stays below 2^64.
                const std::int32_t whole = native_f32_to_i32(rate);
                // From 2^31 on, the rate no longer fits the signed conversion, so the count is
                // built from the significand. Exponent 158 with significand 0x800000 shifts left
                // by 8 and gives 2147483648; exponent 190 shifts by 40 and still fits 64 bits, and
                // from 191 the count is the maximum.
                if (native_sign(rate) == 0 && native_exponent(rate) >= 127 + 31) {
                    const std::uint32_t e = native_exponent(rate);
                    count = e >= 127 + 64 ? std::numeric_limits<std::uint64_t>::max()
                                          : std::uint64_t{native_significand(rate)} << (e - 150);
                } else {
                    count = whole > 0 ? static_cast<std::uint64_t>(whole) : 0;
                }
            }
        } else {
            count = accumulated_spawn_count(old, state.accumulator);
        }
    }
    // Runs after the duration test, so a duration of 1 allows one spawning call at age 0. A
    // negative age is left as it is and stays below any limit in the tables, so such an emitter
    // goes on spawning while its state is not above 1.
    if (d != -1 && state.age >= 0) ++state.age;
    return count;
}

}  // namespace ostwend::data
