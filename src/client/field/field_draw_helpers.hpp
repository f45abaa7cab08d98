#pragma once

// Two draws the field asks of the client: an image packet as a sprite item, and the soft glow of light on
// the ground around a point.

#include <array>

#include "client/field/image_packet.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

/// The packet's two corners (pairs (2, 3) and (4, 5)) as one sprite item over the whole GS screen.
draw::Prim image_packet_draw_item(const ImagePacket& packet, draw::TextureRef texture);

/// Three rings of warm light around the point, 2 units above it, as one sorted item of layer 12. Nothing is
/// drawn when the centre lies behind the camera; segments with a corner behind it are left out.
void draw_ground_glow(desktop::Layers& layers, const draw::Matrix4& transform, const std::array<float, 3>& point,
                      float strength);

}  // namespace ostwend::client
