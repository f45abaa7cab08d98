/*
 * Turns the mist's sheets for one step into textured, alpha-blended sprite commands in frame
 * pixels. The sheet builder supplies corners in GS fixed point, and each sprite becomes one
 * command with two opposite corners. Nothing is kept between calls.
 */
#include "client/effects/weather/field_mist.hpp"

#include "client/effects/weather/field_weather.hpp"
#include "data/effect/pieces/effect_records.hpp"

#include <algorithm>

namespace ostwend::client {
namespace {

constexpr float MIST_SCREEN_X = 28672.0f;  // GS 12.4 of the frame's left edge
constexpr float MIST_SCREEN_Y = 29184.0f;

// Positions and texel coordinates carry four fraction bits, hence the division by 16: an x of
// 36864 becomes (36864 - 28672) / 16 = 512. The grey 0x80 is 1.0 in GS modulation.
draw::Vertex mist_vertex(const std::array<std::int32_t, 4>& xy, const std::array<std::int32_t, 4>& uv,
                         std::uint8_t alpha) {
    return {.x = (static_cast<float>(xy[0]) - MIST_SCREEN_X) / 16.0f,
            .y = (static_cast<float>(xy[1]) - MIST_SCREEN_Y) / 16.0f,
            .z = 0,
            .u = static_cast<float>(uv[0]) / 16.0f,
            .v = static_cast<float>(uv[1]) / 16.0f,
            .rgba = {0x80, 0x80, 0x80, alpha}};
}

}  // namespace

std::vector<draw::Cmd> build_mist_items(const data::FieldMist& mist, const WeatherMistTexture& texture) {
    const data::WeatherSheet sheet =
        data::weather_sheet_sprites({.tiles = mist.drawn, .layer = mist.intensity_float}, texture.word);
    std::vector<draw::Cmd> items;
    items.reserve(sheet.sprites.size());
    for (const data::WeatherSprite& sprite : sheet.sprites) {
        // The clamp has to come before the narrowing, or a layer of -1 would wrap to 255. On the
        // GS scale 128 is full opacity.
        const auto alpha = static_cast<std::uint8_t>(std::clamp(sprite.layer, 0, 128));
        draw::Prim prim;
        prim.vertices.push_back(mist_vertex(sprite.xy0, sprite.uv0, alpha));
        prim.vertices.push_back(mist_vertex(sprite.xy1, sprite.uv1, alpha));
        prim.state.texture = draw::DiscTexture{.member = texture.member,
                                               .texture = static_cast<std::int32_t>(texture.object),
                                               .palette = static_cast<std::int32_t>(texture.palette)};
        // Takes the texture's own alpha into account as well as the vertex alpha.
        prim.state.tcc = true;
        prim.state.bilinear = true;
        prim.state.blend = draw::Blend::ALPHA;
        prim.kind = draw::PrimKind::Sprites;
        items.emplace_back(std::move(prim));
    }
    return items;
}

}  // namespace ostwend::client
