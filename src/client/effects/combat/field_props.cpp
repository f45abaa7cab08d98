/*
 * Builds food props from their rows, draws breakable objects and supplies small helpers for room
 * doors, phases and ground anchors. A food row's kind selects the scene member, which gives both
 * the model and its clip; the finished object carries all that drawing needs. Positions lie on a
 * ring, so drawing and anchoring both move a point to the copy nearest a reference before using
 * it.
 */
#include "client/effects/combat/field_props.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_matrix.hpp"
#include "desktop/layers.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/scene_cache.hpp"

#include <fmt/format.h>

namespace ostwend::client {
namespace {

constexpr NativeFloat PROPS_ANCHOR_LIFT{0x437A0000u};  // 250.0
constexpr float PROPS_RING = 48000.0f;
constexpr float PROPS_HALF_RING = 24000.0f;

// Folds a coordinate difference to the shorter way round: 30000 becomes -18000, while exactly
// 24000 stays. It folds once, so the result is within half a ring only for differences up to 72000
// either way.
float props_ring_fold(float d) {
    if (d > PROPS_HALF_RING) return d - PROPS_RING;
    if (d < -PROPS_HALF_RING) return d + PROPS_RING;
    return d;
}

}  // namespace

// The number is two lowercase hex digits counted from the first food kind, so the tenth kind after
// it gives "xgfood0a". The range check also keeps the subtraction from going negative.
std::optional<std::string> food_member_name(std::uint8_t kind) {
    if (kind < FIRST_FOOD_ROW_KIND || kind > LAST_FOOD_ROW_KIND) return std::nullopt;
    return fmt::format("xgfood{:02x}", kind - FIRST_FOOD_ROW_KIND);
}

std::expected<BreakableObject, std::string> build_food_object(world::SceneResourceCache& cache, const FoodRow& row) {
    const std::optional<std::string> member = food_member_name(row.kind);
    if (!member) return std::unexpected(std::string{"invalid Lathrim food row"});
    const std::string clip_name = "ANM_" + *member;
    auto scene = world::cached_scene_resource(cache, *member);
    if (!scene) return std::unexpected(scene.error().text());
    auto model = world::new_model_instance(*scene, "CMP_trall");
    if (!model) return std::unexpected(model.error().text());
    // The clip must come from the same scene as the model, and a missing one fails the build
    // before any object is filled in.
    const auto clip = (*scene)->clip_by_name.find(clip_name);
    if (clip == (*scene)->clip_by_name.end())
        return std::unexpected(fmt::format("Lathrim food animation {} missing", clip_name));

    BreakableObject object;
    object.position = row.position;
    object.kind = row.kind;
    object.row_words = row.words;
    object.rotation = row.rotation;
    object.scene = *scene;
    object.model = std::make_shared<world::ModelInstance>(std::move(*model));
    // Time runs in 8.8 frames, so a step of 256 is one whole frame.
    object.clip = {.clip = clip->second, .frame = 0, .sample_frame = 0, .step = 256};
    object.home = row.position;
    // The top bit is set whatever the row holds, so identity 5 becomes 0x80000005. Rows that
    // differ only in that bit would end up with the same identity.
    object.identity = row.identity | 0x80000000u;
    return object;
}

void draw_breakable_object(const BreakableObject& object, desktop::Layers& layers, const world::Matrix4& view,
                           const data::CoordinateSpace& reference, const world::LightRig& rig) {
    if (!object.enabled || !object.model) return;
    NativeVec4 at = object.position;
    // Outside plain space the object is drawn at the reference origin plus its ring difference, so
    // one just across the seam appears beside the viewer's side of it. Only x and y move; the
    // height stays the object's own.
    if (reference.kind != data::COORDINATE_PLAIN) {
        const NativeVec4 d = data::field_ring_delta(reference.origin, object.position);
        at[0] = data::native_plus(reference.origin[0], d[0]);
        at[1] = data::native_plus(reference.origin[1], d[1]);
    }
    data::NativeMat4 m = prop_turn(object.rotation);
    for (std::size_t c = 0; c < 3; ++c) m[3][c] = data::native_plus(m[3][c], at[c]);
    // Scaling touches the three axis rows and leaves the translation in row 3 alone, so the prop
    // grows about its own position and along its own axes, before the turn.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c) m[r][c] = data::native_mul(m[r][c], object.scale[r]);
    world::Matrix4 placement{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) placement[r * 4 + c] = data::host_single(m[r][c]);
    // The flag is forced on for this one call and put back afterwards, so later drawing sees the
    // caller's setting.
    const std::uint8_t deferral = layers.presentations_enabled;
    layers.presentations_enabled = 1;
    world::present_model_instance(*object.model, layers, world::BODY_LAYER, view, object.clip, placement,
                                  data::host_single(object.alpha), rig, world::LIGHTING_NORMAL, std::nullopt);
    layers.presentations_enabled = deferral;
}

// Keeps the last matrix per thread, so no lock is needed. The raw words are compared, not the
// values, so 0.0 and -0.0 count as different turns and are merely computed again. The fourth
// component plays no part.
data::NativeMat4 prop_turn(const NativeVec4& rotation) {
    // Props of a field mostly share one turn (most stand unturned): the words decide the matrix.
    struct Kept {
        std::array<std::uint32_t, 3> words{};
        data::NativeMat4 turn{};
        bool set = false;
    };
    thread_local Kept kept;
    const std::array<std::uint32_t, 3> words{rotation[0].bits, rotation[1].bits, rotation[2].bits};
    if (kept.set && kept.words == words) return kept.turn;
    data::NativeMat4 m = data::native_identity_matrix();
    // Turns do not commute: the order of axes 2, 1, 0 is part of the result.
    m = data::vu_rotate_matrix(m, 2, rotation[2]);
    m = data::vu_rotate_matrix(m, 1, rotation[1]);
    m = data::vu_rotate_matrix(m, 0, rotation[0]);
    kept = {.words = words, .turn = m, .set = true};
    return m;
}

// Sets the low bit of one byte per door: 3 doors give 0x00010101, and 4 or more give 0x01010101.
std::uint32_t room_door_mask(std::uint32_t doors) {
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        if (doors > i) mask |= 1u << (8 * i);
    return mask;
}

// Wraps only above one, so a phase of exactly 1.0 is kept, while 0.75 + 0.5 gives 0.25. One
// subtraction suffices as long as neither phase nor rate exceeds one.
NativeFloat advance_room_phase(NativeFloat phase, NativeFloat rate) {
    const NativeFloat next = data::native_plus(phase, rate);
    return data::native_less(data::NATIVE_ONE, next) ? data::native_minus(next, data::NATIVE_ONE) : next;
}

GroundAnchor ground_anchor(std::optional<NativeFloat> field_ground, const NativeVec4& point,
                           const NativeVec4& reference) {
    GroundAnchor out{.anchor = point};
    // With no field ground the point's own height is lifted and both results are equal, with no
    // folding.
    if (!field_ground) {
        out.anchor[2] = data::native_plus(point[2], PROPS_ANCHOR_LIFT);
        out.near_reference = out.anchor;
        return out;
    }
    out.anchor[2] = data::native_plus(*field_ground, PROPS_ANCHOR_LIFT);
    out.near_reference = out.anchor;
    const float rx = data::host_single(reference[0]);
    const float ry = data::host_single(reference[1]);
    const float dx = props_ring_fold(data::host_single(point[0]) - rx);
    const float dy = props_ring_fold(data::host_single(point[1]) - ry);
    // The result may lie beyond the ring's range: with a reference x of 47000 and a point x of
    // 1000, the difference -46000 folds to 2000 and gives 49000. The plain anchor keeps 1000.
    out.near_reference[0] = data::native_word(rx + dx);
    out.near_reference[1] = data::native_word(ry + dy);
    return out;
}

}  // namespace ostwend::client
