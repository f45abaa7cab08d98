/*
 * Loads the models for cast and recovery effects, advances them step by step and draws them at the
 * actors they are tied to. load_cast_assets fills the state once. step_cast_effect then turns a
 * slot's age into scale, opacity and palette, appends an instance and returns its index, which
 * draw_cast_effect later uses to place the model. Flash, weakness and level-up marks share the
 * draw entry but keep their own records. Indices hold only until clear_cast_frame empties the
 * lists.
 */
#include "client/effects/particles/cast_fx.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"

#include <fmt/core.h>

#include <bit>
#include <string_view>

namespace ostwend::client {

namespace {

using data::native_add;
using data::native_div;
using data::native_mul;

constexpr NativeFloat CAST_HALF{0x3F000000u};       // 0.5
constexpr NativeFloat CAST_TWO{0x40000000u};        // 2.0
constexpr NativeFloat CAST_TWO_HALF{0x40200000u};   // 2.5
constexpr NativeFloat CAST_THREE{0x40400000u};      // 3.0
constexpr NativeFloat CAST_FIFTH{0x3E4CCCCDu};      // 0.2
constexpr NativeFloat CAST_SIX_FIFTHS{0x3F99999Au}; // 1.2
constexpr NativeFloat CAST_FIVE{0x40A00000u};
constexpr NativeFloat CAST_TEN{0x41200000u};
constexpr NativeFloat CAST_FIFTEEN{0x41700000u};
constexpr NativeFloat CAST_TWENTY{0x41A00000u};
constexpr NativeFloat CAST_THIRTY{0x41F00000u};
constexpr NativeFloat RECOVERY_RISE{0x3D851EB8u};    // 0.065
constexpr NativeFloat RECOVERY_SHRINK{0xC0333333u};  // -2.8
constexpr NativeFloat RECOVERY_WIDTH{0x40800000u};   // 4.0
constexpr NativeFloat RECOVERY_TOP{0x40133333u};     // 2.3
constexpr NativeFloat RECOVERY_FALL{0x3E6B851Fu};    // 0.23
constexpr std::int16_t CAST_HALF_ARC = 0x3000;
// Palette numbers run from 0 to this value: 0 is the base palette and 1 to 6 are the variants.
constexpr std::size_t CAST_PALETTE_VARIANTS = 6;

struct CastModelName {
    std::string_view model;
    std::string_view palette;
};
// The row is the effect kind, 0 to 2; the recovery kind is loaded separately.
constexpr std::array<CastModelName, 3> CAST_MODELS{{{"CMP_x038", "CLT_x003"}, {"CMP_x033", "CLT_x033"},
                                                   {"CMP_x030", "CLT_x030"}}};

// The line from a at u = 0 towards b at u = t.
NativeFloat cast_curve(NativeFloat a, NativeFloat b, NativeFloat u, NativeFloat t) {
    // The third argument of native_add selects subtraction. From 0 to 2 over 20, u = 10 gives 1.0.
    // Nothing is clamped, so u = 21 gives 2.1.
    return native_add(a, native_mul(u, native_div(native_add(b, a, true), t)), false);
}

// Effects live one step past their nominal length, where the fade would go negative: at age 31 of
// 30 it is -1/15 before this clamp.
NativeFloat cast_clamped_at_zero(NativeFloat x) {
    return data::native_less(x, data::NATIVE_ZERO) ? data::NATIVE_ZERO : x;
}

struct CastShape {
    data::NativeVec3 scale{};
    NativeFloat alpha;
};

// Kind 0 grows evenly from 0 to 2 in 20 steps. Kind 1 widens from 0.5 to 2.5 at constant height,
// and the remaining kind from 1 to 3 while its height goes from 0.2 to 1.2, both in 30 steps.
// Contracting runs the same curves backwards but leaves the opacity as it is.
CastShape element_cast_shape(std::uint64_t kind, bool contracting, std::uint16_t age, NativeFloat u) {
    struct Curve {
        NativeFloat a, b;
    };
    Curve xy{}, z{};
    bool z_follows = false;
    switch (kind) {
        case 0: xy = {data::NATIVE_ZERO, CAST_TWO}; z_follows = true; break;
        case 1: xy = {CAST_HALF, CAST_TWO_HALF}; z = {data::NATIVE_ONE, data::NATIVE_ONE}; break;
        default: xy = {data::NATIVE_ONE, CAST_THREE}; z = {CAST_FIFTH, CAST_SIX_FIFTHS}; break;
    }
    if (contracting) {
        std::swap(xy.a, xy.b);
        std::swap(z.a, z.b);
    }
    const NativeFloat t = kind == 0 ? CAST_TWENTY : CAST_THIRTY;
    CastShape shape;
    const NativeFloat s = cast_curve(xy.a, xy.b, u, t);
    shape.scale = {s, s, z_follows ? s : kind == 1 ? data::NATIVE_ONE : cast_curve(z.a, z.b, u, t)};

    // Both lengths fade over the last 15 steps (20 - 5 and 30 - 15), so one divisor serves both.
    // For kind 0 opacity is 0.5 at age 1, full from 2 to 5, 1/15 at 19 and zero at 20.
    const std::uint16_t whole = kind == 0 ? 20 : 30;
    const std::uint16_t rise = kind == 0 ? 2 : 5;
    const std::uint16_t full = kind == 0 ? 5 : 15;
    if (age <= rise)
        shape.alpha = native_div(u, data::native_i32_to_f32(rise));
    else if (age < full)
        shape.alpha = data::NATIVE_ONE;
    else if (age == whole)
        shape.alpha = data::NATIVE_ZERO;
    else
        shape.alpha = cast_clamped_at_zero(native_div(data::native_i32_to_f32(whole - age), CAST_FIFTEEN));
    return shape;
}

// Three phases that meet without a jump in size: the width grows from 0.2 to 1.2 by age 10, holds,
// then spreads to 4.0 at age 30. The height climbs from 1.0 to 2.3 at age 20 and drops to zero at
// 30.
CastShape recovery_shape(std::uint16_t age, NativeFloat u) {
    CastShape shape;
    NativeFloat xy;
    NativeFloat z = native_add(native_mul(u, RECOVERY_RISE), data::NATIVE_ONE, false);
    if (age <= 9) {
        xy = native_add(CAST_FIFTH, native_div(u, CAST_TEN), false);
    } else if (age <= 19) {
        xy = CAST_SIX_FIFTHS;
    } else {
        // The factor is negative, so the width grows as the remaining time shrinks: at age 20 it
        // is 10 * -2.8 / 10 + 4 = 1.2, and at 25 it is 2.6.
        xy = native_add(native_div(native_mul(native_add(CAST_THIRTY, u, true), RECOVERY_SHRINK), CAST_TEN),
                        RECOVERY_WIDTH, false);
        z = native_add(RECOVERY_TOP, native_mul(native_add(u, CAST_TWENTY, true), RECOVERY_FALL), true);
    }
    shape.scale = {xy, xy, z};
    // Opacity rises over five steps, stays full to age 25 and falls by 0.2 a step to zero at 30.
    if (age == 0)
        shape.alpha = data::NATIVE_ZERO;
    else if (age <= 5)
        shape.alpha = native_div(u, CAST_FIVE);
    else if (age <= 24)
        shape.alpha = data::NATIVE_ONE;
    else
        shape.alpha = cast_clamped_at_zero(native_div(native_add(CAST_THIRTY, u, true), CAST_FIVE));
    return shape;
}

// Chooses a palette number from element bits 2 to 7; the two lowest bits are ignored. No element
// or several give the fallback, 6 for kind 0 and 5 otherwise. For 0x10 the set bit is 4, so index
// 2 gives palette 2 for kind 0 and 1 for the others.
std::uint64_t cast_palette(std::uint64_t kind, std::uint32_t elements) {
    const std::uint32_t bits = elements & 0xFCu;
    if (!std::has_single_bit(bits)) return kind == 0 ? 6 : 5;
    //                                   bit 2  3  4  5  6  7
    constexpr std::array<std::uint8_t, 6> first{3, 1, 2, 0, 3, 4};
    constexpr std::array<std::uint8_t, 6> later{6, 0, 1, 3, 2, 4};
    const auto bit = static_cast<std::size_t>(std::countr_zero(bits)) - 2;
    return kind == 0 ? first[bit] : later[bit];
}

struct CastClumpTexts {
    std::string_view no_nodes;
    std::string_view unresolved;
};

std::expected<std::vector<std::uint32_t>, std::string> cast_clump_nodes(const data::SceneResource& scene,
                                                                        std::string_view name,
                                                                        const CastClumpTexts& texts) {
    auto nodes = load_spell_clump(scene, name, SpellClumpCheck::EveryDrawable,
                                  {.missing_name = "missing Lathrim cast asset {}",
                                   .missing_record = texts.no_nodes,
                                   .unresolved = texts.unresolved});
    // An empty node list is treated as a failure too, so a loaded set has at least one node to
    // draw.
    if (nodes && nodes->empty()) return std::unexpected(std::string{texts.unresolved});
    return nodes;
}

std::expected<std::uint32_t, std::string> cast_palette_id(const data::SceneResource& scene, std::string_view name) {
    const std::optional<std::uint32_t> id = spell_name_index(scene, name);
    if (!id) return std::unexpected(fmt::format("missing Lathrim cast asset {}", name));
    return *id;
}

std::expected<ClumpModelSet, std::string> load_element_cast_set(const data::SceneResource& scene,
                                                                const CastModelName& names) {
    auto nodes = cast_clump_nodes(scene, names.model,
                                  {"Lathrim cast clump has no nodes", "Lathrim cast clump has unresolved model nodes"});
    if (!nodes) return std::unexpected(std::move(nodes.error()));
    ClumpModelSet set{.nodes = std::move(*nodes)};
    // Variants are stored in suffix order, 1 to 6, and one missing palette fails the whole set.
    for (std::uint32_t c = 1; c <= CAST_PALETTE_VARIANTS; ++c) {
        auto id = cast_palette_id(scene, spell_suffixed_name(names.palette, c));
        if (!id) return std::unexpected(std::move(id.error()));
        set.variants.push_back(*id);
    }
    auto base = cast_palette_id(scene, names.palette);
    if (!base) return std::unexpected(std::move(base.error()));
    set.base = *base;
    return set;
}

}  // namespace

// Any missing asset fails the whole load. The state is local until the final return, so a caller
// never receives a half-filled one.
std::expected<FieldParticleState, std::string> load_cast_assets(const world::SceneSource& source) {
    auto loaded = source("particle");
    if (!loaded) return std::unexpected(loaded.error().text());
    auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));

    FieldParticleState state;
    CastEffectState& casts = state.casts;
    for (std::size_t kind = 0; kind < CAST_MODELS.size(); ++kind) {
        auto set = load_element_cast_set(*scene, CAST_MODELS[kind]);
        if (!set) return std::unexpected(std::move(set.error()));
        casts.cast_sets[kind] = std::move(*set);
    }
    auto recovery = cast_clump_nodes(*scene, "CMP_x060",
                                     {"Lathrim recovery clump has no nodes",
                                      "Lathrim recovery clump has unresolved model nodes"});
    if (!recovery) return std::unexpected(std::move(recovery.error()));
    // Recovery uses its own palette, so base and variants are zero fillers. The step gives it
    // palette 0 and the draw rejects any other number.
    casts.cast_sets[CAST_KIND_RECOVERY] = {
        .nodes = std::move(*recovery), .base = 0, .variants = std::vector<std::uint32_t>(CAST_PALETTE_VARIANTS, 0)};

    auto fx = build_particle_fx(scene);
    if (!fx) return std::unexpected(std::move(fx.error()));
    auto flash = load_cast_flash_assets(scene->index);
    if (!flash) return std::unexpected(std::move(flash.error()));
    auto weakness = load_weakness_assets(scene->index);
    if (!weakness) return std::unexpected(std::move(weakness.error()));
    auto level_up = load_level_up_assets(scene->index);
    if (!level_up) return std::unexpected(std::move(level_up.error()));

    state.fx = std::move(*fx);
    casts.flash = std::move(*flash);
    casts.weakness = std::move(*weakness);
    casts.level_up = std::move(*level_up);
    // The scene is moved last because the loaders above still read it through this pointer. The
    // state keeps it because the node and palette indices refer to it.
    casts.scene = std::move(scene);
    return state;
}

