/*
 * Looks up one named texture in a scene member and returns a reference to it only if its shape is
 * exactly the expected one. The name gives a position in the member's object list, that position
 * finds the decoded texture, and the texture is then compared with fixed constants. Each step that
 * fails returns its own error text, so a reference is built only from values that passed them all.
 */
#include "client/records/numeric_texture.hpp"

#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"

#include <algorithm>
#include <string_view>

namespace ostwend::client {

namespace {

constexpr std::string_view NUMERIC_MEMBER = "xasc00";
constexpr std::string_view NUMERIC_TEXTURE_NAME = "TEX_xasc00";
constexpr std::uint32_t NUMERIC_TEXTURE_OBJECT = 2;
constexpr std::uint32_t NUMERIC_PALETTE_OBJECT = 1;
constexpr std::uint8_t NUMERIC_SIDE_LOG2 = 8;
constexpr std::uint32_t NUMERIC_NEUTRAL = 128;

// Gives 0 for a format other than these two, which can never equal the 4 bits the admission check
// asks for.
std::uint32_t numeric_bits_per_pixel(std::uint8_t format) {
    switch (format) {
        case data::PIXEL_FORMAT_PSMT4: return 4;
        case data::PIXEL_FORMAT_PSMT8: return 8;
        default: return 0;
    }
}

}  // namespace

std::expected<TextureReference, std::string> admit_numeric_texture(const data::SceneResource& member) {
    const auto& objects = member.index.objects;
    const auto named = std::ranges::find_if(objects, [](const auto& o) { return o.name == NUMERIC_TEXTURE_NAME; });
    if (named == objects.end()) return std::unexpected(std::string("missing Lathrim numeric texture"));
    // Decoded textures carry this list position in `object`, so it links the name to the picture
    // data.
    const auto object = static_cast<std::uint32_t>(named - objects.begin());

    auto set = data::decode_texture_set(member.index);
    if (!set) return std::unexpected(set.error().text());
    const auto texture = std::ranges::find_if(set->textures, [&](const auto& t) { return t.object == object; });
    if (texture == set->textures.end()) return std::unexpected(std::string("missing Lathrim numeric texture data"));

    // Sides are stored as powers of two: 8 means 256 texels. The palette must be in the decoded
    // set too, because the returned reference names it by number.
    const bool expected = member.member_name == NUMERIC_MEMBER && texture->format == data::PIXEL_FORMAT_PSMT4 &&
                          texture->max_level == 0 && texture->width_log2 == NUMERIC_SIDE_LOG2 &&
                          texture->height_log2 == NUMERIC_SIDE_LOG2 && numeric_bits_per_pixel(texture->format) == 4 &&
                          object == NUMERIC_TEXTURE_OBJECT && texture->palette == NUMERIC_PALETTE_OBJECT &&
                          set->palettes.contains(NUMERIC_PALETTE_OBJECT);
    if (!expected) return std::unexpected(std::string("unrecovered Lathrim numeric texture configuration"));

    return TextureReference{
        .frames = {},
        .source = member.member_name,
        .texture = object,
        .palette = texture->palette,
        .colour = {NUMERIC_NEUTRAL, NUMERIC_NEUTRAL, NUMERIC_NEUTRAL, NUMERIC_NEUTRAL},
        .count = 1,
        .count_scale = 1.0f,
        .step = 1,
    };
}

}  // namespace ostwend::client
