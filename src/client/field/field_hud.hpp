#pragma once

// The field frame's HUD passes over the scene: the party slots the roster resolves, the number pop-ups placed
// over their targets and the speech bubbles over the roster's speakers.

#include "client/effects/numbers/field_numbers.hpp"
#include "client/field/field_services.hpp"
#include "client/field/target_labels.hpp"

#include "fieldui/chat/chat_bubbles.hpp"
#include "fieldui/hud/party_sync.hpp"
#include "fieldui/state/presence_types.hpp"

#include <array>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldFrameView;
struct FieldScene;

/// The step-local lists of the HUD passes, kept for their storage.
struct FieldHudScratch {
    fieldui::PresenceMap presence;
    std::array<fieldui::PartyMatch, 3> party{};
    std::vector<NumberEnemy> number_enemies;
    std::vector<fieldui::SpeakerAnchor> speakers;
    std::vector<ActorPlate> plates;
};

/// The roster as the field UI's party reads it: each record under its identity, its status value and status bits
/// as the status block, its player id as the presence id, its position and state, active while its flag is set.
void field_presence_map(const FieldRoster& roster, fieldui::PresenceMap& out);

/// The party slots `scene_roster` resolves while the field UI has a party; none found otherwise.
std::array<fieldui::PartyMatch, 3> match_field_party(const FieldScene& scene, FieldHudScratch& scratch);

/// Places the numbers of every target that has a source (the local character, the other players and the present
/// enemies, brought next to the local character) and turns the queued requests into lines; the UI draws them.
/// Does nothing while no number is queued or shown. A failure stops the program ("validated Lathrim numeric event
/// and font").
void place_field_numbers(FieldScene& scene, const FieldFrameView& view, FieldHudScratch& scratch);

/// The speech bubbles of the field UI over the roster's members (the local character at its own position and
/// height, the others at their roster positions brought next to it, 160 high).
void draw_field_chat_bubbles(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                             FieldHudScratch& scratch);

inline constexpr std::int16_t FIELD_NAME_PLATE_LAYER = 242;
inline constexpr std::uint32_t FIELD_NAME_PLATE_COLOUR = 0x808080u;

/// The other players' name plates: each name the field UI knows, in its small font with a shadow, centred over
/// the player's label place. Nothing without the UI's skins.
void draw_field_name_plates(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                            FieldHudScratch& scratch);

}  // namespace ostwend::client
