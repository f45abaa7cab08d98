#pragma once

// The area admission of the synthetic disc's Doze Rivero section, which the field load and the field mode load.

#include "client/field/normal_field.hpp"

#include <cstdint>

namespace ostwend::support {

inline client::AreaAdmission doze_rivero_admission() {
    client::AreaAdmission a;
    a.words = {1, 14, 27};
    a.event = 16;
    a.event_variant = 1;
    a.event_stage = 4;
    a.scene_kind = 2;
    a.area_class = 13;
    a.attrs.field_type = 3;
    a.background = static_cast<std::int32_t>(a.attrs.weather);
    return a;
}

}  // namespace ostwend::support
