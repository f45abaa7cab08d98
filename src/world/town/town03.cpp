/*
 * Runs a harbour town in two stages per frame: a plan is built first, advancing the water cursor
 * and the ship as it goes, then present walks the plan and draws each step from the state just
 * advanced. Building resolves the clips, markers and models by name once and fails on the first
 * one missing. The ship is a small state machine over a looped route table that sails, turns, then
 * waits. It appends its cues to the base's sound cue list, after those of the gate ring, which is
 * stepped before the plan.
 */
#include "world/town/town03.hpp"

#include <bit>
#include <string_view>
#include <utility>

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/named_record.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/town/town_posing.hpp"

namespace ostwend::world {

namespace {

constexpr float TOWN03_WATER_DISTANCE = 32000.0f;
// Progress runs from 0 to 1 along a segment, so a leg takes about 2000 steps whatever its length,
// and a longer leg is sailed faster.
constexpr data::NativeFloat TOWN03_SHIP_STEP{0x3A03126Fu};  // 0.0005
constexpr data::NativeFloat TOWN03_SHIP_DEPTH{0xC3FA0000u}; // -500
// The turn rates in the route table are sized for this count, so changing it alone makes the
// heading jump at the end of a turn.
constexpr std::uint32_t TOWN03_TURN_STEPS = 300;
constexpr std::uint32_t TOWN03_WAIT_STEPS = 300;
constexpr std::uint64_t TOWN03_SEGMENTS = 6;
constexpr const char* TOWN03_MARKERS[] = {"DMY_marker69", "DMY_marker70", "DMY_marker71", "DMY_marker72"};
// The second value is the layer the group is drawn on. The row order is shared with
// background_objects and with the value of the background steps.
constexpr std::pair<const char*, std::int16_t> TOWN03_BACKGROUNDS[] = {
    {"CMP_sr3bac1", -100}, {"CMP_sr3bac2", -90}, {"CMP_sr3mou1", -80}, {"CMP_sr3mou2", -70}};

// One leg between two marker indices. The turn is made at the start marker before the leg is
// sailed, and final_heading is the heading held along it. With subtract set, turn is taken away
// from the heading instead of added.
struct Town03Route {
    std::size_t start;
    std::size_t end;
    bool subtract;
    data::NativeFloat turn;
    data::NativeFloat final_heading;
};
// The legs run 0-1-2-3-2-1-0 and then repeat. Each rate is pi/600 for a quarter turn or pi/300 for
// a half turn, over 300 steps. Row 1 goes from 0 by -pi/600 a step to -pi/2. Row 2 goes on down
// towards -pi but ends on +pi, the same heading, from which row 3 turns back by -pi/300 to 0.
constexpr Town03Route TOWN03_ROUTE[TOWN03_SEGMENTS] = {
    {0, 1, true, data::NativeFloat{0x3C2B92A6u}, data::NativeFloat{0x00000000u}},
    {1, 2, false, data::NativeFloat{0xBBAB92A6u}, data::NativeFloat{0xBFC90FDBu}},
    {2, 3, false, data::NativeFloat{0xBBAB92A6u}, data::NativeFloat{0x40490FDBu}},
    {3, 2, false, data::NativeFloat{0xBC2B92A6u}, data::NativeFloat{0x00000000u}},
    {2, 1, true, data::NativeFloat{0xBBAB92A6u}, data::NativeFloat{0x3FC90FDBu}},
    {1, 0, true, data::NativeFloat{0xBBAB92A6u}, data::NativeFloat{0x40490FDBu}},
};

data::NativeVec4 town03_add(const data::NativeVec4& a, const data::NativeVec4& b) {
    return {data::native_plus(a[0], b[0]), data::native_plus(a[1], b[1]), data::native_plus(a[2], b[2]),
            data::native_plus(a[3], b[3])};
}

// Subtracts w as well, so the difference of two markers, both with w 1, has w 0 and can be scaled
// and added to a marker without changing its w.
data::NativeVec4 town03_minus(const data::NativeVec4& a, const data::NativeVec4& b) {
    return {data::native_minus(a[0], b[0]), data::native_minus(a[1], b[1]), data::native_minus(a[2], b[2]),
            data::native_minus(a[3], b[3])};
}

// Runs the rotation and translation steps with zero values instead of returning the identity
// directly, so whatever the rotate routine does to a matrix stays in the result.
data::NativeMat4 town03_identity_transform() {
    data::NativeMat4 m = data::native_identity_matrix();
    m = data::vu_rotate_matrix(m, 2, data::NATIVE_ZERO);
    m = data::vu_rotate_matrix(m, 1, data::NATIVE_ZERO);
    m = data::vu_rotate_matrix(m, 0, data::NATIVE_ZERO);
    for (std::size_t c = 0; c < 3; ++c) m[3][c] = data::native_plus(m[3][c], data::NATIVE_ZERO);
    return m;
}

// Must follow each change of segment, because the end points and direction are cached copies. The
// direction is the whole vector from start to end, not a unit vector, so scaling it by progress
// gives the offset along the leg.
void town03_set_segment(TownShip& ship) {
    const Town03Route& route = TOWN03_ROUTE[ship.segment];
    ship.segment_start = ship.markers[route.start];
    ship.segment_end = ship.markers[route.end];
    ship.direction = town03_minus(ship.segment_end, ship.segment_start);
}

void town03_queue_next_cues(TownShip& ship, data::LathrimRng& rng) {
    // Gives 6 to 13. The countdown has to reach 0 before the call that emits, so cues come 7 to 14
    // counted steps apart.
    ship.cue_countdown = (data::lathrim_rng_next(rng) & 7u) + 6u;
}

}  // namespace

TownTypeId Town03::type_id() const { return {0x746F776E30330000ull, 0x4F737477656E6403ull}; }

std::uint32_t Town03::light_slot(std::uint64_t index) const {
    // Only indices 0 to 2 are valid; anything else is a broken invariant, not a recoverable error.
    if (index >= water_cursors.size()) data::invariant_failure("town light slot index out of range for length 3");
    return water_cursors[index].frame;
}

std::expected<TownShip, data::AssetError> build_town_ship(const data::SceneResource& scene) {
    TownShip ship;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto record = data::lookup_named_record(TOWN03_MARKERS[i], scene.index, scene.metadata.dummies);
        if (!record) return std::unexpected(data::AssetError::not_found(TOWN03_MARKERS[i]));
        ship.markers[i] = {record->position[0], record->position[1], record->position[2], data::NATIVE_ONE};
    }
    const auto cursor = find_animation_index(scene, "ANM_sr3shi01_a");
    if (!cursor) return std::unexpected(data::AssetError::not_found("ANM_sr3shi01_a"));
    ship.cursor = *cursor;
    // Segment 0 starts at marker 0 with heading 0, which matches the zeroed angles, so the ship
    // can sail at once without a first turn.
    ship.position = ship.markers[0];
    town03_set_segment(ship);
    return ship;
}

