/*
 * Builds and runs a town with three water layers, scrolling clouds, a sun with lens flares, smoke
 * and a gate ring. build_town02 looks up the named parts of the scene once. On each step
 * Town02::present moves the gate, then plan_town02 advances phases, cursors and particles and
 * returns an ordered step list, which present turns into layer draws and effect requests. The
 * steps hold indices into the town's own arrays, so a list has to be presented before that state
 * changes again. The helpers outside the unnamed namespace get their state through arguments.
 */
#include "world/town/town02.hpp"

#include <fmt/format.h>

#include <bit>
#include <string_view>
#include <utility>

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/named_record.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/town/town_posing.hpp"

namespace ostwend::world {

namespace {

constexpr float TOWN02_WATER_DISTANCE = 32000.0f;
constexpr data::NativeFloat TOWN02_WATER_STEP{0x3BA3D70Au};   // 0.005
constexpr data::NativeFloat TOWN02_CLOUD_STEP_1{0x3C23D70Au}; // 0.01
constexpr data::NativeFloat TOWN02_CLOUD_STEP_2{0x3CA3D70Au}; // 0.02
constexpr data::NativeFloat TOWN02_WATER_LIFT{0x45834000u};   // 4200
// Serves both the sun's flares and the smoke particles as the view test's cone.
constexpr std::int16_t TOWN02_FLARE_CONE = 0x3000;
constexpr std::string_view TOWN02_EFFECT_SCENE = "town_z";
constexpr std::string_view TOWN02_SMOKE = "EFF_srzsmo1";
// town_sky_effects checks that these exist; the names are not used to draw.
constexpr std::string_view TOWN02_FLARES[] = {"EFF_sflenz_2", "EFF_sflenz_3", "EFF_sflenz_4",
                                              "EFF_sflenz_5", "EFF_sflenz_6", "EFF_sflenz_1"};

// A shift of 4200 along y with zero turns. The planning and the widescreen reprojection both take
// the water's placement from here, so they cannot drift apart.
data::NativeMat4 town02_water_transform() {
    data::NativeMat4 m = data::native_identity_matrix();
    m = data::vu_rotate_matrix(m, 2, data::NATIVE_ZERO);
    m = data::vu_rotate_matrix(m, 1, data::NATIVE_ZERO);
    m = data::vu_rotate_matrix(m, 0, data::NATIVE_ZERO);
    m[3][1] = data::native_plus(m[3][1], TOWN02_WATER_LIFT);
    return m;
}

// Only the V byte scrolls: ((offset - base V) >> 4) in the high byte.
UvOffsetMap town02_cloud_offsets(const data::SceneResource& scene, std::uint32_t offsets) {
    // `offsets` packs two scrolls: the low half for the first cloud material, the high half for
    // the second. A material that the scene lacks, or that has no base UV, is left out of the map.
    UvOffsetMap out;
    const std::pair<std::string_view, std::uint16_t> materials[] = {
        {"MAT_sr2clo_1", static_cast<std::uint16_t>(offsets & 0xFFFFu)},
        {"MAT_sr2clo_2", static_cast<std::uint16_t>(offsets >> 16)}};
    for (const auto& [name, offset] : materials) {
        const auto object = scene_object_index(scene, name);
        if (!object) continue;
        const auto base = scene.uv_bases.find(*object);
        if (base == scene.uv_bases.end()) continue;
        // The subtraction wraps at 16 bits before the shift. An offset of 0x0A00 over a base of
        // 0x0200 gives 0x80 and is stored as 0x8000; an offset of 0x0100 over the same base wraps
        // to 0xFF00 and is stored as 0xF000.
        const std::uint32_t v = (static_cast<std::uint16_t>(offset - base->second.v) >> 4) & 0xFFu;
        out[*object] = static_cast<std::uint16_t>(v << 8);
    }
    return out;
}

// Keeps the low 16 bits, so that two of these halves can be packed into one word without a sign
// spilling into the other half.
std::uint16_t town02_offset_half(data::NativeFloat phase) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(phase_to_offset(phase)) & 0xFFFFu);
}

}  // namespace

