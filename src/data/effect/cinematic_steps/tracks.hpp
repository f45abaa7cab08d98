#pragma once

// Small pieces of the cinematic objects' programs: a transported random value scaled into a range, the
// per-step event schedule of the ground schedulers, cubic curves and the emitter tracks of tiered effects.

#include "data/effect/cinematic/cinematic_emitter.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace ostwend::data {

struct CinematicWorld;
struct WoodOwner;

/// r × range × 2^-31 in double precision (a zero-exponent range reads as zero), narrowed toward zero.
NativeFloat scale_random(NativeFloat range, std::int32_t r);

/// A ground scheduler's schedule: its position, its tick, the tier (3, 4 or another value), the running number
/// of its marks and whether it has finished.
struct Kind0Schedule {
    NativeVec4 position{};
    std::uint16_t tick = 0;
    std::uint8_t tier = 0;
    std::uint8_t running = 0;
    std::uint8_t finished = 0;
    friend constexpr bool operator==(const Kind0Schedule&, const Kind0Schedule&) = default;
};

/// What the owner tells the schedule this step: its final position (the schedule ends), its moving position, or
/// nothing new.
enum class Kind0Source : std::uint8_t { Final = 0, Moving = 1, None = 2 };

struct Kind0Event {
    std::uint8_t kind = 0;
    std::uint8_t value = 0;
    friend constexpr bool operator==(const Kind0Event&, const Kind0Event&) = default;
};

struct Kind0Tick {
    std::array<Kind0Event, 3> events{};
    std::uint8_t count = 0;
    bool secondary = false;
    friend constexpr bool operator==(const Kind0Tick&, const Kind0Tick&) = default;
};

/// One tick of the schedule; `position` is read for Final and Moving only.
Kind0Tick kind0_tick(Kind0Schedule& schedule, Kind0Source source, const NativeVec4& position);

/// The point of the cubic curve through the four controls at t, its w 1.0.
NativeVec4 bezier_point(NativeFloat t, const std::array<NativeVec4, 4>& controls);

/// The most elements a track may hold; the game's tracks hold 240 or 320.
inline constexpr std::int32_t CINEMATIC_TRACK_MOST = 1 << 16;

/// An emitter round the origin (its x, y and z; w 0) with trunc(params.z) zeroed elements, per step
/// trunc(params.x) changing by trunc(params.y), speeds from `first` (base, acceleration, most, spread), the radius
/// from `second` (start, growth, limit, spread), durations from `third` (fade-in, hold, fade-out, spread) and
/// `value` spawning steps. None for a count below −1 or beyond the most, or a params.w that is not zero.
std::optional<CinematicEmitter> new_cinematic_track(const NativeVec4& origin, const NativeVec4& params,
                                                    const NativeVec4& first, const NativeVec4& second,
                                                    const NativeVec4& third, std::uint32_t value);

/// Places a wood burst's kind-4 object under the smallest key the world's wood owners do not use, and on success
/// stores the owner's record under that key with the object counted among its live objects. (placed, key); a
/// full world stores nothing.
std::pair<bool, std::uint64_t> register_wood_owner(CinematicWorld& world, WoodOwner owner);

/// sqrt((x·x + y·y) + z·z) in native arithmetic.
NativeFloat vec3_length(const NativeVec3& v);

/// Sound descriptors of the bursts (sound byte, 0, a passed byte, a parameter, base volume, 127, range).
inline constexpr std::uint64_t BURST_SOUND_WIDE = 0x00C07F603C00002Cull;    // base volume 96, range 192
inline constexpr std::uint64_t BURST_SOUND_NARROW = 0x00A07F603C00005Cull;  // range 160

/// A burst's sound request, its volume attenuated by the listener's distance: (0xFD, 0x10, the descriptor's
/// byte 2, the object's byte, 0, volume); none for a marked sound byte or a negative volume.
std::optional<std::array<std::uint8_t, 6>> burst_sound_request(std::uint64_t descriptor, std::uint8_t byte,
                                                               const NativeVec3& position,
                                                               const std::optional<NativeVec3>& listener);

}  // namespace ostwend::data