// Gives nothing, and leaves the slot as it was, once the target has no anchor or the effect has
// run out. The position is read from the anchor at each step, so the effect follows a moving
// actor.
std::optional<std::uint64_t> step_cast_effect(CastEffectState& state, const data::ActorMap& anchors,
                                              const data::ViewFrame& view, HitPartSlot& slot) {
    const std::optional<data::ActorAnchor> anchor = data::find_actor_anchor(anchors, slot.target);
    if (!anchor) return std::nullopt;
    const std::uint64_t kind = slot.part;
    if (kind > CAST_KIND_RECOVERY) data::invariant_failure("cast slot of a kind outside 0..3");
    const std::uint16_t age = slot.counter;
    // The limit is inclusive: kind 0 is stepped for ages 0 to 21 and the other kinds for 0 to 31.
    // The last two ages have zero opacity.
    if (age > (kind == 0 ? 21 : 31)) return std::nullopt;

    const NativeFloat u = data::native_i32_to_f32(age);
    const CastShape shape = kind == CAST_KIND_RECOVERY ? recovery_shape(age, u)
                                                       : element_cast_shape(kind, slot.mode != 0, age, u);
    data::NativeVec3 at{data::native_word(anchor->position[0]), data::native_word(anchor->position[1]),
                        data::native_word(anchor->position[2])};
    // slot.value holds the raw bits of a float height offset, not an integer. It is added before
    // the view test so that visibility is judged at the raised position.
    if (kind == 0) at[2] = native_add(at[2], NativeFloat{slot.value}, false);
    const bool seen = data::within_view_arc(view, {at[0], at[1], at[2], data::NATIVE_ONE}, CAST_HALF_ARC);

    state.casts.push_back({.kind = kind,
                           .palette = kind == CAST_KIND_RECOVERY ? 0 : cast_palette(kind, slot.hit_flags),
                           .position = at,
                           .scale = shape.scale,
                           .alpha = shape.alpha,
                           .seen = seen});
    // The age advances after use, so the first step shows age 0. The limit above stops it long
    // before 16 bits could wrap.
    slot.counter = static_cast<std::uint16_t>(age + 1);
    return state.casts.size() - 1;
}

