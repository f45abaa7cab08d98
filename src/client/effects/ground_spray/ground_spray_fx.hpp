#pragma once

// The ground-spray family works on the field effect state's slots and shares the nearest-point bearing.

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/target_choice.hpp"