void emit_ship_wake(TownShip& ship, const std::array<data::NativeFloat, 2>& drift, data::LathrimRng& rng,
                    std::vector<TownSoundCue>& cues) {
    // Rotates about Z, Y, then X, the reverse of the order used for the ship's transform. The two
    // agree as long as the X and Y angles are zero; the code here only changes the heading.
    data::NativeMat4 r = data::native_identity_matrix();
    r = data::vu_rotate_matrix(r, 2, ship.angles[2]);
    r = data::vu_rotate_matrix(r, 1, ship.angles[1]);
    r = data::vu_rotate_matrix(r, 0, ship.angles[0]);
    for (const float side : {-1.0f, 1.0f}) {
        const data::NativeVec4 offset{data::native_word(180.0f * side), data::native_word(500.0f),
                                      data::native_word(900.0f), data::NATIVE_ONE};
        const data::NativeVec4 push{data::native_word(2.0f * side), drift[0], drift[1], data::NATIVE_ONE};
        TownSoundCue cue{.kind = TOWN_CUE_WAKE,
                         .sound = 0,
                         .position = town03_add(data::native_vec4_mul_mat4(r, offset), ship.position),
                         .word = 109,
                         .bytes = {0x00, 0x02, 0x20, 0x00},
                         .velocity = data::native_vec4_mul_mat4(r, push)};
        // The two draws are separate statements to fix their order. A wake uses four draws, two
        // for each side, so adding or removing one shifts all later random values. Size becomes 3
        // to 5 and lifetime 40 to 79.
        const std::uint32_t t = data::lathrim_rng_next(rng);
        const std::uint32_t u = data::lathrim_rng_next(rng);
        cue.size = static_cast<float>(t % 3u + 3u);
        cue.lifetime = u % 40u + 40u;
        cues.push_back(cue);
    }
}

