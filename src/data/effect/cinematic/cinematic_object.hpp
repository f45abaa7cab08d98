#pragma once

// One step of one live cinematic object: taken out of its slot, run by its kind against its owner's record, put
// back, and its requests handed to the event selector.

#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstdint>
#include <string_view>

namespace ostwend::data {

/// The element bit of a delayed owner's trigger marker by its variant 0..5.
inline constexpr std::array<std::uint32_t, 6> DELAYED_VARIANT_ELEMENTS{64, 32, 128, 4, 8, 16};

/// The burst-piece models by variant 0..3: earth, then wood.
inline constexpr std::array<std::string_view, 4> EARTH_PIECE_MODELS{"CMP_x101a", "CMP_x101b", "CMP_x101c", "CMP_x101d"};
inline constexpr std::array<std::string_view, 4> WOOD_PIECE_MODELS{"CMP_x401a_1", "CMP_x401b_1", "CMP_x401c_1",
                                                                   "CMP_x401d_1"};
/// A four-ring wood burst's centre model.
inline constexpr std::string_view WOOD_CORE_MODEL = "CMP_x407_1";
/// Dark pieces show the burst's animation instead of a model.
inline constexpr std::string_view DARK_PIECE_ANIMATION = "ANM_x605";

/// A wood piece's step with the step's store: the store's payload is the rotation its risen event carries, and
/// becomes (−π/2, 0, 0, 1) then.
BurstRiseFrame step_wood_piece(CinematicBurstPiece& piece, const RingReference& ring, ReturnAddressStore& store);
/// A wood piece's step without the store; it reports no event.
BurstRiseFrame step_wood_piece_quiet(CinematicBurstPiece& piece, const RingReference& ring);

/// Runs the object of pool entry `entry` (slot + 1) for one step. An object whose transported random value was
/// missing or spent leaves the world without a trace of this step (no outputs, requests or store change).
void run_cinematic_object(CinematicStepContext& context, std::uint32_t entry, CinematicPool& pool);

}  // namespace ostwend::data
