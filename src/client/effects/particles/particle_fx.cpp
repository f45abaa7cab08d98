/*
 * Prepares everything a field's particles are drawn with, out of one effect scene. The build runs
 * in a fixed order: the animated clip is checked, the static models give their node lists and
 * palette objects, and the preload then uses those palettes to make a sprite or a palette swap for
 * the definitions it walks. A missing or malformed asset comes back as a message and no state is
 * returned, while a contradiction in the built-in tables is an invariant failure. Afterwards the
 * state is keyed by resource number, so spawning and drawing look assets up by resource and not by
 * particle id.
 */
#include "client/effects/particles/particle_fx.hpp"

#include "client/effects/assets/effect_asset_names.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/emitter_tables.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/spawn_lists.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "platform/logging.hpp"
#include "world/model/pose.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ostwend::client {
namespace {

using data::ParticleDefinition;

constexpr std::string_view PARTICLE_FX_CLIP = "ANM_x305";
// The pose must have exactly this many objects, or the build is refused.
constexpr std::size_t PARTICLE_FX_CLIP_OBJECTS = 4;

// Only 42 and 43 name a palette object. They are also the two models that particle_fx_model_of
// maps the variants 190..203 to, so dropping either palette would break the swaps of its variants.
constexpr StaticParticleModel PARTICLE_FX_MODELS[] = {
    {"CMP_x037", 42, "CLT_x037"}, {"CMP_x038", 43, "CLT_x003"}, {"CMP_x202c", 82, std::nullopt},
    {"CMP_x101a", 68, std::nullopt}, {"CMP_x101b", 69, std::nullopt}, {"CMP_x101c", 70, std::nullopt},
    {"CMP_x101d", 71, std::nullopt}, {"CMP_x102a", 72, std::nullopt}, {"CMP_x102b", 73, std::nullopt},
    {"CMP_x102c", 74, std::nullopt},
};

// Table particles preloaded through the id table.
constexpr std::uint16_t PARTICLE_FX_TABLE_IDS[] = {
    2,   61,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 211, 85,  86,  87,  88,  89,
    185, 186, 187, 188, 91,  93,  94,  190, 191, 110, 113, 114, 118, 119, 120, 121, 122, 123, 124, 125, 144, 145,
    146, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170,
    171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 189, 222, 223, 224, 225, 226, 239, 241,
    242,
};

// A particle id paired with its resource, for ids whose definition is made here instead of looked
// up. One id may stand in several rows: 65514 comes with resource 10 and again with 155.
struct ParticleFxInline {
    std::uint16_t particle;
    std::uint16_t resource;
    bool sheet = false;
};

// Definitions that carry their resource inline.
constexpr ParticleFxInline PARTICLE_FX_INLINE[] = {
    {1, 144},     {238, 103},   {59, 10},     {65520, 102}, {65519, 104}, {65518, 112}, {65517, 112},
    {65516, 104}, {65523, 82},  {65522, 106}, {65521, 109}, {65533, 91},  {65528, 158}, {65535, 132},
    {65534, 156}, {65532, 115}, {65514, 10},  {65514, 155}, {65531, 109}, {65530, 123, true}, {65529, 31},
};

constexpr std::uint16_t PARTICLE_FX_MARKER_RESOURCES[] = {209, 205, 44, 207, 206, 208};
// The six marker resources are listed here again under another definition. The repeat costs no
// second load, because the preload keeps one sprite per resource.
constexpr std::uint16_t PARTICLE_FX_DIRECT_RESOURCES[] = {44, 116, 117, 204, 205, 206, 207, 208, 209};
constexpr std::uint16_t PARTICLE_FX_DUST_RESOURCES[] = {4, 133};
constexpr std::uint32_t PARTICLE_FX_ELEMENTS[] = {4, 8, 16, 32, 64};
// Unlike the list above, the pairs also exist for 128, so the two lists can't be merged.
constexpr std::uint32_t PARTICLE_FX_PAIR_ELEMENTS[] = {4, 8, 16, 32, 64, 128};
// Pairs of id and step; the preload asks for the track table of each one for every online type it
// covers.
constexpr std::pair<std::int16_t, std::int16_t> PARTICLE_FX_TRACK_STEPS[] = {
    {-1, 0}, {-20, 4}, {-20, 10}, {-21, 30}, {-21, 50}, {-22, 0},
};
constexpr std::uint16_t PARTICLE_FX_RECORD_SLOTS[] = {0, 1, 9, 12, 13, 14, 18, 19, 20, 21, 22, 23};
// The types run from 0 to 34; with type 19 left out, 34 of them are walked.
constexpr std::uint8_t PARTICLE_FX_ONLINE_TYPES = 35;
constexpr std::uint8_t PARTICLE_FX_SKIPPED_TYPE = 19;

void particle_fx_add_entries(std::vector<ParticleDefinition>& out, const std::vector<data::ParticleSpec>& entries) {
    for (const data::ParticleSpec& s : entries) out.push_back(s.definition);
}

// The range is inclusive, 190 to 203, which gives fourteen variants: seven for model 42 and seven
// for model 43.
constexpr std::uint16_t PARTICLE_FX_FIRST_VARIANT = 190;
constexpr std::uint16_t PARTICLE_FX_LAST_VARIANT = 203;

// The logger is made on first use, so it doesn't depend on the order in which static objects of
// different files are set up.
const platform::Logger& particle_fx_log() {
    static const platform::Logger log{"ostwend::client::particle_fx"};
    return log;
}

// The model a model-class resource is drawn with.
std::uint16_t particle_fx_model_of(std::uint16_t resource) {
    // For example, 195 gives 42, 200 gives 43, and 70 stands for itself. The bounds must agree
    // with the first and last variant above.
    if (resource >= 190 && resource <= 196) return 42;
    if (resource >= 197 && resource <= 203) return 43;
    return resource;
}

std::optional<std::uint32_t> particle_fx_object(const data::SceneResource& scene, std::string_view name) {
    return find_object_name(scene.index, name);
}

// The animated particle's clip: four posed objects of plain models and no keyed state at its first frame.
std::expected<world::ClipCursor, std::string> particle_fx_clip(const data::SceneResource& scene) {
    const std::optional<std::uint32_t> clip = data::scene_animation_index(scene, PARTICLE_FX_CLIP);
    // The index is checked against the clip list here because the lines below, and the build
    // itself, use it as a subscript unchecked.
    if (!clip || *clip >= scene.clips.size()) return std::unexpected(fmt::format("missing Lathrim {}", PARTICLE_FX_CLIP));
    const world::ClipCursor cursor{.clip = *clip, .frame = 0, .sample_frame = 0, .step = 256};
    const std::vector<world::PosedObject> posed = world::evaluate_clip_pose(cursor, scene, world::IDENTITY_MATRIX);
    // One flag gathers all the conditions: the object count, a linked model with flags 0 for each
    // object, and no keyed state at frame 0. Any one that fails gives the same layout message.
    bool plain = posed.size() == PARTICLE_FX_CLIP_OBJECTS;
    for (const world::PosedObject& p : posed) {
        const data::SceneObjectModel model = data::scene_object_model(scene, p.object_id);
        plain = plain && model.link != nullptr && model.link->flags == 0;
    }
    plain = plain && data::collect_keyed_states_at(scene.clips[*clip].morphs, 0).empty();
    if (!plain) return std::unexpected(fmt::format("unresolved Lathrim {} model layout", PARTICLE_FX_CLIP));
    return cursor;
}

// The static models' node lists, and the palette object remembered for each model that names one.
std::expected<std::map<std::uint16_t, std::uint32_t>, std::string> particle_fx_models(ParticleFx& fx,
                                                                                       const data::SceneResource& scene) {
    // Holds entries only for models that name a palette, keyed by the model's resource and not by
    // a variant's.
    std::map<std::uint16_t, std::uint32_t> palettes;
    for (const StaticParticleModel& m : PARTICLE_FX_MODELS) {
        const std::optional<std::uint32_t> object = particle_fx_object(scene, m.name);
        if (!object) return std::unexpected(fmt::format("missing Lathrim particle {}", m.name));
        const auto& clumps = scene.metadata.clumps;
        const auto clump = std::ranges::find(clumps, *object, &std::pair<std::uint32_t, std::vector<std::uint32_t>>::first);
        if (clump == clumps.end()) return std::unexpected(std::string{"missing Lathrim particle model clump"});
        const std::vector<std::uint32_t>& nodes = clump->second;
        // Models 68 to 74 need flags of exactly 1 on every node, while the others only need the
        // low bit clear. A node with flags 2 would pass for model 42 but fail for model 70.
        const bool linked = m.resource >= 68 && m.resource <= 74;
        std::vector<std::uint32_t> models;
        // A clump without nodes counts as unresolved. The loop goes on after a bad node, so that
        // the message can list every node with its model id.
        bool resolved = !nodes.empty();
        for (const std::uint32_t node : nodes) {
            const data::SceneObjectModel model = data::scene_object_model(scene, node);
            models.push_back(model.id);
            resolved = resolved && model.link != nullptr &&
                       (linked ? model.link->flags == 1 : (model.link->flags & 1u) == 0);
        }
        if (!resolved)
            return std::unexpected(
                fmt::format("unresolved Lathrim static particle model nodes: {} {} {}", m.resource, nodes, models));
        fx.model_nodes.insert_or_assign(m.resource, nodes);
        if (m.palette) {
            const std::optional<std::uint32_t> palette = particle_fx_object(scene, *m.palette);
            if (!palette) return std::unexpected(fmt::format("missing Lathrim particle {}", *m.palette));
            palettes.insert_or_assign(m.resource, *palette);
        }
    }
    return palettes;
}

std::expected<void, std::string> particle_fx_preload(ParticleFx& fx, const data::SceneResource& scene,
                                                     const std::map<std::uint16_t, std::uint32_t>& palettes) {
    // The branches are ordered: the animated resource is skipped, model resources get a swap list,
    // and only what is left is loaded as a sprite. Model resources therefore never have an entry
    // in the sprite map.
    for (const ParticleDefinition d : particle_preload_definitions()) {
        const std::uint16_t r = d.resource();
        if (r == PARTICLE_ANIMATED_RESOURCE) continue;  // drawn with its clip, no sprite
        if (data::model_resource(r)) {
            const std::optional<std::string_view> name = data::clt_sheet_name(r);
            if (!name) {
                // An empty list, as opposed to no entry, records that the model is drawn with its
                // own palette.
                fx.palette_swaps.insert_or_assign(r, std::vector<ParticlePaletteSwap>{});
                continue;
            }
            const std::optional<std::uint32_t> found = particle_fx_object(scene, *name);
            if (!found) return std::unexpected(fmt::format("missing Lathrim particle {}", *name));
            // The palette to be replaced belongs to the base model, so a variant is mapped first:
            // resource 192 looks up the palette of 42. Its absence is a fault of the tables, since
            // the models were resolved before this step.
            const auto model_palette = palettes.find(particle_fx_model_of(r));
            if (model_palette == palettes.end()) data::invariant_failure("particle model without its palette object");
            fx.palette_swaps.insert_or_assign(r, std::vector{ParticlePaletteSwap{model_palette->second, *found}});
            continue;
        }
        // The first definition of a resource decides which sheet is loaded, because the sheet name
        // is taken from the whole definition but the map key is the resource alone. Reordering the
        // preload list can therefore change a sprite.
        if (fx.sprites.contains(r)) continue;
        auto sprite = load_eff_resource(scene.index, data::eff_sheet_name(d), data::clt_sheet_name(r));
        if (!sprite) return std::unexpected(std::move(sprite.error()));
        fx.sprites.emplace(r, std::make_shared<const EffSprite>(std::move(*sprite)));
    }
    // The two element models draw any of their fourteen palette variants (a spawn adds a variant to its
    // resource), so every one gets its swap; one the disc lacks keeps the model's own palette.
    for (std::uint16_t r = PARTICLE_FX_FIRST_VARIANT; r <= PARTICLE_FX_LAST_VARIANT; ++r) {
        // Variants named by a preload definition were settled above, where a missing palette ends
        // the build. Only the remaining ones reach the milder warning below.
        if (fx.palette_swaps.contains(r)) continue;
        // The name is dereferenced unchecked, so every resource in the variant range must have a
        // palette sheet name.
        const std::optional<std::uint32_t> found = particle_fx_object(scene, *data::clt_sheet_name(r));
        const auto model_palette = palettes.find(particle_fx_model_of(r));
        if (!found || model_palette == palettes.end()) {
            particle_fx_log().warn("particle palette {} is not on the disc; resource {} keeps its model's palette",
                                   *data::clt_sheet_name(r), r);
            fx.palette_swaps.insert_or_assign(r, std::vector<ParticlePaletteSwap>{});
            continue;
        }
        fx.palette_swaps.insert_or_assign(r, std::vector{ParticlePaletteSwap{model_palette->second, *found}});
    }
    return {};
}

}  // namespace

