#pragma once

// Lays flying-number rings out as GS sprite packets and hands the batch to the number layer.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "client/effects/overlays/fly_font.hpp"
#include "client/field/image_packet.hpp"
#include "data/native/native_matrix.hpp"
#include "data/view/gs_draw_items.hpp"
#include "desktop/sprite.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

inline constexpr std::int16_t FLY_NUMBER_LAYER = 242;
inline constexpr std::uint64_t FLY_NUMBER_TEX0 = 0x621410000ull;
inline constexpr std::uint32_t FLY_SPRITE_CAP = 160;  // sprites of one drawing call, over every ring

struct FlyDrawContext {
    desktop::SpriteCursor& pen;
    std::uint8_t pen_mask = 0xFF;  // the layers the pen draws on
    data::NativeMat4 matrix{};     // the layer's view, pixels to 12.4 GS window units
    std::uint64_t texture_word = 0;
    std::uint8_t mask = 0xFF;      // the layers this call draws
    std::vector<ImagePacket>& sprites;
    bool drawn = false;            // some slot shared a layer with the call
};

/// Appends the sprites of the ring's live texts, newest first. Errors: "unbound Lathrim numeric font colour",
/// "unterminated Lathrim numeric font string", "Lathrim sprite zero column divisor".
std::expected<void, std::string> draw_fly_numeric_string(const FlyFontRing& ring, FlyDrawContext& context);

/// The number drawer's queued sprites.
struct FlySpriteBatch {
    std::vector<ImagePacket> sprites;
    draw::TextureRef texture;
    data::SpriteBatchHeader header;
};

/// Where a ring's sprites end in the batch, and the point they scale about (screen pixels).
struct FlyRingSpan {
    std::size_t end = 0;
    std::int16_t anchor_x = 0;
    std::int16_t anchor_y = 0;
};

/// Sends the queued sprites as one group of the number layer, each ring scaled about its anchor; the queue is
/// emptied. Nothing is sent when the batch has nothing open to close.
void flush_fly_sprites(FlySpriteBatch& batch, desktop::Layers& layers, std::span<const FlyRingSpan> rings,
                       float scale);

}  // namespace ostwend::client