void step_town_ship(TownShip& ship, const data::SceneResource& scene, data::LathrimRng& rng,
                    std::vector<TownSoundCue>& cues) {
    // The transform is taken from the position and heading left by the previous step, before this
    // step moves anything, so the drawn ship trails the stored state by one step. Its height is
    // the fixed depth, not the position's z.
    data::NativeMat4 m = data::native_identity_matrix();
    m = data::vu_rotate_matrix(m, 0, ship.angles[0]);
    m = data::vu_rotate_matrix(m, 1, ship.angles[1]);
    m = data::vu_rotate_matrix(m, 2, ship.angles[2]);
    m[3][0] = data::native_plus(m[3][0], ship.position[0]);
    m[3][1] = data::native_plus(m[3][1], ship.position[1]);
    m[3][2] = data::native_plus(m[3][2], TOWN03_SHIP_DEPTH);
    ship.transform = m;
    advance_clip_cursor(ship.cursor, scene);
    ship.position[2] = data::NATIVE_ZERO;

    if (ship.turn_steps > 0) {
        const Town03Route& route = TOWN03_ROUTE[ship.segment];
        // Of the 300 turning steps, 299 add the rate and the last sets the exact heading, which
        // removes accumulated rounding error. The cue countdown stands still during the turn.
        if (ship.turn_steps-- == 1) {
            ship.angles[2] = route.final_heading;
            ship.wait_steps = TOWN03_WAIT_STEPS;
        } else {
            ship.angles[2] = data::native_add(ship.angles[2], route.turn, route.subtract);
        }
        return;
    }
    // Waiting keeps the cue countdown running and adds a sound to each wake. The wait is counted
    // down before the early return, so its length does not depend on the cues.
    if (ship.wait_steps > 0) {
        --ship.wait_steps;
        if (ship.cue_countdown > 0) {
            --ship.cue_countdown;
            return;
        }
        emit_ship_wake(ship, {data::NATIVE_ONE, data::native_word(-8.0f)}, rng, cues);
        cues.push_back({.kind = TOWN_CUE_SOUND, .sound = TOWN03_SHIP_SOUND, .position = ship.position});
        town03_queue_next_cues(ship, rng);
        return;
    }
    ship.progress = data::native_plus(ship.progress, TOWN03_SHIP_STEP);
    // On arrival the position is set to the marker itself, then the segment advances before the
    // turn starts, so the turn reads the new leg's row. Arriving at marker 1 ends segment 0 and
    // turns with row 1.
    if (!data::native_less(ship.progress, data::NATIVE_ONE)) {
        ship.progress = data::NATIVE_ZERO;
        ship.position = ship.segment_end;
        ship.turn_steps = TOWN03_TURN_STEPS;
        ship.segment = (ship.segment + 1) % TOWN03_SEGMENTS;
        town03_set_segment(ship);
        return;
    }
    ship.position = town03_add(ship.segment_start, data::native_vec4_scale(ship.direction, ship.progress));
    if (ship.cue_countdown > 0) {
        --ship.cue_countdown;
        return;
    }
    emit_ship_wake(ship, {data::native_word(3.0f), data::native_word(5.0f)}, rng, cues);
    town03_queue_next_cues(ship, rng);
}

std::expected<LoadedTown, data::AssetError> build_town03(const SceneSource& source, TownBase base,
                                                         std::span<const data::StaticLight> lights) {
    auto town = std::make_unique<Town03>();
    // Both fog settings describe one ramp and need to change together: -0.0180625 * 3000 +
    // 309.1875 is 255 at the near distance, and at 15000 it is 38.25, the 15 percent of 255 left
    // by 85 percent fog.
    auto sky = install_town_sky_rig(
        base, "ANM_sr3bac1a", lights,
        {.slope = -0.0180625f, .offset = 309.1875f, .min = 38.25f, .max = 255.0f, .colour = {12, 20, 20}},
        {.near = 3000.0f, .far = 15000.0f, .min_percent = 0.0f, .max_percent = 85.0f, .colour = {12, 20, 20}});
    if (!sky) return std::unexpected(std::move(sky.error()));
    const data::SceneResource& scene = *base.scene;

    const auto water = scene.clip_by_name.find("ANM_sr3wat1a");
    if (water == scene.clip_by_name.end()) return std::unexpected(data::AssetError::not_found("ANM_sr3wat1a"));
    ClipCursor cursor{.clip = water->second, .frame = 0, .sample_frame = 0, .step = 256};
    advance_clip_cursor(cursor, scene);
    // The three cursors start as equal copies, already advanced once. Planning moves only the
    // first; light_slot can read the frame of each.
    town->water_cursors = {cursor, cursor, cursor};

    auto ring = build_gate_ring(source, scene);
    if (!ring) return std::unexpected(std::move(ring.error()));
    town->gate_ring = std::move(*ring);
    for (std::size_t k = 0; k < 4; ++k) town->background_objects[k] = objects_under_name(scene, TOWN03_BACKGROUNDS[k].first);

    auto model = find_scene_model(scene, "MDL_sr3wat00", TOWN03_WATER_DISTANCE);
    if (!model) return std::unexpected(std::move(model.error()));
    town->water_model = std::move(*model);
    auto ship = build_town_ship(scene);
    if (!ship) return std::unexpected(std::move(ship.error()));
    town->ship = std::move(*ship);
    // The base is moved out last because scene refers to an object reached through it. On an
    // earlier error the partly set up base is simply dropped.
    return LoadedTown{.base = std::move(base), .town = std::move(town)};
}

