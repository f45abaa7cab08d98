#pragma once

// The area admission of the synthetic disc's surface field: an ordinary field of the disc's surface field type on
// background 0 ("xsky1"), generated from the synthetic field's keyword, its dungeons of origin 0. Its first
// dungeon has one floor of three rooms from the disc's catalogue; the first room stands at the floor's centre.

#include "client/field/normal_field.hpp"
#include "support/field_scene.hpp"
#include "support/offline_tables_disc.hpp"

#include <array>
#include <cstdint>

namespace ostwend::support {

/// The first dungeon's seed, floor count and base room count, as the area's words carry them.
inline constexpr std::uint32_t SURFACE_DUNGEON_SEED = 14;
inline constexpr std::uint32_t SURFACE_DUNGEON_FLOORS = 1;
inline constexpr std::uint32_t SURFACE_DUNGEON_ROOMS = 1;
/// The centre of the first dungeon's first room (its start room), where an admission into it may arrive.
inline constexpr std::array<float, 3> SURFACE_DUNGEON_START{30000.0f, 30000.0f, 0.0f};

inline client::AreaAdmission surface_field_admission() {
    const data::KeywordArea keyword = field_scene_keyword(SURFACE_FIELD_TYPE);
    client::AreaAdmission a;
    a.words = keyword.word_ids;
    a.seed = keyword.field_seed;
    a.reserved_a = SURFACE_DUNGEON_SEED;
    a.reserved_c = SURFACE_DUNGEON_FLOORS;
    a.reserved_d = {SURFACE_DUNGEON_ROOMS, 0};
    a.attrs = keyword.attrs;
    a.attrs.weather = 0;
    a.event_variant = 1;
    a.scene_kind = 2;
    a.area_class = 13;
    a.background = 0;
    return a;
}

}  // namespace ostwend::support
