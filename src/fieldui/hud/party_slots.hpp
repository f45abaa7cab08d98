#pragma once

// The party's views the HUD and the targeting share: the members of the party found in the area, a member's
// status slot with its condition icons, and the "Disconnected" note over an offline member.

#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/state/presence_types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct HudMember;
struct SlotStyle;
struct TargetRow;
struct WindowSkins;

/// The party's first three members present in the area (or, without a party, the player), as rows of kind 0
/// with their presence ids, in roster order.
std::vector<TargetRow> locate_party_members(const FieldUi& ui, const PresenceMap& presence);

/// The name of the actor: a located party member's, else the nearby player's whose presence entry carries that
/// actor number; none when neither knows it.
std::optional<std::string> party_name_for_actor(const FieldUi& ui, const PresenceMap& presence, std::int32_t actor);

/// The status panel of `member` at x with the style's colours and shake, and its condition icons above it.
void draw_party_member_slot(const WindowSkins& skins, const HudMember& member, std::uint8_t portrait, float x,
                            desktop::Layers& layers, std::int32_t alpha, const SlotStyle& style);

/// The icons of the set condition bits, five to a row from (x, y), further rows stacked upward.
CellBatch draw_status_icons(std::uint64_t mask, float x, float y, std::int32_t alpha);

/// "Disconnected" in red, centred over a 170-unit slot at x, 40 units below y.
void draw_member_disconnected(const WindowSkins& skins, desktop::Layers& layers, float x, float y, std::int32_t alpha);

}  // namespace ostwend::fieldui
