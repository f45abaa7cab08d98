/*
 * Turns a step's particle entries into layer submissions, reading fx without changing it.
 * draw_particle_entries first collects the instances hidden from the viewer, then sends each
 * remaining entry of fx.world.draws down one of three paths: an animated clip if its resource has
 * a cursor, a static model if its number maps to one, otherwise a sprite. With interpolation on, a
 * sprite also looks into the pool for its next pose. A missing scene, sprite or node list is a
 * broken invariant, so these must be loaded before an entry that needs them is drawn.
 */
#include "client/effects/particles/particle_draw.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/online_step.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_lights.hpp"

#include <algorithm>

namespace ostwend::client {
namespace {

constexpr std::uint16_t PARTICLE_DRAW_LIT = 0x1;
constexpr std::uint16_t PARTICLE_DRAW_NODES = 0x6;
constexpr std::uint16_t PARTICLE_DRAW_BLENDED_ID = 65514;
constexpr std::uint8_t PARTICLE_DRAW_LAST_CLASS = 34;
constexpr std::uint8_t PARTICLE_DRAW_HIGH_CLASSES = 19;
constexpr data::NativeFloat PARTICLE_DRAW_MIN_ALPHA{0x3C000000u};  // 1/128

// Bytes 0 to 3, lowest first: 01 02 00 00 gives 0x201. Each byte is widened before its shift,
// since a promoted byte is a signed int and 24 places would reach its sign bit.
std::uint32_t particle_draw_key_kind(const data::FrameTargetKey& k) {
    return std::uint32_t{k[0]} | std::uint32_t{k[1]} << 8 | std::uint32_t{k[2]} << 16 | std::uint32_t{k[3]} << 24;
}

std::uint32_t particle_draw_key_id(const data::FrameTargetKey& k) {
    return std::uint32_t{k[4]} | std::uint32_t{k[5]} << 8 | std::uint32_t{k[6]} << 16 | std::uint32_t{k[7]} << 24;
}

// Only targets tagged ANCHOR_TARGET_ALT with a nonzero kind can be hidden. Classes 0 to 18 take
// their rule from the high byte of the viewer's word, classes 20 to 34 from the low byte; class 19
// and those above 34 stay visible. Rule 0 hides nothing, rule 1 the particles on the viewer's own
// actor, any other value all of them. With the word 0x0102, class 5 follows rule 1 and class 25
// rule 2. Without a viewer the word counts as 0, so nothing is hidden.
bool particle_draw_hidden(const data::Anchor& target, const std::optional<ParticleViewer>& viewer) {
    if (target.tag != data::ANCHOR_TARGET_ALT || particle_draw_key_kind(target.target) == 0) return false;
    const std::uint8_t c = target.actor_class;
    if (c == PARTICLE_DRAW_HIGH_CLASSES || c > PARTICLE_DRAW_LAST_CLASS) return false;
    const std::uint16_t word = viewer ? viewer->word : 0;
    const auto rule = static_cast<std::uint8_t>(c < PARTICLE_DRAW_HIGH_CLASSES ? word >> 8 : word);
    if (!viewer) return rule == 2;
    if (rule == 0) return false;
    if (rule == 1) return particle_draw_key_id(target.target) == viewer->actor;
    return true;
}

// diag(sx, sy, sz, 1) turned about axis 2, then 1, then 0 (each through the native rotation, 0.0 too).
data::NativeMat4 particle_draw_turned(const data::OnlineParticleDraw& d, const data::NativeVec3& rotation) {
    data::NativeMat4 m{};
    for (std::size_t i = 0; i < 3; ++i) m[i][i] = d.scale[i];
    // The translation row is still zero here; the animated path adds the position to it afterwards
    // and the static path overwrites it.
    m[3][3] = data::NATIVE_ONE;
    for (const std::uint32_t axis : {2u, 1u, 0u}) m = data::vu_rotate_matrix(m, axis, rotation[axis]);
    return m;
}

std::vector<draw::WordPair> particle_draw_swaps(const ParticleFx& fx, std::uint16_t resource) {
    const auto it = fx.palette_swaps.find(resource);
    // Even a resource without swaps needs an entry, with an empty list.
    if (it == fx.palette_swaps.end()) data::invariant_failure("no entry found for key");
    std::vector<draw::WordPair> out;
    for (const ParticlePaletteSwap& s : it->second) out.push_back({s.model_palette, s.replacement});
    return out;
}

void particle_draw_push(desktop::Layers& layers, const draw::Matrix4& view, world::ClumpDraw&& clump,
                        std::span<const draw::WordPair> swaps) {
    world::push_clump_draw(layers, PARTICLE_MODEL_LAYER, view, std::move(clump), nullptr, world::ClumpShading{}, swaps,
                           false, 0, world::CLUMP_FAR, 1);
}

void particle_draw_animated(const ParticleFx& fx, desktop::Layers& layers, const draw::Matrix4& view,
                            const data::ParticleDraw& entry, const world::ClipCursor& base) {
    if (!entry.saved_pose) data::invariant_failure("saved particle animation pose");
    if (!fx.scene) data::invariant_failure("particle scene missing");
    const data::SceneResource& scene = *fx.scene;
    // The cursor in fx is shared by the entries of a resource, so a copy takes this entry's
    // frames.
    world::ClipCursor cursor = base;
    cursor.frame = entry.draw.animation_frame;
    cursor.sample_frame = entry.draw.unwrapped_animation_frame;
    // The empty rotation means that an animated particle takes only scale and position from the
    // entry; its turning comes from the clip's pose.
    data::NativeMat4 m = particle_draw_turned(entry.draw, {});
    for (std::size_t k = 0; k < 3; ++k) m[3][k] = data::native_plus(m[3][k], entry.draw.position[k]);
    if (cursor.clip >= scene.clips.size()) data::invariant_failure("particle clip outside the scene's clips");
    const world::UvOffsetMap uv = world::evaluate_clip_uv_animations(cursor, scene);
    for (const world::PosedObject& object : world::evaluate_clip_pose(cursor, scene, world::host_matrix_of(m))) {
        const data::SceneObjectModel model = data::scene_object_model(scene, object.object_id);
        if (model.link == nullptr) data::invariant_failure("validated animation particle model");
        const data::NativeFloat a = data::native_mul(data::native_word(object.scalar), entry.draw.alpha);
        // The exponent test catches zero and denormal values while still in native form; the
        // second test drops anything at or below 1/128. A scalar of 0.5 with an alpha of 0.01
        // gives 0.005, so that object is not drawn.
        if (((a.bits >> 23) & 0xFF) == 0 || static_cast<double>(data::host_single(a)) <= 0.0078125) continue;
        particle_draw_push(layers, view,
                           {.world = object.world,
                            .scene = &scene,
                            .texture_overrides = &uv,
                            .clump_id = model.id,
                            .opacity = data::host_single(a)},
                           {});
    }
}

void particle_draw_static(const ParticleFx& fx, desktop::Layers& layers, const draw::Matrix4& view,
                          const world::LightRig& lights, const data::ParticleDraw& entry, std::uint16_t model) {
    if (!fx.scene) data::invariant_failure("particle scene missing");
    data::NativeMat4 m = particle_draw_turned(entry.draw, entry.draw.rotation);
    m[3] = {entry.draw.position[0], entry.draw.position[1], entry.draw.position[2], data::NATIVE_ONE};
    // Nodes are looked up by model but palette swaps by the entry's resource. Resource 191 thus
    // draws the nodes of model 42 with its own swaps.
    const auto nodes = fx.model_nodes.find(model);
    if (nodes == fx.model_nodes.end()) data::invariant_failure("no entry found for key");
    const draw::Matrix4 world = world::host_matrix_of(m);
    const std::vector<draw::Matrix4> node_matrices(nodes->second.size(), world);
    for (const std::uint32_t node : nodes->second) {
        const data::SceneObjectModel found = data::scene_object_model(*fx.scene, node);
        if (found.link == nullptr) data::invariant_failure("validated particle model");
        world::ClumpDraw clump{.world = world,
                               .scene = fx.scene.get(),
                               .clump_id = found.id,
                               .opacity = data::host_single(entry.draw.alpha)};
        if ((found.link->flags & PARTICLE_DRAW_LIT) != 0) clump.lights = world::gather_scene_lights(lights, world, 0);
        // Either of the two bits is enough. The list holds the particle's one world matrix
        // repeated for each listed node, so the nodes move as a single piece.
        if ((found.link->flags & PARTICLE_DRAW_NODES) != 0) clump.objects = node_matrices;
        const std::vector<draw::WordPair> swaps = particle_draw_swaps(fx, entry.resource);
        particle_draw_push(layers, view, std::move(clump), swaps);
    }
}

// The third scale component travels as raw bits in extra, and the pattern frame is cut to 16 bits.
SpritePose particle_draw_pose(const data::OnlineParticleDraw& d) {
    return {.position = d.position,
            .alpha = d.alpha,
            .scale = {d.scale[0], d.scale[1]},
            .extra = d.scale[2].bits,
            .frame = static_cast<std::uint16_t>(d.pattern_frame),
            .angle = d.roll};
}

// The next step's pose of a sprite whose pool record still holds the entry's particle.
std::optional<SpritePose> particle_draw_next(const ParticleFx& fx, const data::ParticleDraw& entry) {
    // The entry is a snapshot, and its pool record may have been freed or reused since. Each
    // mismatch returns none, which makes the caller draw the snapshot pose alone instead of
    // blending towards another particle.
    if (!fx.camera.view || entry.pool_index >= fx.world.online.size()) return std::nullopt;
    const data::OnlineParticleSlot& slot = fx.world.online[entry.pool_index];
    if (slot.state == data::PARTICLE_SLOT_FREE) return std::nullopt;
    // A live record belongs to an instance, so its generation has to match too. A record that is
    // not live has no generation to compare and is accepted only in state 0.
    const bool owned = entry.slot_state == data::PARTICLE_SLOT_LIVE;
    if (slot.state != entry.slot_state || (owned && slot.generation != entry.generation) ||
        (!owned && entry.slot_state != 0))
        return std::nullopt;
    const data::OnlineParticle& p = slot.particle;
    // Catches a record refilled with a different particle in the same state.
    if (p.particle != entry.particle || p.resource != entry.resource || p.flags != entry.flags) return std::nullopt;
    // These defaults stand for a particle without an owner: no follow movement, state 0 and no
    // anchor. An owned one takes all three from its instance, and gets no next pose if that
    // instance has gone.
    data::NativeVec3 follow{};
    std::uint8_t state = 0;
    std::optional<std::uint8_t> anchor;
    if (owned) {
        const auto owner = std::ranges::find(fx.world.instances, entry.generation, &data::ParticleInstance::generation);
        if (owner == fx.world.instances.end()) return std::nullopt;
        follow = owner->input.update;
        state = owner->emitter.state;
        anchor = owner->attachment.target.tag;
    }
    const std::optional<data::OnlineParticleDraw> next = data::online_particle_pose(p, *fx.camera.view, follow, state, anchor);
    if (!next) return std::nullopt;
    return particle_draw_pose(*next);
}

void particle_draw_sprite(const ParticleFx& fx, desktop::Layers& layers, const data::CameraRotation& camera,
                          const data::NativeMat4& view, const data::ParticleDraw& entry, bool interpolate) {
    const auto sprite = fx.sprites.find(entry.resource);
    if (sprite == fx.sprites.end()) data::invariant_failure("no entry found for key");
    const SpritePose from = particle_draw_pose(entry.draw);
    if (interpolate)
        if (const std::optional<SpritePose> to = particle_draw_next(fx, entry)) {
            // The blended submission takes both poses whole; the plain one below takes the single
            // pose in parts, with its angle turned into radians first.
            submit_spell_sprite(sprite->second, layers, camera, view, from, *to,
                                entry.particle == PARTICLE_DRAW_BLENDED_ID);
            return;
        }
    submit_spell_sprite_plain(*sprite->second, layers, camera, view, from.position, from.frame, from.alpha, from.scale,
                              data::angle16_to_radians(from.angle));
}

// Resources 190 to 196 share model 42 and 197 to 203 share model 43, so 200 gives 43. Resources 68
// to 74 and 82 are their own models. None means that the resource is drawn as a sprite.
std::optional<std::uint16_t> particle_draw_model(std::uint16_t r) {
    if (r == 42 || (r >= 190 && r <= 196)) return std::uint16_t{42};
    if (r == 43 || (r >= 197 && r <= 203)) return std::uint16_t{43};
    if ((r >= 68 && r <= 74) || r == 82) return r;
    return std::nullopt;
}

}  // namespace

std::vector<std::uint64_t> hidden_particle_generations(std::span<const data::ParticleInstance> instances,
                                                       const std::optional<ParticleViewer>& viewer) {
    std::vector<std::uint64_t> hidden;
    for (const data::ParticleInstance& i : instances)
        if (particle_draw_hidden(i.attachment.target, viewer)) hidden.push_back(i.generation);
    // Callers search the result with a binary search, so it has to leave here sorted.
    std::ranges::sort(hidden);
    return hidden;
}

void draw_particle_entries(const ParticleFx& fx, desktop::Layers& layers, const data::CameraRotation& camera,
                           const data::NativeMat4& view, const world::LightRig& lights, bool interpolate_sprites) {
    const std::vector<std::uint64_t> hidden = hidden_particle_generations(fx.world.instances, fx.viewer);
    // The models go through the frame's pixel view, as every other model does; the sprites take the GS view.
    const draw::Matrix4 host_view = world::frame_pixel_view(view);
    for (const data::ParticleDraw& entry : fx.world.draws) {
        // Generations are compared for live records only; an entry in another slot state is drawn
        // whatever number its generation holds.
        if (entry.slot_state == data::PARTICLE_SLOT_LIVE && std::ranges::binary_search(hidden, entry.generation))
            continue;
        // The order of the tests decides: a resource with a clip cursor is drawn animated even if
        // its number also maps to a static model.
        if (const auto cursor = fx.clip_cursors.find(entry.resource); cursor != fx.clip_cursors.end())
            particle_draw_animated(fx, layers, host_view, entry, cursor->second);
        else if (const std::optional<std::uint16_t> model = particle_draw_model(entry.resource))
            particle_draw_static(fx, layers, host_view, lights, entry, *model);
        else
            particle_draw_sprite(fx, layers, camera, view, entry, interpolate_sprites);
    }
}

}  // namespace ostwend::client
