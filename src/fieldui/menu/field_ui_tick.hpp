#pragma once

// The field UI's per-frame tick: the keyword announcement, the timed texts, the notice line and the fades of the
// menu, the HUD and the banner.

namespace ostwend::fieldui {

struct FieldUi;

/// One frame of the timers and fades, in their order; called once a step by the input driver.
void tick_field_ui(FieldUi& ui);

}  // namespace ostwend::fieldui
