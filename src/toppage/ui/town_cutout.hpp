#pragma once

// The town seen through the top page's torn parchment: one 512 x 300 picture composed at load from the town
// image of the screen model, the hole mask, the burnt rim and a soft parchment shadow, drawn as a textured
// sprite over the panel model on every top-page frame.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draw/draw_list.hpp"

namespace ostwend::data {
struct SceneResource;
struct TextureSet;
}  // namespace ostwend::data

namespace ostwend::desktop {
struct AnmPlayer;
}

namespace ostwend::toppage {

inline constexpr std::uint32_t CUTOUT_WIDTH = 512;
inline constexpr std::uint32_t CUTOUT_HEIGHT = 300;
inline constexpr std::size_t CUTOUT_PIXELS = std::size_t{CUTOUT_WIDTH} * CUTOUT_HEIGHT;

struct TownCutout {
    std::vector<std::uint8_t> pixels;  // 512 x 300 RGBA from the top row, GS alpha (128 opaque)
    std::uint32_t panel_object = 0;    // the object id of "MDL_xdtback0"
};

/// The zlib streams of the hole mask (512 x 300 bytes) and the burnt rim (512 x 300 RGBA).
struct CutoutArt {
    std::span<const std::uint8_t> hole_mask;
    std::span<const std::uint8_t> burnt_rim;
};

/// The embedded images.
CutoutArt embedded_cutout_art();

/// On-screen box of a drawn model: min x, min y, max x, max y in frame pixels.
struct ScreenBounds {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    friend bool operator==(const ScreenBounds&, const ScreenBounds&) = default;
};

/// Composes the cutout for the page's menu frame (`menu_backdrop` advanced once on a copy), seen through the
/// `camera` player's camera.
std::expected<TownCutout, std::string> build_town_cutout(const std::shared_ptr<const data::SceneResource>& scene,
                                                         const desktop::AnmPlayer& camera,
                                                         const desktop::AnmPlayer& menu_backdrop,
                                                         const CutoutArt& art = embedded_cutout_art());

/// Adds the cutout as a new texture of the list and returns the sprite over the command's model moved by dx;
/// nothing when the command has no material parts or its box is not finite.
std::optional<draw::Cmd> push_cutout_sprite(const TownCutout& cutout, const data::SceneResource& scene,
                                            const draw::ModelDraw& command, draw::DrawList& list, float dx);

/// The box of the model's flat quads projected through the command's matrix; a value that is not a number is
/// skipped, a model without quads gives (+inf, +inf, -inf, -inf). The quads of a model are its mesh boxes
/// (min x, min y, min z, max x, max y).
std::expected<ScreenBounds, std::string> model_screen_bounds(const data::SceneResource& scene,
                                                             const draw::ModelDraw& command);

/// 512 x 300 RGBA (straight alpha): rows 0..255 from the first texture, 256..299 from the first 44 rows of
/// the second, each flipped top to bottom.
std::expected<std::vector<std::uint8_t>, std::string> load_parchment(const data::TextureSet& textures,
                                                                     const data::SceneResource& scene,
                                                                     std::string_view first, std::string_view second);

/// One weight 0..1 a pixel: how dark the shadowed parchment is near the hole.
std::vector<float> parchment_shadow_weights(std::span<const std::uint8_t> mask, std::span<const std::uint8_t> plain,
                                            std::span<const std::uint8_t> shadowed);
/// parchment_shadow_weights one pixel and one neighbour at a time.
std::vector<float> parchment_shadow_weights_stepwise(std::span<const std::uint8_t> mask,
                                                     std::span<const std::uint8_t> plain,
                                                     std::span<const std::uint8_t> shadowed);

/// A composed channel: rounded to the nearest integer, halves away from zero, held to 0..255 (0 for NaN).
std::uint8_t cutout_byte(float v);
/// cutout_byte through std::round.
std::uint8_t cutout_byte_stepwise(float v);

/// The inflated stream, which must be exactly `expected` bytes long.
std::expected<std::vector<std::uint8_t>, std::string> inflate_cutout_image(std::span<const std::uint8_t> stream,
                                                                           std::size_t expected);

/// The object name of an id in the scene's name table; empty outside it.
std::string_view scene_object_name(const data::SceneResource& scene, std::uint32_t object);

}  // namespace ostwend::toppage
