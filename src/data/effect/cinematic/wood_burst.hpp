#pragma once

// Wood bursts (kind 4): rings of wood pieces round the origin with a sound and a camera shake at each ring's
// end; a four-ring burst first raises its centre model out of the ground and at the end shrinks it away.

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::data {

/// The centre model's step: true once it has come to rest.
bool step_wood_core(WoodCore& core);

/// The wood burst's steps with their items appended to `items`.
void step_wood_burst(WoodBurst& burst, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                     const CinematicDraw& draw, const ViewRecord& optional_view, ReturnAddressStore& store,
                     std::uint32_t mode, std::vector<WoodItem>& items);
void step_wood_burst_quiet(WoodBurst& burst, const NativeVec4& moved_position, bool moved, const RingReference& ring,
                           const CinematicDraw& draw, const ViewRecord& view, std::vector<WoodItem>& items);
/// The wood burst's step with the store effects of the optional view; mode 1 or 2 picks the return addresses.
std::vector<WoodItem> step_wood_burst(WoodBurst& burst, const NativeVec4& moved_position, bool moved,
                                      const RingReference& ring, const CinematicDraw& draw,
                                      const ViewRecord& optional_view, ReturnAddressStore& store, std::uint32_t mode);
/// A three-ring burst's items walked into the store in order; only pieces, markers, shakes and sounds 56 with
/// a sound byte can be there.
void wood_items_into_store(std::span<const WoodItem> items, bool moved, const ViewRecord& view,
                           ReturnAddressStore& store, std::uint32_t mode);
/// The same items without touching the store.
std::vector<WoodItem> step_wood_burst_quiet(WoodBurst& burst, const NativeVec4& moved_position, bool moved,
                                            const RingReference& ring, const CinematicDraw& draw,
                                            const ViewRecord& view);
/// Wood piece `index` (1..16); draws one value before anything else.
CinematicBurstPiece spawn_wood_piece(const WoodBurst& burst, std::uint32_t index, const RingReference& ring,
                                     const CinematicDraw& draw);

/// The item as a request of type 7 (its tag in byte 131).
CinematicRequest wood_item_request(const WoodItem& item);

}  // namespace ostwend::data