// Finds the clip and builds the whole rig before touching the base, so an error leaves the base as
// it was. The fog colour is taken from the range, which keeps the two in agreement.
std::expected<void, data::AssetError> install_town_sky_rig(TownBase& base, std::string_view clip,
                                                           std::span<const data::StaticLight> lights,
                                                           const GsFog& gs_fog, const FogRange& fog_range) {
    const data::SceneResource& scene = *base.scene;
    const auto light_clip = scene.clip_by_name.find(std::string{clip});
    if (light_clip == scene.clip_by_name.end()) return std::unexpected(data::AssetError::not_found(std::string{clip}));
    auto rig = build_light_rig(scene, light_clip->second, lights);
    if (!rig) return std::unexpected(std::move(rig.error()));
    // Has to be set before the rig is moved into the base on the next line.
    rig->gs_fog = gs_fog;
    base.light_rig = std::move(*rig);
    base.fog_range = fog_range;
    base.fog_colour = fog_range.colour;
    base.fog_word = 0;
    return {};
}

// Loads the effect scene to learn the smoke's length and to make a missing effect fail the town's
// build. The loaded scene is dropped on return; the length is all that is kept.
std::expected<std::uint16_t, data::AssetError> town_sky_effects(const SceneSource& source) {
    auto effects = source(TOWN02_EFFECT_SCENE);
    if (!effects) return std::unexpected(std::move(effects.error()));
    // Names scene and effect together, as in "town_z: EFF_srzsmo1", because the effect name alone
    // would not tell which scene lacks it.
    const auto missing_effect = [](std::string_view effect) {
        return data::AssetError::not_found(fmt::format("{}: {}", TOWN02_EFFECT_SCENE, effect));
    };
    const auto length = find_effect_length(*effects, TOWN02_SMOKE);
    if (!length) return std::unexpected(missing_effect(TOWN02_SMOKE));
    for (const std::string_view flare : TOWN02_FLARES)
        if (!scene_object_index(*effects, flare)) return std::unexpected(missing_effect(flare));
    return *length;
}

void spawn_town_smoke(std::vector<SmokeParticle>& smoke, bool& ready, std::uint16_t length, const TownView& view,
                      data::LathrimRng& rng) {
    // Makes the call repeatable: `ready` turns true on the first one, and later calls add no
    // particles and draw nothing from the random generator.
    if (ready) return;
    ready = true;
    for (std::size_t i = 0; i < TOWN02_SMOKE_PARTICLES; ++i) {
        SmokeParticle particle{.length = length};
        spawn_smoke_particle(particle, view.player_position, rng);
        smoke.push_back(particle);
    }
}

// Moves each particle and lists the ones to be drawn. A particle out of view is stepped as well,
// so its motion does not depend on the camera. The step's value is the index into `smoke`, which
// must keep its order until the steps are presented.
void plan_town_smoke(std::vector<SmokeParticle>& smoke, bool& ready, std::uint16_t length, std::uint8_t sqrt_mode,
                     const TownView& view, data::LathrimRng& rng, std::vector<TownDrawStep>& steps,
                     std::uint64_t kind) {
    spawn_town_smoke(smoke, ready, length, view, rng);
    for (std::size_t j = 0; j < smoke.size(); ++j) {
        SmokeParticle& particle = smoke[j];
        // Moved before the view test, so that visibility is judged at the new position.
        step_smoke_particle(particle, sqrt_mode, view.player_position, rng);
        const bool in_view = bearing_in_view(particle.position, TOWN02_FLARE_CONE, view.camera.eye,
                                             view.camera.target, view.player_position);
        if (smoke_particle_visible(particle, sqrt_mode, view.player_position, in_view))
            steps.push_back({.kind = kind, .value = j});
    }
}

void plan_lens_flare_steps(FlareLayout& layout, const data::NativeVec4& light_point, const TownView& view,
                           std::vector<TownDrawStep>& steps, std::uint64_t kind) {
    // The flares need the light inside the view cone and a view flag of 0. Otherwise `shown` is
    // cleared and the old points stay in the layout, so readers have to look at `shown` first.
    if (bearing_in_view(light_point, TOWN02_FLARE_CONE, view.camera.eye, view.camera.target, view.player_position) &&
        view.flag == 0) {
        layout.shown = 1;
        layout.points = layout_lens_flares(light_point, view.view_block);
    } else {
        layout.shown = 0;
    }
    // The point travels in the step itself; the presenting code dereferences it for flare steps,
    // so a flare step without a point must not be planned.
    if (layout.shown == 1)
        for (std::size_t i = 0; i < layout.points.size(); ++i)
            steps.push_back({.kind = kind, .value = i, .point = layout.points[i]});
}