std::vector<TownDrawStep> plan_town03(Town03& town, TownBase& base, const TownView& view) {
    const data::SceneResource& scene = *base.scene;
    std::vector<TownDrawStep> steps;
    const data::NativeFloat distance{std::bit_cast<std::uint32_t>(town.water_model.draw_distance)};
    // When no points come back, the model keeps its previous projection.
    if (auto points = project_points_in_range(base.collision.settings.sqrt_mode, town.water_model,
                                              town03_identity_transform(),
                                              {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE},
                                              view.eye, distance, view))
        town.water_model.projection = std::move(*points);
    advance_clip_cursor(town.water_cursors[0], scene);
    steps.push_back({.kind = TOWN03_STEP_WATER, .value = 0});
    steps.push_back({.kind = TOWN03_STEP_MARK});
    step_town_ship(town.ship, scene, town.rng, base.sound_cues);
    steps.push_back({.kind = TOWN03_STEP_SHIP});
    for (std::uint64_t k = 0; k < 4; ++k) steps.push_back({.kind = TOWN03_STEP_BACKGROUND, .value = k});
    for (const std::uint8_t category : {std::uint8_t{3}, std::uint8_t{2}})
        extend_category_steps(steps, *base.model_table, category, TOWN03_STEP_FOG_SLOT);
    // Rows 0 to 7 and 29 to 33 are drawn whatever their category, so some rows come twice.
    for (std::uint64_t row = 0; row <= 7; ++row) steps.push_back({.kind = TOWN03_STEP_FOG_SLOT, .value = row});
    for (std::uint64_t row = 29; row <= 33; ++row) steps.push_back({.kind = TOWN03_STEP_PLAIN_SLOT, .value = row});
    const auto& rows = base.model_table->entries;
    // Selects by draw_kind, not category, so a row from 0 to 7 with draw_kind 0 gets a plain step
    // here besides its fogged one above.
    for (std::uint64_t row = 0; row < rows.size() && row <= 28; ++row)
        if (rows[row].draw_kind == 0) steps.push_back({.kind = TOWN03_STEP_PLAIN_SLOT, .value = row});
    steps.push_back({.kind = TOWN03_STEP_END});
    return steps;
}

std::vector<TownEffectRequest> Town03::present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                               const TownView& town_view) {
    // Read once, before the ring is stepped, so the same answer decides both the stepping and the
    // drawing at the end.
    const bool has_ring = gate_ring.finished != GATE_RING_ABSENT;
    if (has_ring) step_gate_ring(gate_ring, base.sound_cues);
    const std::vector<TownDrawStep> steps = plan_town03(*this, base, town_view);
    const data::SceneResource& scene = *base.scene;
    const ClumpShading fog = town_fog_shading(base.fog_range);
    for (const TownDrawStep& step : steps) {
        switch (step.kind) {
        case TOWN03_STEP_WATER:
            present_scene_clip_projected(layers, 0, view, scene, base.object_pairs, water_cursors[0], IDENTITY_MATRIX,
                                         water_model);
            break;
        case TOWN03_STEP_SHIP:
            present_scene_clip(layers, 0, view, scene, base.object_pairs, ship.cursor, host_matrix_of(ship.transform),
                               {.shading = fog});
            break;
        case TOWN03_STEP_BACKGROUND:
            present_plain_clumps(layers, TOWN03_BACKGROUNDS[step.value].second, view, scene,
                                 background_objects[step.value], IDENTITY_MATRIX, nullptr);
            break;
        case TOWN03_STEP_FOG_SLOT: present_model_slot(base, layers, -10, view, step.value, fog); break;
        case TOWN03_STEP_PLAIN_SLOT: present_model_slot(base, layers, -10, view, step.value, ClumpShading{}); break;
        // The mark and end steps land here and draw nothing.
        default: break;
        }
    }
    if (has_ring) present_gate_ring_states(gate_ring, layers, 10, view, base.light_rig);
    return {};
}

}  // namespace ostwend::world
