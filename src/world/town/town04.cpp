/*
 * Builds a town with a sun, moving cloud layers, smoke and lens flares, and draws it one step at a
 * time. build_town04 resolves the scene names into object lists and the light point, and fails on
 * the first missing part it checks for. On each step, present advances the gate ring, lets
 * plan_town04 move the clouds and smoke and list what to draw, then walks that list. Models go to
 * the layers, while flares and smoke come back to the caller as effect requests. The plan changes
 * the town's state, so it must run once per step.
 */
#include "world/town/town04.hpp"

#include <string_view>
#include <utility>

#include "data/native/host_single.hpp"
#include "data/scene/named_record.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "world/model/body.hpp"
#include "world/model/host_matrix.hpp"

namespace ostwend::world {

namespace {

constexpr data::NativeFloat TOWN04_CLOUD_STEP{0x3C23D70Au};  // 0.01

// Both materials scroll in U by the same offset; V stays.
UvOffsetMap town04_cloud_offsets(const data::SceneResource& scene, std::int16_t offset) {
    UvOffsetMap out;
    for (const std::string_view name : {std::string_view{"MAT_sr4clo1"}, std::string_view{"MAT_sr4clo2"}}) {
        const auto object = scene_object_index(scene, name);
        if (!object) continue;
        const auto base = scene.uv_bases.find(*object);
        if (base == scene.uv_bases.end()) continue;
        // The subtraction wraps at 16 bits, then the low 4 bits are dropped and 8 are kept. Offset
        // 256 with base 32 gives 224 >> 4 = 14; offset -16 with base 0 gives 0xFFF0, then 0xFF.
        out[*object] = static_cast<std::uint16_t>(
            (static_cast<std::uint16_t>(static_cast<std::uint16_t>(offset) - base->second.u) >> 4) & 0xFFu);
    }
    return out;
}

}  // namespace

TownTypeId Town04::type_id() const { return {0x746F776E30340000ull, 0x4F737477656E6404ull}; }

std::expected<LoadedTown, data::AssetError> build_town04(const SceneSource& source, TownBase base,
                                                         std::span<const data::StaticLight> lights) {
    auto town = std::make_unique<Town04>();
    // The two fog descriptions state the same line and must be changed together: 268.5 - 0.009 *
    // 1500 = 255 at the near end and 268.5 - 0.009 * 10000 = 178.5 at the far end, which is (100 -
    // 30) * 2.55.
    auto sky = install_town_sky_rig(
        base, "ANM_sr4bac1a", lights,
        {.slope = -0.009f, .offset = 268.5f, .min = 178.5f, .max = 255.0f, .colour = {251, 240, 200}},
        {.near = 1500.0f, .far = 10000.0f, .min_percent = 0.0f, .max_percent = 30.0f, .colour = {251, 240, 200}});
    if (!sky) return std::unexpected(std::move(sky.error()));
    const auto length = town_sky_effects(source);
    if (!length) return std::unexpected(length.error());
    town->smoke_length = *length;

    const data::SceneResource& scene = *base.scene;
    const auto point = data::lookup_named_record("DMY_sr4lig1point", scene.index, scene.metadata.dummies);
    if (!point) return std::unexpected(data::AssetError::not_found("DMY_sr4lig1point"));
    town->light_point = {point->position[0], point->position[1], point->position[2], data::NATIVE_ONE};

    auto ring = build_gate_ring(source, scene);
    if (!ring) return std::unexpected(std::move(ring.error()));
    town->gate_ring = std::move(*ring);

    // These lists are stored unchecked, so an empty one does not fail the build. The order of the
    // cloud lists is the layer number that a cloud step carries.
    town->background_objects = objects_under_name(scene, "CMP_sr4bac1");
    town->sun_objects = objects_under_name(scene, "CMP_sr4sun1");
    town->cloud_objects = {objects_under_name(scene, "CMP_sr4clo1_1"), objects_under_name(scene, "CMP_sr4clo1_2"),
                           objects_under_name(scene, "CMP_sr4clo2")};
    return LoadedTown{.base = std::move(base), .town = std::move(town)};
}

std::vector<TownDrawStep> plan_town04(Town04& town, TownBase& base, const TownView& view) {
    std::vector<TownDrawStep> steps;
    // Both smoke calls in this plan are handed the town's one generator, so swapping them can
    // change the random sequence.
    spawn_town_smoke(town.smoke, town.smoke_ready, town.smoke_length, view, town.rng);
    // The phase moves before the offset is taken from it, so the clouds are drawn with this step's
    // phase.
    town.cloud_phase = advance_sky_phase(town.cloud_phase, TOWN04_CLOUD_STEP);
    town.cloud_offset = static_cast<std::int16_t>(phase_to_offset(town.cloud_phase));

    steps.push_back({.kind = TOWN04_STEP_BACKGROUND});
    steps.push_back({.kind = TOWN04_STEP_SUN});
    for (std::uint64_t k = 0; k < town.cloud_objects.size(); ++k) steps.push_back({.kind = TOWN04_STEP_CLOUDS, .value = k});
    plan_town_categories(base, view, steps, TOWN04_STEP_SLOT, TOWN04_STEP_PLACEMENT);
    // present has no case for this kind and draws nothing for it.
    steps.push_back({.kind = TOWN04_STEP_MARK});
    plan_lens_flare_steps(town.flare_layout, town.light_point, view, steps, TOWN04_STEP_FLARE);
    plan_town_smoke(town.smoke, town.smoke_ready, town.smoke_length, base.collision.settings.sqrt_mode, view, town.rng,
                    steps, TOWN04_STEP_SMOKE);
    return steps;
}

std::vector<TownEffectRequest> Town04::present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                               const TownView& town_view) {
    // Read once before the ring is stepped, so the same answer decides both the stepping here and
    // the drawing at the end.
    const bool has_ring = gate_ring.finished != GATE_RING_ABSENT;
    if (has_ring) step_gate_ring(gate_ring, base.sound_cues);
    const std::vector<TownDrawStep> steps = plan_town04(*this, base, town_view);
    const data::SceneResource& scene = *base.scene;
    const ClumpShading fog = town_fog_shading(base.fog_range);
    std::vector<TownEffectRequest> requests;
    for (const TownDrawStep& step : steps) {
        switch (step.kind) {
        case TOWN04_STEP_BACKGROUND:
            present_plain_clumps(layers, -100, view, scene, background_objects, IDENTITY_MATRIX, nullptr);
            break;
        case TOWN04_STEP_SUN:
            // The sun's clumps are moved to the light point, the same point the lens flares are
            // planned from.
            present_plain_clumps(layers, -90, view, scene, sun_objects,
                                 host_translation(data::host_single(light_point[0]), data::host_single(light_point[1]),
                                                  data::host_single(light_point[2])),
                                 nullptr);
            break;
        case TOWN04_STEP_CLOUDS: {
            const UvOffsetMap uv = town04_cloud_offsets(scene, cloud_offset);
            present_plain_clumps(layers, -50, view, scene, cloud_objects[step.value], IDENTITY_MATRIX, &uv);
            break;
        }
        case TOWN04_STEP_SLOT: present_model_slot(base, layers, 0, view, step.value, fog); break;
        case TOWN04_STEP_PLACEMENT: present_placement_row(base, layers, 0, view, step.value); break;
        // A flare step must carry its point, because it is dereferenced here without a check.
        case TOWN04_STEP_FLARE: requests.push_back(flare_effect_request(step.value, *step.point)); break;
        // The value indexes the particle list as the plan left it, so the list must not change
        // between planning and this loop.
        case TOWN04_STEP_SMOKE: requests.push_back(smoke_effect_request(smoke[step.value])); break;
        default: break;
        }
    }
    if (has_ring) present_gate_ring_states(gate_ring, layers, 10, view, base.light_rig);
    return requests;
}

}  // namespace ostwend::world