std::span<const StaticParticleModel> static_particle_models() { return PARTICLE_FX_MODELS; }

std::vector<ParticleDefinition> particle_preload_definitions() {
    std::vector<ParticleDefinition> out;
    for (const std::uint16_t id : PARTICLE_FX_TABLE_IDS) out.push_back(data::particle_resource_for(id));
    // Particles 118 and 119 are already in the table list with their own resource; these two
    // entries add a second resource for each.
    out.push_back(data::with_resource(data::particle_resource_for(118), 103));
    out.push_back(data::with_resource(data::particle_resource_for(119), 121));
    for (const ParticleFxInline& i : PARTICLE_FX_INLINE)
        out.push_back(data::make_particle_definition(i.particle, i.resource, false, i.sheet));
    for (const std::uint16_t r : PARTICLE_FX_MARKER_RESOURCES) out.push_back(data::make_particle_definition(59, r, false, false));
    for (const std::uint16_t r : PARTICLE_FX_DIRECT_RESOURCES) out.push_back(data::resource_particle_definition(r));
    for (const std::uint16_t r : PARTICLE_FX_DUST_RESOURCES) out.push_back(data::direct_dust_definition(r));
    for (const std::uint32_t e : PARTICLE_FX_ELEMENTS) {
        out.push_back(data::element_hit_definition(e));
        out.push_back(data::ground_element_definition(e));
    }
    for (const std::uint32_t e : PARTICLE_FX_PAIR_ELEMENTS) particle_fx_add_entries(out, data::particle_pair_for_bit(e, 0));
    for (std::uint8_t t = 0; t < PARTICLE_FX_ONLINE_TYPES; ++t) {
        if (t == PARTICLE_FX_SKIPPED_TYPE) continue;
        particle_fx_add_entries(out, data::particle_resources_for_type(t));
        for (const auto& [id, step] : PARTICLE_FX_TRACK_STEPS)
            particle_fx_add_entries(out, data::online_particle_track_table(t, id, step));
    }
    // A slot stands for a run of consecutive resources, one per variant of its emitter record. A
    // definition with resource 20 and three variants adds 20, 21 and 22; without a record, or with
    // a count of 0, it still adds one.
    for (const std::uint16_t slot : PARTICLE_FX_RECORD_SLOTS) {
        const ParticleDefinition d = data::record_particle_definition(slot);
        if (d.none()) data::invariant_failure("particle preload source without a definition");
        const data::EmitterRecord* record = data::emitter_record_for(d.particle());
        const std::uint16_t n = std::max<std::uint16_t>(1, record != nullptr ? record->variant_count() : 1);
        for (std::uint16_t k = 0; k < n; ++k)
            out.push_back(data::with_resource(d, static_cast<std::uint16_t>(d.resource() + k)));
    }
    // Checks the whole list once more, so that an empty definition from any of the tables stops
    // here and never reaches the asset loading.
    for (const ParticleDefinition d : out)
        if (d.none()) data::invariant_failure("particle preload source without a definition");
    return out;
}

