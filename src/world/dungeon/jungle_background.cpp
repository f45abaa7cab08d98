/*
 * Resolves a backdrop's clumps and material in a room's scene, then scrolls and draws them. The
 * build checks the names and computes a matrix for each layer up front, so drawing only looks up
 * the material's texture base and pushes the models. Advancing copies the shared phase into the
 * drawn one before moving the shared one on. Drawing reads the drawn phase alone, so repeated
 * draws between two advances show the same scroll.
 */
#include "world/dungeon/jungle_background.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_float.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/field/field_helpers.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/town/town_effects.hpp"

namespace ostwend::world {

namespace {

constexpr std::array<float, 3> JUNGLE_SIZE_SCALES = {0.5f, 1.0f, 1.5f};
constexpr std::int16_t JUNGLE_FIRST_DEPTH = -100;
constexpr std::int16_t JUNGLE_DEPTH_STEP = 10;

}  // namespace

// The mask makes the scroll wrap without a jump: with base_v 0, t = 2048 gives 128 and the offset
// 0x8000, while t = 4096 gives 256, which masks to 0 just as t = 0 does. A t below base_v wraps in
// the 16-bit cast.
std::uint16_t vertical_scroll_offset(data::NativeFloat phase, std::uint16_t base_v) {
    const auto t = static_cast<std::uint32_t>(phase_to_offset(phase));
    const std::uint32_t v = (static_cast<std::uint16_t>(t - base_v) >> 4) & 0xFFu;
    return static_cast<std::uint16_t>(v << 8);
}

std::expected<JungleBackground, data::AssetError> build_jungle_background(SharedScene resource,
                                                                          const JungleBackgroundSpec& spec,
                                                                          const data::NativeVec4& position,
                                                                          std::uint8_t size_class) {
    // Guards the array read below; classes 0, 1 and 2 give half, full and one and a half size.
    if (size_class >= JUNGLE_SIZE_SCALES.size())
        return std::unexpected(data::AssetError::format("invalid Lathrim jungle room size"));
    const float scale = JUNGLE_SIZE_SCALES[size_class];
    const data::SceneResource& scene = *resource;

    JungleBackground out;
    for (std::size_t layer = 0; layer < JUNGLE_LAYERS; ++layer) {
        const std::string& name = spec.layer_names[layer];
        const auto object = scene_object_index(scene, name);
        if (!object)
            return std::unexpected(data::AssetError::not_found(fmt::format("Lathrim jungle background {}", name)));
        const auto& clumps = scene.metadata.clumps;
        // A name can resolve to an object that has no clump entry, so this lookup fails with its
        // own error.
        const auto clump = std::find_if(clumps.begin(), clumps.end(), [&](const auto& c) { return c.first == *object; });
        if (clump == clumps.end())
            return std::unexpected(
                data::AssetError::format(fmt::format("Lathrim jungle background is not a clump: {}", name)));
        out.layers[layer] = model_ids_of_objects(clump->second, scene);
    }
    const auto material = scene_object_index(scene, spec.material_name);
    // Drawing treats a missing texture base as a broken invariant, so a material without one is
    // refused here as an ordinary error.
    if (!material || !scene.uv_bases.contains(*material))
        return std::unexpected(
            data::AssetError::not_found(fmt::format("Lathrim jungle material {}", spec.material_name)));

    // Only the room's x and y are used; the layers are placed at z 0 whatever its height.
    const data::NativeVec4 at{position[0], position[1], data::NATIVE_ZERO, data::NATIVE_ONE};
    for (std::size_t layer = 0; layer < JUNGLE_LAYERS; ++layer) {
        Matrix4 m = host_matrix_of(vu_placement(at, spec.layer_angles[layer]));
        // The last four elements are left out of the scaling.
        for (std::size_t i = 0; i < 12; ++i) m[i] *= scale;
        out.layer_matrices[layer] = m;
    }
    out.spec = spec;
    out.resource = std::move(resource);
    // A build starts its own cell at zero; copies of the backdrop share that cell, so advancing
    // one moves the phase for the others too.
    out.shared_phase = std::make_shared<data::NativeFloat>(data::NATIVE_ZERO);
    out.material = *material;
    out.phase = data::NATIVE_ZERO;
    return out;
}

// With the shared phase at 0.75 and a speed of 0.5, this frame draws 0.75 and the cell goes to
// 1.25, then 0.25. A phase of exactly 1.0 is kept, and since 1.0 is taken off once at most, the
// range holds for speeds from 0 to 1.0.
void advance_jungle_phase(JungleBackground& background) {
    data::NativeFloat& shared = *background.shared_phase;
    background.phase = shared;
    shared = data::native_plus(shared, background.spec.speed);
    if (data::native_less(data::NATIVE_ONE, shared)) shared = data::native_minus(shared, data::NATIVE_ONE);
}

void present_jungle_background(const JungleBackground& background, desktop::Layers& layers, const Matrix4& view) {
    const data::SceneResource& scene = *background.resource;
    const auto base = scene.uv_bases.find(background.material);
    if (base == scene.uv_bases.end()) data::invariant_failure("no entry found for key");
    const TextureOverrides offsets{{background.material, vertical_scroll_offset(background.phase, base->second.v)}};
    for (std::size_t layer = 0; layer < JUNGLE_LAYERS; ++layer) {
        const auto depth = static_cast<std::int16_t>(JUNGLE_FIRST_DEPTH + JUNGLE_DEPTH_STEP * static_cast<int>(layer));
        for (const std::uint32_t model : background.layers[layer]) {
            ClumpDraw draw{.world = background.layer_matrices[layer],
                           .scene = &scene,
                           .texture_overrides = &offsets,
                           .clump_id = model};
            push_clump_draw(layers, depth, view, std::move(draw), nullptr, ClumpShading{}, {}, false, 0, CLUMP_FAR, 1);
        }
    }
}

}  // namespace ostwend::world
