/*
 * Builds and steps a town whose lights flicker by switching between ordered and random effect
 * frames. build_town05 gives each light a random starting state and a position, and fails if the
 * effect or any light's dummy is missing. On each step, present advances the gate ring, has
 * plan_town05 move every light on by one step, then draws the models and returns one effect
 * request per light. The plan changes the lights and the generator, so a second call in the same
 * step would make the flicker run twice as fast.
 */
#include "world/town/town05.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "data/scene/named_record.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"

namespace ostwend::world {

namespace {

constexpr const char* TOWN05_EFFECT = "EFF_se1_1ef1";

// Gives a number from 0 to m - 1. m must not be 0, and it must fit in 16 bits for the cast to keep
// the whole result.
std::uint16_t town05_draw_mod(data::LathrimRng& rng, std::uint32_t m) {
    return static_cast<std::uint16_t>(data::lathrim_rng_next(rng) % m);
}

}  // namespace

TownTypeId Town05::type_id() const { return {0x746F776E30350000ull, 0x4F737477656E6405ull}; }

TownEffectRequest flicker_effect_request(const data::NativeVec4& position, std::uint16_t frame) {
    return {.scene_name = "town05",
            .effect_name = TOWN05_EFFECT,
            .position = position,
            .scale = {data::NATIVE_ONE, data::NATIVE_ONE},
            .rotation = data::NATIVE_ZERO,
            .opacity = data::NATIVE_ONE,
            .frame = frame,
            .word = 20,
            .flag = 1};
}

std::expected<LoadedTown, data::AssetError> build_town05(const SceneSource& source, TownBase base,
                                                         std::span<const data::StaticLight> lights) {
    auto town = std::make_unique<Town05>();
    // Both fog descriptions give the same line: 288.75 - 0.0225 * 1500 = 255 at the near end and
    // 288.75 - 0.0225 * 10000 = 63.75 at the far end, which is (100 - 75) * 2.55.
    auto sky = install_town_sky_rig(
        base, "ANM_sr5bac1a", lights,
        {.slope = -0.0225f, .offset = 288.75f, .min = 63.75f, .max = 255.0f, .colour = {128, 192, 240}},
        {.near = 1500.0f, .far = 10000.0f, .min_percent = 0.0f, .max_percent = 75.0f, .colour = {128, 192, 240}});
    if (!sky) return std::unexpected(std::move(sky.error()));

    const data::SceneResource& scene = *base.scene;
    const auto length = find_effect_length(scene, TOWN05_EFFECT);
    if (!length) return std::unexpected(data::AssetError::not_found(fmt::format("town05: {}", TOWN05_EFFECT)));
    // Lengths 0 and 1 both become 1, which keeps the modulo draws defined and makes every frame 0.
    town->frame_count = *length < 2 ? std::uint16_t{1} : *length;

    data::LathrimRng rng{.seed = 13, .count = 0};
    // Three draws per light, in this order, fix the starting state for the seed. The countdown
    // falls in 30 to 129 and the run in 1 to 15.
    for (FlickerLight& light : town->flicker_lights) {
        light.frame = town05_draw_mod(rng, town->frame_count);
        light.countdown = town05_draw_mod(rng, 100) + 30u;
        light.run = town05_draw_mod(rng, 15) + 1u;
    }
    // The town goes on from the used generator; its own default would repeat the draws made above.
    town->rng = rng;

    for (std::size_t n = 1; n <= TOWN05_LIGHTS; ++n) {
        // Names count from 1 without padding while the array counts from 0, so DMY_omnpoint1 fills
        // entry 0 and DMY_omnpoint19 entry 18.
        const std::string name = fmt::format("DMY_omnpoint{}", n);
        const auto record = data::lookup_named_record(name, scene.index, scene.metadata.dummies);
        if (!record) return std::unexpected(data::AssetError::not_found(name));
        town->light_positions[n - 1] = {record->position[0], record->position[1], record->position[2], data::NATIVE_ONE};
    }

    auto ring = build_gate_ring(source, scene);
    if (!ring) return std::unexpected(std::move(ring.error()));
    town->gate_ring = std::move(*ring);
    town->background_objects = objects_under_name(scene, "CMP_sr5bac1");
    return LoadedTown{.base = std::move(base), .town = std::move(town)};
}

std::vector<TownDrawStep> plan_town05(Town05& town, const TownBase& base) {
    std::vector<TownDrawStep> steps;
    steps.push_back({.kind = TOWN05_STEP_BACKGROUND});
    for (const std::uint8_t category : {std::uint8_t{3}, std::uint8_t{2}, std::uint8_t{1}})
        extend_category_steps(steps, *base.model_table, category, TOWN05_STEP_SLOT);
    steps.push_back({.kind = TOWN05_STEP_MARK});
    // Category 0 comes after the mark, so its models follow those of categories 3, 2 and 1.
    extend_category_steps(steps, *base.model_table, 0, TOWN05_STEP_SLOT);

    const std::uint16_t count = town.frame_count;
    for (std::size_t i = 0; i < town.flicker_lights.size(); ++i) {
        FlickerLight& light = town.flicker_lights[i];
        if (light.countdown > 0) {
            --light.countdown;
            // The current frame is queued before it moves on. With 8 frames, a light at frame 7
            // shows 7 now and 0 next.
            steps.push_back({.kind = TOWN05_STEP_FLICKER, .value = i, .frame = light.frame});
            light.frame = static_cast<std::uint16_t>(light.frame + 1u);
            if (light.frame == count) light.frame = 0;
        } else {
            // The random frame is not stored in the light, so ordered playback later resumes at
            // the frame where it stopped.
            steps.push_back({.kind = TOWN05_STEP_FLICKER, .value = i, .frame = town05_draw_mod(town.rng, count)});
            // A run of 0 is never stored; a stale one would wrap instead of stopping the program.
            if (--light.run == 0) {
                // The refilled countdown sends the light back to ordered playback on the next
                // step. A countdown of 30 with a run of 1 means 30 ordered steps, then one random
                // one.
                light.countdown = town05_draw_mod(town.rng, 100) + 30u;
                light.run = town05_draw_mod(town.rng, 15) + 1u;
            }
        }
    }
    return steps;
}

std::vector<TownEffectRequest> Town05::present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                               const TownView&) {
    const bool has_ring = gate_ring.finished != GATE_RING_ABSENT;
    if (has_ring) step_gate_ring(gate_ring, base.sound_cues);
    const std::vector<TownDrawStep> steps = plan_town05(*this, base);
    const ClumpShading fog = town_fog_shading(base.fog_range);
    std::vector<TownEffectRequest> requests;
    for (const TownDrawStep& step : steps) {
        switch (step.kind) {
        case TOWN05_STEP_BACKGROUND:
            present_plain_clumps(layers, -100, view, *base.scene, background_objects, IDENTITY_MATRIX, nullptr);
            break;
        case TOWN05_STEP_SLOT: present_model_slot(base, layers, 0, view, step.value, fog); break;
        case TOWN05_STEP_FLICKER:
            // Lights and positions share one index, so a light's state always goes with the dummy
            // of the same number.
            requests.push_back(flicker_effect_request(light_positions[step.value], step.frame));
            break;
        default: break;
        }
    }
    if (has_ring) present_gate_ring_states(gate_ring, layers, 10, view, base.light_rig);
    return requests;
}

}  // namespace ostwend::world
