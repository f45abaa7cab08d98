#pragma once

// Earth and dark bursts: the kind-3 program that throws pieces out in rings round the burst's origin and marks
// each ring's end with a sound and, for earth, a camera shake.

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::data {

/// The angles of pieces 1..16 round a burst, four to a ring, in 16-bit units.
inline constexpr std::array<std::int32_t, 16> BURST_PIECE_ANGLES{0,     32768, 16384, 49152, 24576, 57344, 8192,  40960,
                                                                 49152, 16384, 0,     32768, 8192,  40960, 24576, 57344};

/// Where piece i (0..15) spawns at the radius from the origin; on the ring the sum is made relative to the ring
/// origin and taken back.
NativeVec4 burst_piece_point(const NativeVec4& origin, std::uint32_t i, NativeFloat radius, bool on_ring,
                             const RingReference& ring);
/// Piece i's heading: its angle a quarter turn back, in radians.
NativeFloat burst_piece_heading(std::uint32_t i);
/// An end-of-ring sound's effect on the store: its request (if any) into the payload of state 0 (state −1 keeps
/// nothing; any other state stops), then, with `arc_position`, the position relative to the eye when it lies in
/// the view's arc.
void burst_sound_into_store(ReturnAddressStore& store, std::uint64_t descriptor, std::uint8_t byte,
                            const NativeVec4& position, const ViewRecord& view, bool arc_position);

/// The burst's step with the store effects of the optional view, its items appended to `items`.
void step_burst_object(BurstObject& burst, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                       const CinematicDraw& draw, const ViewRecord& optional_view, ReturnAddressStore& store,
                       std::vector<BurstItem>& items);
void step_burst_object_quiet(BurstObject& burst, const NativeVec4& moved_position, bool moved,
                             const RingReference& ring, const CinematicDraw& draw, const ViewRecord& view,
                             std::vector<BurstItem>& items);
/// The burst's step with the store effects of the optional view.
std::vector<BurstItem> step_burst_object(BurstObject& burst, const NativeVec4& moved_position, bool moved,
                                         const RingReference& ring, const CinematicDraw& draw,
                                         const ViewRecord& optional_view, ReturnAddressStore& store);
/// The same items without touching the store.
std::vector<BurstItem> step_burst_object_quiet(BurstObject& burst, const NativeVec4& moved_position, bool moved,
                                               const RingReference& ring, const CinematicDraw& draw,
                                               const ViewRecord& view);
/// Piece `index` (1..16) of the burst; draws one value.
CinematicBurstPiece spawn_burst_piece(const BurstObject& burst, std::uint32_t index, const RingReference& ring,
                                      const CinematicDraw& draw);

/// An earth (4) or dark (128) piece's step: the position, rotation, scale and fade of before the step and its
/// event (an earth piece's landing mark, a dark piece's point). Earth draws one value when it lands.
BurstRiseFrame step_burst_piece(CinematicBurstPiece& piece, const RingReference& ring, const CinematicDraw& draw,
                                ReturnAddressStore& store);

/// The item as a request of type 6 (its tag in byte 131).
CinematicRequest burst_item_request(const BurstItem& item);

}  // namespace ostwend::data