std::expected<ParticleFx, std::string> build_particle_fx(std::shared_ptr<const data::SceneResource> scene) {
    if (!scene) data::invariant_failure("particle effects without their scene");
    ParticleFx fx;
    fx.world = data::new_particle_world();
    // The clip and its cursor are stored under the animated resource and the preload skips it, so
    // the table must agree that particle 243 draws with it.
    if (data::particle_resource_for(243).resource() != PARTICLE_ANIMATED_RESOURCE)
        data::invariant_failure("assertion failed: particle 243 draws resource 86");

    auto cursor = particle_fx_clip(*scene);
    if (!cursor) return std::unexpected(std::move(cursor.error()));
    const data::AnimationClip& clip = scene->clips[cursor->clip];
    // The particle world gets only the clip's length and ending, enough to step the animation
    // without the scene.
    fx.world.animations.insert_or_assign(PARTICLE_ANIMATED_RESOURCE,
                                         data::ParticleAnimation{clip.frame_count, clip.ends_with_minus_two});
    fx.clip_cursors.insert_or_assign(PARTICLE_ANIMATED_RESOURCE, *cursor);

    // Must come before the preload, which reads the returned palettes and treats a missing one as
    // a broken invariant.
    auto palettes = particle_fx_models(fx, *scene);
    if (!palettes) return std::unexpected(std::move(palettes.error()));
    if (auto loaded = particle_fx_preload(fx, *scene, *palettes); !loaded) return std::unexpected(std::move(loaded.error()));

    // The seed is fixed, so every build starts the same sequence of random details.
    fx.random = data::mt19937_seed(PARTICLE_FX_SEED);
    // Handed over last, because the steps above still read through this pointer; from here the
    // state shares ownership of the scene.
    fx.scene = std::move(scene);
    return fx;
}

// The counter starts at 0 and is raised before it is returned, so the first instance of a fresh
// state is number 1.
std::uint64_t next_particle_generation(ParticleFx& fx) { return ++fx.generation; }

// Callers must not ask for a model resource or the animated one, since the preload gives neither a
// sprite; one_pattern_resource tells them apart.
std::uint16_t particle_sprite_patterns(const ParticleFx& fx, std::uint16_t resource) {
    const auto sprite = fx.sprites.find(resource);
    if (sprite == fx.sprites.end() || !sprite->second) data::invariant_failure("no entry found for key");
    return static_cast<std::uint16_t>(sprite->second->object.patterns.size());
}

}  // namespace ostwend::client
