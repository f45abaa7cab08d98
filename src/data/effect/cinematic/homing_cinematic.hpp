#pragma once

// A homing spell (object kind 8): up to 24 projectiles that wait, appear, hold, fly back to the spell's centre
// and strike; variant 4 ends with a finale at the centre. Each projectile is shown once a step, and the sounds,
// strikes and screen effects go to the event selector as requests.

#include <cstdint>
#include <string_view>

namespace ostwend::data {

struct CinematicWorld;
struct CinematicDraw;
struct ReturnAddressStore;
struct ViewFrame;

/// Steps the homing spell of the owner (which must be registered): one output per projectile it reports, one
/// request per action that passes (a screen action only within arc and reach of the view); the store is set to
/// the centre on every step, ended or not.
void step_homing_cinematic(CinematicWorld& world, std::uint64_t owner, const CinematicDraw& draw,
                           const ViewFrame& view, ReturnAddressStore& store);

/// The model or clip a homing projectile of the asset kind (its first state byte, 0..4) shows: kinds 0 and 2 pick
/// one of four models by the index (below 4), kinds 1, 3 and 4 have one clip whatever the index. Any other kind
/// or index is a broken invariant.
std::string_view homing_asset_name(std::uint8_t kind, std::uint8_t index);

}  // namespace ostwend::data
