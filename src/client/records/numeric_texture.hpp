#pragma once

// The field's numeric texture: "TEX_xasc00" of the scene member "xasc00", checked to be the one 256 x 256
// 4-bit picture the number pop-ups are drawn from.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::client {

/// A texture the field scene draws with. Until the field scene's drawing code owns this record, the fields
/// after `colour` hold the fixed values it starts from.
struct TextureReference {
    std::vector<std::uint32_t> frames;
    std::string source;  // the member's name
    std::uint32_t texture = 0;
    std::uint32_t palette = 0;
    std::array<std::uint32_t, 4> colour{};  // 128 each: the GS's neutral modulation
    std::uint32_t count = 0;
    float count_scale = 0.0f;
    std::uint8_t step = 0;

    bool operator==(const TextureReference&) const = default;
};

/// The reference to the member's numeric texture, or "missing Lathrim numeric texture", "missing Lathrim
/// numeric texture data", "unrecovered Lathrim numeric texture configuration", or the texture decoder's
/// text ("format: ..." or "not found: ...").
std::expected<TextureReference, std::string> admit_numeric_texture(const data::SceneResource& member);

}  // namespace ostwend::client