data::NativeFloat advance_sky_phase(data::NativeFloat phase, data::NativeFloat step) {
    const data::NativeFloat next = data::native_plus(phase, step);
    return data::native_less(data::NATIVE_ONE, next) ? data::NATIVE_ZERO : next;
}

// Goes through a temporary item list because the shared helper fills TownDrawItem; kind and value
// carry over and the step's point stays empty.
void extend_category_steps(std::vector<TownDrawStep>& steps, const data::StaticModelTable& table,
                           std::uint8_t category, std::uint64_t kind) {
    std::vector<TownDrawItem> items;
    extend_category_items(items, table, category, kind);
    for (const TownDrawItem& item : items) steps.push_back({.kind = item.kind, .value = item.value});
}

// Plans categories 3, 2 and 1 in that order, with the near placements of 3 and 2 directly behind
// their slots. Category 1 has slots alone. Category 0 is not handled here, so a caller that wants
// it has to add it.
void plan_town_categories(TownBase& base, const TownView& view, std::vector<TownDrawStep>& steps,
                          std::uint64_t slot_kind, std::uint64_t placement_kind) {
    for (const std::uint8_t category : {std::uint8_t{3}, std::uint8_t{2}, std::uint8_t{1}}) {
        extend_category_steps(steps, *base.model_table, category, slot_kind);
        if (category == 1) continue;
        // Nearness is measured from the eye, not from the player.
        for (const std::uint64_t row : collect_near_placements(base, category, view.eye))
            steps.push_back({.kind = placement_kind, .value = row});
    }
}

// Draws the objects at one shared world matrix, without lights of their own or fog shading.
// `overrides` may be null, which leaves the texture coordinates unscrolled.
void present_plain_clumps(desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                          const data::SceneResource& scene, std::span<const std::uint32_t> objects,
                          const Matrix4& world, const UvOffsetMap* overrides) {
    for (const std::uint32_t object : objects) {
        ClumpDraw draw{.world = world, .scene = &scene, .texture_overrides = overrides, .clump_id = object};
        push_clump_draw(layers, layer, view, std::move(draw), nullptr, ClumpShading{}, {}, false, 0, CLUMP_FAR, 1);
    }
}

TownTypeId Town02::type_id() const { return {0x746F776E30320000ull, 0x4F737477656E6402ull}; }

// The index picks one of the three water cursors, and the result is the frame that cursor stands
// on. An index of 3 or more is a broken invariant, not an error to handle.
std::uint32_t Town02::light_slot(std::uint64_t index) const {
    if (index >= water_cursors.size()) data::invariant_failure("town light slot index out of range for length 3");
    return water_cursors[index].frame;
}

std::expected<LoadedTown, data::AssetError> build_town02(const SceneSource& source, TownBase base,
                                                         std::span<const data::StaticLight> lights) {
    // Refers to the scene the base holds, so `base` must stay in place until the return statement
    // moves it out.
    const data::SceneResource& scene = *base.scene;
    auto town = std::make_unique<Town02>();

    // The two fog descriptions describe one curve and have to be changed together. At 1500 the
    // line gives 288.75 - 0.0225 * 1500 = 255, no fog; at 10000 it gives 63.75, a quarter of 255,
    // which matches the 75 percent maximum.
    auto sky = install_town_sky_rig(
        base, "ANM_sr2bac1a", lights,
        {.slope = -0.0225f, .offset = 288.75f, .min = 63.75f, .max = 255.0f, .colour = {128, 192, 240}},
        {.near = 1500.0f, .far = 10000.0f, .min_percent = 0.0f, .max_percent = 75.0f, .colour = {128, 192, 240}});
    if (!sky) return std::unexpected(std::move(sky.error()));
    const auto length = town_sky_effects(source);
    if (!length) return std::unexpected(length.error());
    town->smoke_length = *length;

    // This dummy places the sun and also anchors the lens flares.
    const auto point = data::lookup_named_record("DMY_sr2lig_1point", scene.index, scene.metadata.dummies);
    if (!point) return std::unexpected(data::AssetError::not_found("DMY_sr2lig_1point"));
    town->light_point = {point->position[0], point->position[1], point->position[2], data::NATIVE_ONE};

    auto water = find_animation_index(scene, "ANM_sr2wat1a");
    if (!water) return std::unexpected(data::AssetError::not_found("ANM_sr2wat1a"));
    // Advanced once before it is copied, so the three layers start on the same frame; plan_town02
    // then moves each by one advance per step.
    advance_clip_cursor(*water, scene);
    town->water_cursors = {*water, *water, *water};

    auto ring = build_gate_ring(source, scene);
    if (!ring) return std::unexpected(std::move(ring.error()));
    town->gate_ring = std::move(*ring);

    town->background_objects = objects_under_name(scene, "CMP_sr2bac1");
    town->cloud_objects = {objects_under_name(scene, "CMP_sr2clo_1_1"), objects_under_name(scene, "CMP_sr2clo_1_2")};
    town->sun_objects = objects_under_name(scene, "CMP_sr2sun1");

    auto model = find_scene_model(scene, "MDL_sr2wat00", TOWN02_WATER_DISTANCE);
    if (!model) return std::unexpected(std::move(model.error()));
    town->water_model = std::move(*model);

    return LoadedTown{.base = std::move(base), .town = std::move(town)};
}

