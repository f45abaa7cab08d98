/*
 * Loads three model sets with their palettes, advances a ground spray piece by one age per step
 * into a draw entry, and turns such an entry into a static clump draw. The step writes shape, fade
 * and world point back into the slot, and the angle it stores is an input of the next step. Slots
 * filled from outside values need ground_clump_steppable first, because the step treats bad words
 * as broken invariants. Position and offset travel apart in the entry, since the draw unwraps the
 * position near the space's origin before adding the offset. Drawing requires a successful load.
 */
#include "client/effects/clumps/ground_clump_fx.hpp"

#include "client/effects/assets/effect_assets.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/pieces/spray_params.hpp"
#include "data/native/host_single.hpp"
#include "data/native/host_trig.hpp"
#include "data/scene/scene_resource.hpp"

#include <fmt/core.h>

#include <string_view>

namespace ostwend::client {

namespace {

// Pairs a clump with its palette explicitly, because the two names need not share a number:
// CMP_x042 goes with CLT_x030.
struct GroundSetName {
    std::string_view model;
    std::string_view palette;
};
// The position here is the set number that step_ground_clump puts into its entry, so reordering
// the rows would give pieces the wrong model.
constexpr std::array<GroundSetName, GROUND_CLUMP_SETS> GROUND_SET_NAMES{
    {{"CMP_x033", "CLT_x033"}, {"CMP_x042", "CLT_x030"}, {"CMP_x041", "CLT_x041"}}};
// The order fixes where each palette lands in the set's variants: number 6 is at index 3, not 5.
constexpr std::array<std::uint32_t, 4> GROUND_VARIANT_NUMBERS{1, 2, 3, 6};

std::expected<ClumpModelSet, std::string> ground_model_set(const data::SceneResource& scene, const GroundSetName& names) {
    auto nodes = load_spell_clump(scene, names.model, SpellClumpCheck::EveryDrawable,
                                  {.missing_name = "missing Lathrim ground-spell asset {}",
                                   .missing_record = "Lathrim ground clump has no nodes",
                                   .unresolved = "Lathrim ground clump has unresolved model nodes"});
    if (!nodes) return std::unexpected(std::move(nodes.error()));
    // A load that succeeds with an empty list still counts as a failure, so a finished set has at
    // least one node.
    if (nodes->empty()) return std::unexpected(std::string{"Lathrim ground clump has unresolved model nodes"});
    ClumpModelSet set{.nodes = std::move(*nodes), .base = 0, .variants = {}};
    for (const std::uint32_t n : GROUND_VARIANT_NUMBERS) {
        auto id = ground_spell_asset_index(scene, names.palette, n);
        if (!id) return std::unexpected(std::move(id.error()));
        set.variants.push_back(*id);
    }
    const std::optional<std::uint32_t> base = spell_name_index(scene, names.palette);
    if (!base) return std::unexpected(fmt::format("missing Lathrim ground-spell asset {}", names.palette));
    set.base = *base;
    return set;
}

// Element bits do not map to variants in bit order: 4 gives 4, 8 gives 0 and 64 gives 2. A new
// element needs a case here and in ground_clump_steppable.
std::uint64_t ground_palette_variant(std::uint32_t element) {
    switch (element) {
        case 4: return 4;
        case 8: return 0;
        case 16: return 1;
        case 32: return 3;
        case 64: return 2;
        default: data::invariant_failure("ground clump element outside the bits 4..64");
    }
}

}  // namespace

// Builds into a local value and returns at the first failing set, so a caller gets three complete
// sets or an error, never a partial result.
std::expected<GroundClumpAssets, std::string> load_ground_clump_assets(std::shared_ptr<const data::SceneResource> scene) {
    if (scene == nullptr) data::invariant_failure("ground clump assets loaded without a scene");
    GroundClumpAssets assets;
    for (std::size_t s = 0; s < GROUND_SET_NAMES.size(); ++s) {
        auto set = ground_model_set(*scene, GROUND_SET_NAMES[s]);
        if (!set) return std::unexpected(std::move(set.error()));
        assets.sets[s] = std::move(*set);
    }
    // Moved last because the loop above still dereferences the scene; from here the assets share
    // ownership and keep it alive.
    assets.scene = std::move(scene);
    return assets;
}

bool ground_clump_steppable(const GroundSpraySlot& clump) {
    switch (clump.value) {
        case 4: case 8: case 16: case 32: case 64: break;
        default: return false;
    }
    // The range tests come before the casts: a piece of 256 would otherwise narrow to 0, and tier
    // 0 would wrap to 255. The upper tier limit is left to ground_clump_frame, probed at age 0.
    return clump.piece <= 6 && clump.tier >= 1 &&
           data::ground_clump_frame(static_cast<std::uint8_t>(clump.piece), static_cast<std::uint8_t>(clump.tier - 1),
                                    0, clump.scale[3])
               .has_value();
}

std::optional<GroundClumpDraw> step_ground_clump(GroundSpraySlot& clump) {
    // Age 61 still yields an entry; 62 returns nothing and leaves the slot untouched.
    if (clump.counter > GROUND_CLUMP_LAST_AGE) return std::nullopt;
    if (clump.piece > 6 || clump.tier < 1) data::invariant_failure("ground clump of a type or tier outside its tables");
    const std::optional<data::ClumpFrame> frame = data::ground_clump_frame(
        static_cast<std::uint8_t>(clump.piece), static_cast<std::uint8_t>(clump.tier - 1), clump.counter, clump.scale[3]);
    if (!frame) data::invariant_failure("ground clump of a type or tier outside its tables");
    clump.scale = {frame->scale_x, frame->scale_y, frame->scale_z, frame->angle};
    clump.alpha = frame->fade;
    // The rise is added to the fixed position and offset, not to the previous origin, so it does
    // not pile up from step to step.
    clump.origin = {data::native_plus(clump.position[0], clump.second[0]),
                    data::native_plus(clump.position[1], clump.second[1]),
                    data::native_plus(data::native_plus(clump.position[2], clump.second[2]), frame->rise),
                    data::NATIVE_ONE};
    // Advanced after the frame was computed, so a slot starting at 0 is first shaped with age 0.
    clump.counter = static_cast<std::uint16_t>(clump.counter + 1);
    // Piece 0 uses set 0, pieces 1 and 2 use set 1, and 3 to 6 use set 2.
    return GroundClumpDraw{.position = clump.position,
                           .offset = clump.second,
                           .set = clump.piece == 0 ? 0u : clump.piece <= 2 ? 1u : 2u,
                           .variant = ground_palette_variant(clump.value),
                           .lift = frame->rise,
                           .scale = {frame->scale_x, frame->scale_y, frame->scale_z},
                           .angle = frame->angle,
                           .alpha = frame->fade};
}

void draw_ground_clump(const GroundClumpAssets& assets, const GroundClumpDraw& entry, SpellDrawSink& sink,
                       const data::NativeVec3& eye, const data::CoordinateSpace& space) {
    // Just x and y are taken from the unwrapped point; the height comes from the entry's own
    // position.
    const NativeVec4 ground = data::unwrap_near_origin(space, entry.position);
    const data::NativeVec3 at{data::native_plus(ground[0], entry.offset[0]),
                              data::native_plus(ground[1], entry.offset[1]),
                              data::native_plus(data::native_plus(entry.position[2], entry.offset[2]), entry.lift)};
    const std::optional<NativeFloat> opacity = static_clump_opacity(eye, at, true, entry.alpha);
    if (!opacity) return;
    // Variants run from 0 to 4, one more than the four numbered palettes, hence the different
    // comparison from the set's.
    if (entry.set >= GROUND_CLUMP_SETS || entry.variant > GROUND_VARIANT_NUMBERS.size())
        data::invariant_failure("ground clump of a set or variant outside its assets");
    const ClumpModelSet& set = assets.sets[entry.set];

    const float angle = data::host_single(entry.angle);
    const float s = data::host_sinf(angle);
    const float c = data::host_cosf(angle);
    const float sx = data::host_single(entry.scale[0]);
    const float sy = data::host_single(entry.scale[1]);
    const float sz = data::host_single(entry.scale[2]);
    // Scales first, then turns about the z axis, then moves, with the translation in elements 12
    // to 14. At angle 0 the upper part is the plain diagonal sx, sy, sz.
    const draw::Matrix4 world{sx * c, sx * s, 0.0f, 0.0f,  -sy * s, sy * c, 0.0f, 0.0f,
                              0.0f,   0.0f,   sz,   0.0f,  data::host_single(at[0]), data::host_single(at[1]),
                              data::host_single(at[2]), 1.0f};
    if (assets.scene == nullptr) data::invariant_failure("ground clump drawn before its assets were loaded");
    draw_static_clump(sink, *assets.scene, set, world, data::host_single(*opacity), clump_palette_swap(set, entry.variant),
                      "validated ground spell model");
}

}  // namespace ostwend::client
