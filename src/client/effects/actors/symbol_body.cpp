/*
 * Builds the starting state of a symbol body and gives its halo random placement. Loading turns a
 * row into a body: a model row brings in scene, sprite, model and clip, a plain row needs none of
 * them, and both get a base point above the row's position. Later steps call the two halo helpers
 * again, to start slots around that base and to pick points for particles. Randomness comes from
 * the caller's twister, so the number and order of draws are part of the result.
 */
#include "client/effects/actors/symbol_body.hpp"

#include "data/effect/random_streams.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_narrow.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::client {

namespace {

// Twenty starts cannot use up the 40 slots, so each of them finds a free one during loading.
constexpr std::size_t SYMBOL_STAGGERED_HALO = 20;
constexpr data::NativeFloat SYMBOL_MODEL_LIFT{0x43200000u};   // 160.0
constexpr data::NativeFloat SYMBOL_PLAIN_LIFT{0x42700000u};   // 60.0
constexpr data::NativeFloat SYMBOL_COLLIDER_RADIUS{0x42200000u};  // 40.0
constexpr data::NativeFloat SYMBOL_COLLIDER_HEIGHT{0x42DC0000u};  // 110.0
constexpr data::NativeFloat SYMBOL_SPHERE_RADIUS{0x41200000u};    // 10.0
constexpr std::uint32_t SYMBOL_COLLIDER_FLAGS = 0x80000;

data::NativeFloat symbol_random_angle(data::Mt19937& random) {
    return data::angle16_to_radians(static_cast<std::int32_t>(data::mt19937_next_u32(random) & 0xFFFFu));
}

// A signed draw scaled to -10..10 in double precision, then narrowed toward zero.
data::NativeFloat symbol_random_offset(data::Mt19937& random) {
    // Reading the draw as signed spreads it around zero: 0x40000000 gives 5.0 and 0x80000000 gives
    // -10.0.
    const auto r = static_cast<std::int32_t>(data::mt19937_next_u32(random));
    return data::native_narrow_toward_zero(static_cast<double>(r) * 10.0 * 0x1p-31);
}

data::NativeVec4 symbol_add4(const data::NativeVec4& a, const data::NativeVec4& b) {
    return {data::native_plus(a[0], b[0]), data::native_plus(a[1], b[1]), data::native_plus(a[2], b[2]),
            data::native_plus(a[3], b[3])};
}

}  // namespace

// Three draws are made in a fixed order: a turn about axis 2, a signed reach along the turned X
// axis, and a separate vertical shift. The start therefore lies in a cylinder around the base, up
// to 10 to the side and up to 10 above or below.
void start_halo_slot(SymbolHalo& halo, data::Mt19937& random) {
    data::EffectSlot* slot = nullptr;
    for (data::EffectSlot& s : halo.slots.slots)
        if (s.state == 0) {
            slot = &s;
            break;
        }
    if (slot == nullptr) return;
    // The position and size pair stay; everything after the active word starts cleared.
    *slot = data::EffectSlot{.base = slot->base, .scale = slot->scale, .state = 1};
    const data::NativeMat4 turn = data::vu_rotate_matrix(data::native_identity_matrix(), 2, symbol_random_angle(random));
    const data::NativeFloat r = symbol_random_offset(random);
    const data::NativeVec4 offset =
        data::native_vec4_mul_mat4(turn, {r, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE});
    // All four components are added, w included, whereas halo_sphere_point keeps the base's own w.
    slot->base = symbol_add4(halo.base, offset);
    slot->base[2] = data::native_plus(slot->base[2], symbol_random_offset(random));
}

