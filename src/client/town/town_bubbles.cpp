/*
 * Shows chat lines over the players in town. Once a slot holds text, the speaker table is rebuilt
 * from the current positions and handed to the field UI together with the camera's transform; the
 * table lasts only for that call.
 */
#include "client/town/town_bubbles.hpp"

#include "client/town/lathrim_town.hpp"
#include "data/native/host_single.hpp"
#include "data/view/screen_projection.hpp"

#include <algorithm>

namespace ostwend::client {

// Clearing first lets a reused vector carry no speakers over from an earlier call. A null player
// map leaves at most the local player, and remote players follow in the map's unspecified order.
void collect_bubble_speakers(std::vector<fieldui::SpeakerAnchor>& out, const BubbleSpeakerContext& context) {
    out.clear();
    if (context.local_identity)
        out.push_back({.identity = *context.local_identity, .position = context.player_position,
                       .body_height = context.body_height});
    if (context.remote_players == nullptr) return;
    for (const auto& [number, p] : *context.remote_players)
        out.push_back({.identity = p.identity,
                       .position = {data::native_word(p.shown.x), data::native_word(p.shown.y),
                                    data::native_word(p.shown.z), data::NATIVE_ONE},
                       .body_height = context.body_height});
}

void draw_town_chat_bubbles(TownMode& town, desktop::Layers& layers) {
    fieldui::FieldUi& ui = town.ui.field_ui;
    // Most steps have no line to show: the speaker table is made only when one is.
    if (std::none_of(ui.bubble_slots.begin(), ui.bubble_slots.end(),
                     [](const fieldui::ChatBubbleSlot& s) { return s.text.has_value(); }))
        return;
    std::vector<fieldui::SpeakerAnchor> speakers;
    // The camera height of the local player's motion serves as the body height for every speaker.
    collect_bubble_speakers(speakers, {.local_identity = town.identity,
                                       .player_position = town.motion.position,
                                       .remote_players = &town.remote_players,
                                       .body_height = town.motion.camera_height});
    const data::ScreenTransform view{.world_to_screen = town.camera.screen, .width = data::native_word(512.0f)};
    fieldui::draw_chat_bubbles(ui, layers, view, speakers);
}

}  // namespace ostwend::client