// Advances the town by one step and returns what to draw, in order. It must run once per step,
// since a second call would move water, clouds and smoke again.
std::vector<TownDrawStep> plan_town02(Town02& town, TownBase& base, const TownView& view) {
    const data::SceneResource& scene = *base.scene;
    const std::uint8_t sqrt_mode = base.collision.settings.sqrt_mode;
    std::vector<TownDrawStep> steps;

    // On the first step the particles are created here, ahead of everything else; the same call
    // inside plan_town_smoke then finds `smoke_ready` set and does nothing.
    spawn_town_smoke(town.smoke, town.smoke_ready, town.smoke_length, view, town.rng);

    // Read before the phase is advanced below, so the water is drawn with the phase the previous
    // step left. The cloud offsets are read after their advance.
    town.water_offset = static_cast<std::int16_t>(town02_offset_half(town.water_phase));
    // The model holds its distance as a host float; the bit cast carries the same bits into the
    // native type.
    const data::NativeFloat distance{std::bit_cast<std::uint32_t>(town.water_model.draw_distance)};
    // The projection is replaced only when points come back; otherwise the one from an earlier
    // step remains.
    if (auto points = project_points_in_range(sqrt_mode, town.water_model, town02_water_transform(),
                                              {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE},
                                              view.eye, distance, view))
        town.water_model.projection = std::move(*points);

    // Counts 2, 1, 0, so the two scrolling layers are planned before layer 0, the one drawn with
    // the projected water model. The test comes before the decrement because an unsigned index
    // cannot go below zero.
    for (std::size_t i = town.water_cursors.size(); i-- > 0;) {
        advance_clip_cursor(town.water_cursors[i], scene);
        steps.push_back({.kind = TOWN02_STEP_WATER, .value = i});
    }
    steps.push_back({.kind = TOWN02_STEP_MARK});

    const data::NativeFloat water = data::native_plus(town.water_phase, TOWN02_WATER_STEP);
    // Unlike advance_sky_phase, a sum of exactly 1.0 already returns to zero here.
    town.water_phase = data::native_less(water, data::NATIVE_ONE) ? water : data::NATIVE_ZERO;
    town.cloud_phase_1 = advance_sky_phase(town.cloud_phase_1, TOWN02_CLOUD_STEP_1);
    town.cloud_phase_2 = advance_sky_phase(town.cloud_phase_2, TOWN02_CLOUD_STEP_2);
    // Packed in the order town02_cloud_offsets unpacks: first cloud in the low half, second in the
    // high half.
    town.cloud_offsets = std::uint32_t{town02_offset_half(town.cloud_phase_1)} |
                         std::uint32_t{town02_offset_half(town.cloud_phase_2)} << 16;

    steps.push_back({.kind = TOWN02_STEP_BACKGROUND});
    steps.push_back({.kind = TOWN02_STEP_SUN});
    steps.push_back({.kind = TOWN02_STEP_CLOUDS, .value = 0});
    steps.push_back({.kind = TOWN02_STEP_CLOUDS, .value = 1});

    plan_town_categories(base, view, steps, TOWN02_STEP_SLOT, TOWN02_STEP_PLACEMENT);
    steps.push_back({.kind = TOWN02_STEP_BACK_MARK});
    // Category 0 is planned after the back mark, behind the categories handled by
    // plan_town_categories.
    extend_category_steps(steps, *base.model_table, 0, TOWN02_STEP_SLOT);

    plan_lens_flare_steps(town.flare_layout, town.light_point, view, steps, TOWN02_STEP_FLARE);
    plan_town_smoke(town.smoke, town.smoke_ready, town.smoke_length, sqrt_mode, view, town.rng, steps,
                    TOWN02_STEP_SMOKE);
    return steps;
}

