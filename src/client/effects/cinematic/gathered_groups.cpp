/*
 * Turns a completely delivered group of server parts into a registered cinematic with its flashes
 * and a start sound. The value parts are joined into one stream of random values, which is
 * consumed in a fixed order: the burst derives its points and flashes from it, while the track
 * uses it just for flashes and takes its points from the geometry parts. The resulting points go
 * into a track program that is registered under the owner. Whatever order the values are drawn in
 * must match the sender, and the stream must end up empty.
 */
#include "client/effects/cinematic/gathered_groups.hpp"

#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/cinematic/delayed_owners.hpp"
#include "data/effect/coordinate_space.hpp"

#include <algorithm>
#include <utility>

namespace ostwend::client {

namespace {

using data::NATIVE_ONE;
using data::NATIVE_ZERO;
using data::NativeFloat;
using data::NativeVec4;

constexpr NativeFloat GATHERED_HEIGHT{0x438C0000u};  // 280.0
constexpr NativeFloat GATHERED_REACH{0x43FA0000u};   // 500.0
constexpr NativeFloat GATHERED_BASE{0x42C80000u};    // 100.0
// Each piece draws five values, so 16 pieces use 80, which is two from each of the 40 value parts.
constexpr std::size_t GATHERED_BURST_PIECES = 16;
// Two values per flash make eight, matching the four value parts of the track.
constexpr std::size_t GATHERED_TRACK_FLASHES = 4;
constexpr std::uint32_t GATHERED_FLASH_CODE = 161;
constexpr std::uint64_t GATHERED_START_SOUND = 56;
constexpr std::uint8_t GATHERED_START_OPTION = 0x48;

// The geometry parts count for the track alone. A burst leaves them at their default missing
// state, so testing them there would hold it back for good.
bool gathered_complete(const GatheredGroup& group) {
    if (!group.slots) return false;
    if (!std::ranges::all_of(*group.slots, &GatheredSlot::present)) return false;
    if (group.effect == GATHERED_TRACK_EFFECT &&
        std::ranges::any_of(group.parts, [](const GatheredPart& p) { return p.state == GATHERED_PART_MISSING; }))
        return false;
    return true;
}

// Takes two values, first a and then b; swapping the calls would exchange the two angles.
data::CinematicSpark gathered_flash(const NativeVec4& at, CinematicValues& values) {
    const NativeFloat a = cinematic_angle(values.next());
    const NativeFloat b = cinematic_angle(values.next());
    return {0, GATHERED_FLASH_CODE, at, a, b};
}

}  // namespace

void start_gathered_group(HomingCinematicFx& state, std::uint64_t owner, std::vector<FieldSoundCue>& cues) {
    const auto found = state.gathered_groups.find(owner);
    if (found == state.gathered_groups.end()) data::invariant_failure("no entry found for key");
    if (!gathered_complete(found->second)) return;
    // Moved out before the erase, which destroys the map's entry; from here on the group cannot be
    // started a second time.
    const GatheredGroup group = std::move(found->second);
    state.gathered_groups.erase(found);

    std::vector<std::optional<std::uint64_t>> parts;
    parts.reserve(group.slots->size());
    // The first value fills the low 32 bits and the second the high ones: {1, 2} becomes
    // 0x200000001.
    for (const GatheredSlot& slot : *group.slots)
        parts.emplace_back(std::uint64_t{slot.values[0]} | std::uint64_t{slot.values[1]} << 32);
    CinematicValues values{parts};

    // Every position is worked out round the centre 280 above the anchor, seen from the reference on the ring.
    const CinematicAnchor anchor{.anchor = group.anchor, .origin = group.reference};
    const AnchorFrame centre = cinematic_anchor_frame(anchor, GATHERED_HEIGHT);
    std::vector<data::CinematicSpark> flashes;
    data::DelayedPoints payload;
    std::uint8_t tier = 0;
    switch (group.effect) {
        case GATHERED_BURST_EFFECT:
            tier = 4;
            for (std::size_t k = 0; k < GATHERED_BURST_PIECES; ++k) {
                // The order of draws per piece is radius, turn about axis 1, turn about axis 2,
                // then the flash's two angles. Moving a line here shifts the values of the later
                // pieces as well.
                const NativeFloat r = data::native_plus(cinematic_scaled(values.next(), GATHERED_REACH), GATHERED_BASE);
                data::NativeMat4 m = data::vu_rotate_matrix(data::native_identity_matrix(), 1, cinematic_angle(values.next()));
                m = data::vu_rotate_matrix(m, 2, cinematic_angle(values.next()));
                // A point at distance r along x, turned twice, ends up on a sphere of radius r
                // round the centre.
                const NativeVec4 o = data::native_vec4_mul_mat4(m, {r, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
                NativeVec4 p{};
                for (std::size_t i = 0; i < 4; ++i) p[i] = data::native_plus(centre.working[i], o[i]);
                // Integer division spreads the delays two or three steps apart: k = 0, 1, 2 and 15
                // give 1, 3, 6 and 38.
                payload.points.push_back({cinematic_turned_back(anchor, p), static_cast<std::int32_t>(k * 5 / 2 + 1), false});
                flashes.push_back(gathered_flash(centre.absolute, values));
            }
            break;
        case GATHERED_TRACK_EFFECT:
            tier = 3;
            for (std::size_t k = 0; k < GATHERED_TRACK_FLASHES; ++k) flashes.push_back(gathered_flash(centre.absolute, values));
            for (const GatheredPart& part : group.parts) payload.points.push_back({part.position, part.delay, false});
            break;
        default: data::invariant_failure("internal error: entered unreachable code");
    }
    // Left-over values mean that the part count and the draws above disagree.
    if (values.left() != 0) data::invariant_failure("assertion failed: randoms.next().is_none()");
    payload.near_position = group.anchor;

    data::DelayedAnchor place;
    // Without a reference the ring keeps its default mode, and the anchor is used as it stands.
    if (group.reference) {
        place.ring.mode = data::COORDINATE_FIELD_RING;
        place.ring.origin = *group.reference;
    }
    place.moved_position = group.anchor;
    std::optional<data::DelayedOwner> program = data::build_track_program(tier, place, group.anchor, std::move(payload));
    if (!program) data::invariant_failure("internal error: entered unreachable code: gathered track tier");
    // The flashes join the pool just when the owner was registered; the sound below is queued
    // either way.
    if (data::register_cinematic_owner(state.world, owner, std::move(*program), {}))
        for (data::CinematicObject& flash : data::make_flash_objects(flashes))
            data::insert_cinematic_object(state.world.globals, state.world.pool, std::move(flash));
    cues.push_back({.sound = GATHERED_START_SOUND,
                    .position = group.anchor,
                    .option_tag = CUE_WITH_OPTION,
                    .option_value = GATHERED_START_OPTION,
                    .emitter_mode = 0});
}

}  // namespace ostwend::client
