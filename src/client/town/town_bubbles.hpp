#pragma once

// The town's chat bubbles: the speakers a bubble can stand over (the local player and the area server's remote
// players), handed to the field UI's bubble drawing with the town camera.

#include "fieldui/chat/chat_bubbles.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct RemotePlayer;
struct TownMode;

/// What the speaker table is made from.
struct BubbleSpeakerContext {
    std::optional<std::array<std::uint8_t, 16>> local_identity;
    data::NativeVec4 player_position{};
    const std::unordered_map<std::uint32_t, RemotePlayer>* remote_players = nullptr;
    data::NativeFloat body_height;  // the local player's, given to every speaker
};

/// Fills the table: the local player (when its identity is known), then every remote player at its shown place.
void collect_bubble_speakers(std::vector<fieldui::SpeakerAnchor>& out, const BubbleSpeakerContext& context);

/// The town frame's bubbles over its speakers.
void draw_town_chat_bubbles(TownMode& town, desktop::Layers& layers);

}  // namespace ostwend::client