// The index counts within the list of the given family, so the two must come from the same step.
// The marks have their own draw functions; only the model family continues below.
void draw_cast_effect(const CastEffectState& state, std::uint64_t family, std::uint64_t index, SpellDrawSink& sink,
                      const data::NativeVec3& eye) {
    switch (family) {
        case CAST_FAMILY_FLASH: draw_cast_flash(state.flash, state.records.cast_flash, index, sink, eye); return;
        case CAST_FAMILY_WEAKNESS: draw_weakness_mark(state.weakness, state.records.weakness, index, sink, eye); return;
        case CAST_FAMILY_LEVEL_UP: draw_level_up_mark(state.level_up, state.records.level_up, index, sink, eye); return;
        case CAST_FAMILY_MODEL: break;
        default: data::invariant_failure("cast draw of a family outside 0..3");
    }
    if (index >= state.casts.size()) data::invariant_failure("cast index past the frame's casts");
    const CastInstance& cast = state.casts[index];
    // No opacity means there is nothing to draw, and the checks that follow are then not reached.
    const std::optional<NativeFloat> opacity = static_clump_opacity(eye, cast.position, cast.seen, cast.alpha);
    if (!opacity) return;
    if (cast.kind > CAST_KIND_RECOVERY || cast.palette > CAST_PALETTE_VARIANTS)
        data::invariant_failure("cast instance of a kind or palette outside its sets");
    if (cast.kind == CAST_KIND_RECOVERY && cast.palette != 0)
        data::invariant_failure("internal error: entered unreachable code: healing uses its original palette");
    // Instances can exist without assets, since the step never looks at the scene; the draw cannot
    // go on without it.
    if (state.scene == nullptr) data::invariant_failure("cast drawn before its assets were loaded");
    const ClumpModelSet& set = state.cast_sets[cast.kind];

    data::NativeMat4 w{};
    // Scale sits on the diagonal and translation in the fourth row, the layout for row vectors.
    // There is no rotation, so the model keeps its own orientation.
    for (std::size_t i = 0; i < 3; ++i) w[i][i] = cast.scale[i];
    w[3] = {cast.position[0], cast.position[1], cast.position[2], data::NATIVE_ONE};
    draw_static_clump(sink, *state.scene, set, spell_host_matrix(w), data::host_single(*opacity),
                      clump_palette_swap(set, cast.palette), "validated cast model");
}

// Drops one frame's instances and keeps the loaded assets. Without it the lists would grow with
// every step and old instances would remain in them.
void clear_cast_frame(CastEffectState& state) {
    state.casts.clear();
    state.records.cast_flash.clear();
    state.records.weakness.clear();
    state.records.level_up.clear();
}

}  // namespace ostwend::client