std::vector<TownEffectRequest> Town02::present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                               const TownView& town_view) {
    const bool has_ring = gate_ring.finished != GATE_RING_ABSENT;
    // Runs before the planning and drawing, so the gate is drawn in the state reached in this
    // step; its sounds are queued on the base.
    if (has_ring) step_gate_ring(gate_ring, base.sound_cues);
    const std::vector<TownDrawStep> steps = plan_town02(*this, base, town_view);
    // Taken before the first draw of this step, so the widescreen points further down can be
    // applied from here on.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    const data::SceneResource& scene = *base.scene;
    const ClumpShading fog = town_fog_shading(base.fog_range);
    std::vector<TownEffectRequest> requests;

    for (const TownDrawStep& step : steps) {
        switch (step.kind) {
        case TOWN02_STEP_WATER: {
            const ClipCursor& cursor = water_cursors[step.value];
            // Layer 0 is drawn through the projected water model. Layers 1 and 2 go to draw layer
            // 20 with a texture scroll that depends on the layer's index and the shared water
            // offset.
            if (step.value == 0) {
                present_scene_clip_projected(layers, 0, view, scene, base.object_pairs, cursor, IDENTITY_MATRIX,
                                             water_model);
            } else {
                const UvOffsetMap uv = phase_uv_offsets(scene, static_cast<std::uint32_t>(step.value),
                                                        static_cast<std::uint16_t>(water_offset));
                present_scene_clip(layers, 20, view, scene, base.object_pairs, cursor, IDENTITY_MATRIX,
                                   {.texture_offsets = &uv});
            }
            break;
        }
        case TOWN02_STEP_BACKGROUND:
            present_plain_clumps(layers, -100, view, scene, background_objects, IDENTITY_MATRIX, nullptr);
            break;
        case TOWN02_STEP_SUN:
            // The sun's objects are moved to the light point, so that the disc and the flares
            // share one origin.
            present_plain_clumps(layers, -90, view, scene, sun_objects,
                              host_translation(data::host_single(light_point[0]), data::host_single(light_point[1]),
                                               data::host_single(light_point[2])),
                              nullptr);
            break;
        case TOWN02_STEP_CLOUDS: {
            const UvOffsetMap uv = town02_cloud_offsets(scene, cloud_offsets);
            present_plain_clumps(layers, 20, view, scene, cloud_objects[step.value], IDENTITY_MATRIX, &uv);
            break;
        }
        case TOWN02_STEP_SLOT: present_model_slot(base, layers, 0, view, step.value, fog); break;
        case TOWN02_STEP_PLACEMENT: present_placement_row(base, layers, 0, view, step.value); break;
        // Flares and smoke are not pushed to the layers here but returned as requests for the
        // caller.
        case TOWN02_STEP_FLARE: requests.push_back(flare_effect_request(step.value, *step.point)); break;
        case TOWN02_STEP_SMOKE: requests.push_back(smoke_effect_request(smoke[step.value])); break;
        // The two mark steps have no case and end up here without drawing.
        default: break;
        }
    }

    if (has_ring) {
        if (layers.widescreen != 0 && water_model.projection) {
            // Projects the water again with this view's projection and applies the points before
            // the gate's own draws are pushed.
            const auto points = project_model_to_screen(water_model.group, town02_water_transform(), town_view.projection);
            set_screen_points_since(layers, mark, points);
        }
        // The base clip goes to layer 10.
        present_gate_ring_states(gate_ring, layers, 10, view, base.light_rig);
    }
    return requests;
}

}  // namespace ostwend::world
