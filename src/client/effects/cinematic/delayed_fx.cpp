/*
 * Loads the models and clips for two kinds of spell clump, steps the animated kind and draws both
 * into a sink. The loader fills one DelayedSpellAssets, and starting a clump copies a cursor out
 * of it into a claimed effect slot. Each step then moves that cursor and hands back a separate
 * draw entry, which the draw turns into a matrix, an alpha and a clip pose. The still kind has no
 * running state here: its draw works from an entry and the shared model sets alone. The assets
 * must be loaded before a start, step or draw, otherwise the program stops.
 */
#include "client/effects/cinematic/delayed_fx.hpp"

#include "client/effects/assets/effect_assets.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/motion/delayed_clump.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/native/saturating_cast.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_cache.hpp"

#include <fmt/core.h>

#include <string_view>

namespace ostwend::client {

namespace {

// Half of the 65,536 units in a turn, so an angle of pi radians becomes 32768.
constexpr NativeFloat DELAYED_HALF_TURN_UNITS{0x47000000u};  // 32768.0
// Special 1 selects clump 7 and special 2 selects clump 8; a special of 3 gives 9 and stops the
// program in new_delayed_clump.
constexpr std::uint64_t DELAYED_SPECIAL_BASE = 6;
// Compared with the age before it is counted up, so the step at age 65 still runs on and the one
// at age 66 finishes. A clip that does not end earlier therefore yields 67 entries, ages 0 to 66.
constexpr std::uint16_t DELAYED_LAST_AGE = 65;
constexpr std::size_t DELAYED_PALETTE_VARIANTS = 6;
constexpr std::uint64_t DELAYED_STILL_ELEMENTS = 7;

struct DelayedSetName {
    std::string_view model;
    std::string_view palette;
};
// The position in this table is the index draw_still_clump picks from the selector. The first two
// sets differ in model but share one palette family.
constexpr std::array<DelayedSetName, DELAYED_MODEL_SETS> DELAYED_SETS{
    {{"CMP_x030", "CLT_x030"}, {"CMP_x042", "CLT_x030"}, {"CMP_x041", "CLT_x041"}}};
// The order is the clump index: elements 0 to 6 take the first seven names, special 1 takes x706
// and special 2 takes x705. Reordering the names changes which clip a spell plays.
constexpr std::array<std::string_view, DELAYED_CLUMP_COUNT> DELAYED_MEMBERS{"x104", "x204", "x304", "x404", "x504",
                                                                            "x604", "x704", "x706", "x705"};
//                                                         element 0  1  2  3  4  5  6
constexpr std::array<std::uint8_t, DELAYED_STILL_ELEMENTS> DELAYED_STILL_VARIANTS{6, 0, 1, 3, 2, 4, 5};

// Turns a failed name lookup into an error that carries the asset's name, so the loader can pass
// it on unchanged.
std::expected<std::uint32_t, std::string> delayed_palette_id(const data::SceneResource& scene, std::string_view name) {
    const std::optional<std::uint32_t> id = spell_name_index(scene, name);
    if (!id) return std::unexpected(fmt::format("missing Lathrim spell asset {}", name));
    return *id;
}

// Resolves the model nodes first, then the base palette, then the numbered ones; the first failure
// ends the load and its text is returned.
std::expected<ClumpModelSet, std::string> delayed_model_set(const data::SceneResource& scene, const DelayedSetName& names) {
    auto nodes = load_spell_clump(scene, names.model, SpellClumpCheck::EveryDrawable,
                                  {.missing_name = "missing Lathrim spell asset {}",
                                   .missing_record = "missing Lathrim spell clump nodes",
                                   .unresolved = "unresolved Lathrim spell clump {}"});
    if (!nodes) return std::unexpected(std::move(nodes.error()));
    // An empty node list is refused here, so a loaded set has at least one node to draw.
    if (nodes->empty()) return std::unexpected(fmt::format("unresolved Lathrim spell clump {}", names.model));
    ClumpModelSet set{.nodes = std::move(*nodes), .base = 0, .variants = {}};
    auto base = delayed_palette_id(scene, names.palette);
    if (!base) return std::unexpected(std::move(base.error()));
    set.base = *base;
    // Names count from 1 but the vector from 0: palette number 1 lands in variants[0] and number 6
    // in variants[5].
    for (std::uint32_t c = 1; c <= DELAYED_PALETTE_VARIANTS; ++c) {
        auto id = delayed_palette_id(scene, spell_suffixed_name(names.palette, c));
        if (!id) return std::unexpected(std::move(id.error()));
        set.variants.push_back(*id);
    }
    return set;
}

std::expected<AnimatedClump, std::string> delayed_animated_clump(world::SceneResourceCache& loader,
                                                                 std::string_view member) {
    auto scene = world::cached_scene_resource(loader, member);
    if (!scene) return std::unexpected(scene.error().text());
    auto cursor = animation_cursor_by_name(**scene, fmt::format("ANM_{}", member));
    if (!cursor) return std::unexpected(std::move(cursor.error()));
    // The pose at the starting cursor is worked out just for the check below and then dropped. A
    // clip in which no posed object has a model fails at load instead of playing unseen.
    const std::vector<world::PosedObject> pose = world::evaluate_clip_pose(*cursor, **scene, world::IDENTITY_MATRIX);
    const bool drawable = std::ranges::any_of(
        pose, [&](const world::PosedObject& p) { return data::scene_object_model(**scene, p.object_id).link != nullptr; });
    if (!drawable) return std::unexpected(fmt::format("Lathrim ANM_{} has no drawable objects", member));
    // The pairs come from the scene's own index, so they must be read before the scene pointer is
    // moved into the result.
    auto pairs = data::read_object_pair_map((*scene)->index);
    if (!pairs) return std::unexpected(pairs.error().text());
    return AnimatedClump{.scene = std::move(*scene), .object_pairs = std::move(*pairs), .cursor = *cursor};
}

// The entry's ground point next to the frame's reference point.
NativeVec4 delayed_ground_point(const data::CoordinateSpace& space, const NativeVec4& position) {
    return data::unwrap_near_origin(space, position);
}

// Identity turned about Z by the angle, then about Y and X by 0: the zero turns are part of the rounding.
data::NativeMat4 delayed_turned_identity(NativeFloat turn) {
    data::NativeMat4 w = data::vu_rotate_matrix(data::native_identity_matrix(), 2, turn);
    w = data::vu_rotate_matrix(w, 1, data::NATIVE_ZERO);
    return data::vu_rotate_matrix(w, 0, data::NATIVE_ZERO);
}

}  // namespace

// Nothing half filled gets out: any failure returns the error text and drops what was gathered so
// far.
std::expected<DelayedSpellAssets, std::string> load_delayed_spell_assets(world::SceneResourceCache& loader) {
    auto particle = world::cached_scene_resource(loader, "particle");
    if (!particle) return std::unexpected(particle.error().text());
    DelayedSpellAssets assets;
    for (std::size_t s = 0; s < DELAYED_SETS.size(); ++s) {
        auto set = delayed_model_set(**particle, DELAYED_SETS[s]);
        if (!set) return std::unexpected(std::move(set.error()));
        assets.model_sets[s] = std::move(*set);
    }
    for (std::size_t c = 0; c < DELAYED_MEMBERS.size(); ++c) {
        auto clump = delayed_animated_clump(loader, DELAYED_MEMBERS[c]);
        if (!clump) return std::unexpected(std::move(clump.error()));
        assets.clumps[c] = std::move(*clump);
    }
    // Moved last, because the model sets above are resolved through this pointer.
    assets.scene = std::move(*particle);
    return assets;
}

DelayedClump new_delayed_clump(const DelayedSpellAssets& assets, std::uint64_t clump, const NativeVec4& position,
                               NativeFloat heading, NativeFloat lift) {
    if (clump >= DELAYED_CLUMP_COUNT) data::invariant_failure("assertion failed: clump <= 8");
    // Radians become units by adding half a turn, scaling by 32768 / pi and applying another half
    // turn, which cancels the first within 16 bits. A heading of 0 goes pi, 32768, and ends at 0;
    // pi / 2 goes 1.5 pi, 49152, and ends at 16384. The order of operations fixes the rounding, so
    // do not shorten it.
    NativeFloat a = data::native_add(data::NATIVE_PI, heading, false);
    a = data::native_mul(a, DELAYED_HALF_TURN_UNITS);
    a = data::native_div(a, data::NATIVE_PI);
    a = data::native_add(a, DELAYED_HALF_TURN_UNITS, true);
    // Saturates to 32 bits first and then keeps the low 16, so whole turns drop out; 49152 is
    // stored as -16384, the same direction.
    const auto units = static_cast<std::uint32_t>(data::saturating_cast<std::int32_t>(data::host_single(a)));
    // The cursor is a copy, so several clumps can play the same clip while the one in the assets
    // stays at its start.
    return {.position = position,
            .clump = clump,
            .cursor = assets.clumps[clump].cursor,
            .lift = lift,
            .angle = static_cast<std::int16_t>(units & 0xFFFFu)};
}

void start_delayed_ground_clump(FieldEffectState& effects, std::uint64_t element_index, std::uint32_t special,
                                const NativeVec4& position, NativeFloat heading, NativeFloat lift) {
    if (!effects.delayed) data::invariant_failure("delayed clump started before its assets were loaded");
    // A special other than 0 wins and the element index is then ignored.
    const std::uint64_t clump = special != 0 ? std::uint64_t{special} + DELAYED_SPECIAL_BASE : element_index;
    const std::optional<ClaimedSlot> slot = claim_free_slot(effects);
    if (!slot) return;
    effects.slots[slot->index] = DelayedClumpSlot{new_delayed_clump(*effects.delayed, clump, position, heading, lift)};
}

std::optional<DelayedClumpDraw> advance_delayed_clump(const DelayedSpellAssets& assets, DelayedClump& clump) {
    // The flag is tested before anything moves, so the call after the finishing step is the one
    // that returns nothing.
    if (clump.finished) return std::nullopt;
    if (clump.clump >= DELAYED_CLUMP_COUNT) data::invariant_failure("assertion failed: clump <= 8");
    const data::SceneResource* scene = assets.clumps[clump.clump].scene.get();
    if (scene == nullptr) data::invariant_failure("delayed clump stepped before its assets were loaded");
    // The cursor moves before the entry is built and the age after it, so the first entry pairs
    // age 0 with a cursor that has already been stepped once.
    const bool ended = world::advance_clip_cursor(clump.cursor, *scene);
    clump.finished = ended || clump.age > DELAYED_LAST_AGE;
    const DelayedClumpDraw entry{.position = clump.position,
                                 .clump = clump.clump,
                                 .cursor = clump.cursor,
                                 .lift = clump.lift,
                                 .angle = clump.angle,
                                 .age = clump.age};
    clump.age = static_cast<std::uint16_t>(clump.age + 1);
    return entry;
}

AnimatedClumpFaults draw_delayed_clump(const DelayedSpellAssets& assets, const DelayedClumpDraw& entry,
                                       SpellDrawSink& sink, const data::NativeVec3& eye,
                                       const data::CoordinateSpace& space) {
    const NativeVec4 ground = delayed_ground_point(space, entry.position);
    if (entry.clump >= DELAYED_CLUMP_COUNT) data::invariant_failure("assertion failed: clump <= 8");
    const AnimatedClump& clump = assets.clumps[entry.clump];
    // Height, scale and angle are functions of the entry alone, so drawing the same entry twice
    // gives the same motion.
    const DelayedClumpPose motion = delayed_clump_motion(entry.age, entry.angle, entry.lift, entry.position[2]);
    // The distance fade is measured to the risen height, not to the ground point, and then
    // multiplied into the fade by age.
    const NativeFloat near = spell_piece_fade(eye, {ground[0], ground[1], motion.height});
    const NativeFloat alpha = data::native_mul(motion.scale, near);

    data::NativeMat4 w = delayed_turned_identity(motion.angle);
    // The position is added after the turns, so the clump spins about its own origin and not about
    // the world's.
    w[3][0] = data::native_plus(w[3][0], ground[0]);
    w[3][1] = data::native_plus(w[3][1], ground[1]);
    w[3][2] = data::native_plus(w[3][2], motion.height);
    if (clump.scene == nullptr) data::invariant_failure("delayed clump drawn before its assets were loaded");
    return draw_animated_clump(sink, *clump.scene, entry.cursor, spell_host_matrix(w), alpha,
                               {.opacity = AnimatedClumpOpacity::NativeCutOff, .palette = {}, .object_pairs = &clump.object_pairs});
}

void draw_still_clump(const DelayedSpellAssets& assets, const StillClumpDraw& entry, SpellDrawSink& sink,
                      const data::NativeVec3& eye, const data::CoordinateSpace& space) {
    const NativeVec4 ground = delayed_ground_point(space, entry.position);
    // Just x and y come from the unwrapped point; the height is the entry's own.
    const data::NativeVec3 at{ground[0], ground[1], entry.position[2]};
    // No opacity means there is nothing to draw, and the matrix work is skipped.
    const std::optional<NativeFloat> opacity = static_clump_opacity(eye, at, true, entry.alpha);
    if (!opacity) return;
    // Selector 0 takes set 0, selector 4 takes set 2, and any other value falls to set 1.
    const ClumpModelSet& set = assets.model_sets[entry.selector == 0 ? 0 : entry.selector == 4 ? 2 : 1];
    if (entry.element >= DELAYED_STILL_ELEMENTS) data::invariant_failure("still clump element outside 0..6");
    // The table is not in running order: element 3 gives 3 but element 4 gives 2. Element 0 gives
    // 6, one past the six loaded variants (0 to 5), so it names none of them.
    const std::uint64_t variant = DELAYED_STILL_VARIANTS[entry.element];

    data::NativeMat4 w = delayed_turned_identity(entry.heading);
    // Each row is multiplied by its own factor, which scales the model along its own axes before
    // the turn.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) w[r][c] = data::native_mul(w[r][c], entry.scale[r]);
    // The row is replaced once the scaling is done, so the position itself is not scaled.
    w[3] = {at[0], at[1], at[2], data::NATIVE_ONE};
    if (assets.scene == nullptr) data::invariant_failure("still clump drawn before its assets were loaded");
    draw_static_clump(sink, *assets.scene, set, spell_host_matrix(w), data::host_single(*opacity),
                      clump_palette_swap(set, variant), "validated spell clump");
}

}  // namespace ostwend::client
