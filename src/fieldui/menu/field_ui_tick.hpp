#pragma once

// The field UI's per-frame tick: the keyword announcement, the timed texts, the notice line, the fades of the
// menu, the HUD and the banner, and the party slots' gauge colours.

namespace ostwend::fieldui {

struct FieldUi;

/// One frame of the timers and fades, in their order; called once a step by the input driver.
void tick_field_ui(FieldUi& ui);

}  // namespace ostwend::fieldui
