#pragma once

// The cinematic queue driver, once per closed server frame: the running cinematics are steered, the cinematic
// world steps on the frame's transported values, the commands its programs raised become tints, flashes, sound
// cues and particle requests or go on to the combat effect frame, and the new cinematics whose parts are all
// in are built and registered. Server data the tables do not allow is dropped and logged once a visit.

#include "client/effects/combat/field_sound_cue.hpp"
#include "data/effect/cinematic_commands.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/random_streams.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::client {

struct HomingCinematicFx;

/// What one frame runs with: the frame's view (its space's kind word is the plain flag, bit 0), the particle
/// state's twister for the world's own draws, and the field's cue list.
struct CinematicQueueFrame {
    const data::ViewFrame& view;
    data::Mt19937& generator;
    std::vector<FieldSoundCue>& cues;
};

/// The tint colour and fade every tint command starts.
inline constexpr std::uint32_t CINEMATIC_TINT_COLOUR = 0x50808080u;
inline constexpr std::uint32_t CINEMATIC_TINT_FADE = 6;

/// Runs the frame's six steps and appends, in the order raised, the commands for the combat effect frame to
/// `out` (cleared first).
void run_cinematic_queue(HomingCinematicFx& state, std::span<const data::ServerCinematicEvent> events,
                         const CinematicQueueFrame& frame, std::vector<data::CombatEffectCommand>& out);

/// Step 5 for one command the world raised for the owner: carried out (a tint, a flash, cues, particle requests),
/// appended to `out` for the combat effect frame, or dropped.
void route_cinematic_command(HomingCinematicFx& state, std::vector<FieldSoundCue>& cues, std::uint64_t owner,
                             data::CombatEffectCommand command, std::vector<data::CombatEffectCommand>& out);

/// A tint command's hold: above 0 starts the tint, 0 clears the hold, below 0 leaves it.
void apply_cinematic_tint(HomingCinematicFx& state, std::int32_t hold);
/// The white flash in the first idle channel of four; none when all are busy.
void start_cinematic_flash(HomingCinematicFx& state);

}  // namespace ostwend::client
