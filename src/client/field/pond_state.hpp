#pragma once

// The pond's progress as the server reports it, by a pond update of a world page or a pond state among the shared
// field events: both share one sequence, open, answer and close the local player's pond dialogue, queue the rewards
// and drive the pond's visual state.

#include "client/field/field_object_types.hpp"

namespace ostwend::client {

struct FieldScene;
class FieldUiService;

inline constexpr std::int32_t POND_WINDOW_CLOSED = -1;
inline constexpr std::int32_t POND_CLOSING_WITH_REWARDS = 7;
inline constexpr std::int32_t POND_CLOSING = 8;
inline constexpr std::uint8_t POND_NOTICE = 4;
inline constexpr std::uint32_t POND_LEAVE_SOUND = 18;

/// Applies a state that is not older than the last one applied.
void apply_pond_state(FieldScene& scene, const PondState& state);

/// Applies a world page's pond update; `batch_has_pond_event` when the page's events held a pond state.
void sync_field_pond(FieldScene& scene, const PondUpdate& update, bool force, bool batch_has_pond_event);

/// Closes an open pond window: nothing while it is closing with rewards, else closing with or without them.
void close_pond_window(FieldUiService& ui);

}  // namespace ostwend::client
