#pragma once

// The area admission of the synthetic disc's surface field: an ordinary field of the disc's surface field type on
// background 0 ("xsky1"), generated from the synthetic field's keyword, its dungeons of origin 0.

#include "client/field/normal_field.hpp"
#include "support/field_scene.hpp"
#include "support/offline_tables_disc.hpp"

#include <cstdint>

namespace ostwend::support {

inline client::AreaAdmission surface_field_admission() {
    const data::KeywordArea keyword = field_scene_keyword(SURFACE_FIELD_TYPE);
    client::AreaAdmission a;
    a.words = keyword.word_ids;
    a.seed = keyword.field_seed;
    a.attrs = keyword.attrs;
    a.attrs.weather = 0;
    a.event_variant = 1;
    a.scene_kind = 2;
    a.area_class = 13;
    a.background = 0;
    return a;
}

}  // namespace ostwend::support