// One draw per axis builds a single turn that serves both results. The lift is added after the
// turn and the vector is not scaled back to unit length: (1, 0, 0) with a lift of 2.0 becomes (1,
// 0, 2).
SpherePoint halo_sphere_point(const SymbolHalo& halo, data::NativeFloat lift, data::Mt19937& random) {
    data::NativeMat4 turn = data::native_identity_matrix();
    for (std::uint32_t axis = 0; axis < 3; ++axis) turn = data::vu_rotate_matrix(turn, axis, symbol_random_angle(random));
    const data::NativeVec4 reach = data::native_vec4_mul_mat4(
        turn, {SYMBOL_SPHERE_RADIUS, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE});
    SpherePoint out;
    out.point = {data::native_plus(halo.base[0], reach[0]), data::native_plus(halo.base[1], reach[1]),
                 data::native_plus(halo.base[2], reach[2]), halo.base[3]};
    out.direction = data::native_vec4_mul_mat4(turn, {data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE});
    out.direction[2] = data::native_plus(out.direction[2], lift);
    return out;
}

std::expected<SymbolBody, std::string> load_symbol_body(world::SceneResourceCache& cache, const SymbolRow& row,
                                                        data::Mt19937& random) {
    SymbolBody body;
    if (row.kind == SYMBOL_KIND_MODEL) {
        auto scene = world::cached_scene_resource(cache, "xgsymbol");
        if (!scene) return std::unexpected(scene.error().text());
        auto sprite = load_eff_resource((*scene)->index, "EFF_x008");
        if (!sprite) return std::unexpected(std::move(sprite.error()));
        auto model = world::new_model_instance(*scene, "CMP_xgsymbo0");
        if (!model) return std::unexpected(model.error().text());
        const std::optional<std::uint32_t> clip = data::scene_animation_index(*model->body.scene, "ANM_xgsymbol");
        if (!clip) return std::unexpected(std::string{"missing Lathrim Symbol animation"});
        body.animated = true;
        body.cursor = {.clip = *clip, .frame = 0, .sample_frame = 0, .step = 256};
        // The pattern count has to be read before the next line moves the sprite away.
        body.halo_duration = static_cast<std::uint16_t>(sprite->object.patterns.size());
        body.sprite = std::make_shared<const EffSprite>(std::move(*sprite));
        body.model = std::make_shared<world::ModelInstance>(std::move(*model));
    } else if (row.kind != SYMBOL_KIND_PLAIN) {
        return std::unexpected(std::string{"invalid Symbol row"});
    }

    const bool plain = row.kind == SYMBOL_KIND_PLAIN;
    body.row = row;
    // With a row z of 100 the base stands at 260 for a model and at 160 for a plain symbol.
    body.halo.base = {row.position[0], row.position[1],
                      data::native_plus(row.position[2], plain ? SYMBOL_PLAIN_LIFT : SYMBOL_MODEL_LIFT), row.position[3]};
    body.h = row.h;
    body.no_assets = plain ? 1 : 0;
    // The high word of the identity is lost here: 0x100000005 becomes 0x80000005, the same owner
    // as identity 5.
    body.collider.owner = static_cast<std::uint32_t>(row.identity) | 0x80000000u;
    if (plain) {
        body.collider.kind = 2;
        body.collider.position = {row.position[0], row.position[1], data::NATIVE_ZERO, data::NATIVE_ZERO};
        body.collider.size = {data::NATIVE_ONE, data::NATIVE_ZERO};
        body.collider.flags = 0;
    } else {
        body.collider.kind = 1;
        body.collider.position = row.position;
        body.collider.size = {SYMBOL_COLLIDER_RADIUS, SYMBOL_COLLIDER_HEIGHT};
        body.collider.flags = SYMBOL_COLLIDER_FLAGS;
        // A staggered cloud: the first slot has been advanced twenty times, the last once.
        for (std::size_t i = 0; i < SYMBOL_STAGGERED_HALO; ++i) {
            start_halo_slot(body.halo, random);
            data::advance_effect_slots(body.halo.slots, false);
        }
    }
    // A claimed row starts as spent with an empty halo. The slots are cleared after the staggered
    // start, so a model row uses the same draws whether it is claimed or not.
    if (row.claimed != 0) {
        for (data::EffectSlot& slot : body.halo.slots.slots) slot = {};
        body.phase = 2;
    }
    return body;
}

}  // namespace ostwend::client
