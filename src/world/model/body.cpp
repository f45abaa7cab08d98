/*
 * Builds animated bodies from loaded scenes, hangs parts such as weapons on them, and pushes their
 * draws and shadows into the layers. A body starts from a named model, whose member objects become
 * its object list; parts then replace single objects of that list. Presenting a body poses it
 * through a cache kept in the body, places the result, tests the body as a whole against the view,
 * and only then pushes clumps and shadows. The wrappers around that path supply placement, shading
 * and fade. The last functions list which parent each animation track hangs from.
 */
#include "world/model/body.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/native/host_trig.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "platform/logging.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_lights.hpp"

namespace ostwend::world {
namespace {

// Bounds the walk along object pairs, so that a ring such as 1 to 2 to 1 still ends.
constexpr std::uint32_t BODY_PAIR_STEPS = 16;

// The per-call matrices of a presentation, kept per thread so that a warm frame reuses their storage.
struct BodyPresentScratch {
    std::vector<Matrix4> object_world;
    // One entry per posed position: an index into the body's parts, or nothing where the body's
    // own model is drawn.
    std::vector<std::optional<std::size_t>> part_at;
    std::vector<Matrix4> worlds;
    // Set while a lease holds this scratch, so that a nested call cannot overwrite matrices still
    // in use.
    bool busy = false;
};

// The thread's scratch while it is free; a nested presentation takes its own.
class BodyPresentScratchLease {
public:
    // The choice is made before `busy` is set. The members must stay declared in their order,
    // since `scratch_` is initialised from the two before it.
    BodyPresentScratchLease() : shared_(thread_scratch()), scratch_(shared_.busy ? own_ : shared_) {
        if (&scratch_ == &shared_) shared_.busy = true;
    }
    BodyPresentScratchLease(const BodyPresentScratchLease&) = delete;
    BodyPresentScratchLease& operator=(const BodyPresentScratchLease&) = delete;
    ~BodyPresentScratchLease() {
        if (&scratch_ == &shared_) shared_.busy = false;
    }
    BodyPresentScratch& get() { return scratch_; }

private:
    static BodyPresentScratch& thread_scratch() {
        thread_local BodyPresentScratch scratch;
        return scratch;
    }
    BodyPresentScratch own_;
    BodyPresentScratch& shared_;
    BodyPresentScratch& scratch_;
};
constexpr float BODY_WIDE_MARGIN = 85.333336f;  // 512 / 6 GS pixels each side of a 16:9 frame

// Follows pairs to the end of the chain: with 3 paired to 7 and 7 to 9, id 3 gives 9. An id
// without a pair, or paired with itself, comes back as it is.
std::uint32_t body_follow_pairs(const std::unordered_map<std::uint32_t, std::uint32_t>& pairs, std::uint32_t id) {
    for (std::uint32_t step = 0; step < BODY_PAIR_STEPS; ++step) {
        const auto next = pairs.find(id);
        if (next == pairs.end() || next->second == id) break;
        id = next->second;
    }
    return id;
}

}  // namespace

// The first object of that name wins. An empty name is turned away first, or it would match an
// object that has no name.
std::optional<std::uint32_t> scene_object_index(const data::SceneResource& scene, std::string_view name) {
    if (name.empty()) return std::nullopt;
    const auto& objects = scene.index.objects;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i].name == name) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

const data::ModelLink* scene_clump(const data::SceneResource& scene, std::uint32_t id) {
    const auto found = scene.model_links.find(id);
    return found == scene.model_links.end() ? nullptr : &found->second;
}

CullingCircleGuard::CullingCircleGuard(desktop::Layers& layers)
    : layers_(layers), saved_enabled_(layers.clump_bounds.enabled), saved_values_(layers.clump_bounds.values) {
    layers_.clump_bounds.enabled = 0;
}

// Puts back the values as well as the switch, so changes made to either inside the scope are lost,
// also on an early return.
CullingCircleGuard::~CullingCircleGuard() {
    layers_.clump_bounds.enabled = saved_enabled_;
    layers_.clump_bounds.values = saved_values_;
}

// Alpha is fade × 128, rounded: fade 1.0 becomes 256 and then 128, and 0.5 becomes 128 and then
// 64. There is no upper limit, so 2.0 gives 256. The far value is three times its base.
void set_layers_fade(desktop::Layers& layers, float fade, float far_base) {
    constexpr data::NativeFloat full{0x43800000u};  // 256.0
    const std::int32_t scaled = data::native_f32_to_i32(data::native_mul(data::native_word(fade), full));
    // In 64 bits: the saturated 0x7FFFFFFF + 1 must not overflow; a negative fade gives no alpha.
    layers.alpha = static_cast<std::uint32_t>(std::max<std::int64_t>(0, (std::int64_t{scaled} + 1) >> 1));
    const data::NativeFloat base = data::native_word(far_base);
    layers.far = data::host_single(data::native_plus(base, data::native_mul(base, data::NATIVE_TWO)));
}

// Takes the members of the first clump entry with the model's id, each followed through the object
// pairs. A model without such an entry gives a body with no objects; only an unknown name is an
// error.
std::expected<Body, data::AssetError> new_body(SharedScene scene, std::string_view model_name) {
    const auto model = scene_object_index(*scene, model_name);
    if (!model) return std::unexpected(data::AssetError::not_found(std::string{model_name}));
    Body body;
    for (const auto& [clump, members] : scene->metadata.clumps) {
        if (clump != *model) continue;
        body.objects.reserve(members.size());
        for (const std::uint32_t member : members) body.objects.push_back(body_follow_pairs(scene->object_pairs, member));
        break;
    }
    // Moved last, because the loop above still reads clumps and pairs through `scene`.
    body.scene = std::move(scene);
    return body;
}

std::expected<Body, data::AssetError> load_named_part(const SceneSource& source, std::string_view member_name,
                                                      std::string_view model_name) {
    auto loaded = source(member_name);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return new_body(std::make_shared<const data::SceneResource>(std::move(*loaded)), model_name);
}

std::optional<ClipCursor> find_body_clip(const Body& body, std::string_view clip_name) {
    return find_animation_index(*body.scene, clip_name);
}

// Both names are looked up before anything changes, so a failure leaves the parts untouched. The
// target must be one of the body's own objects, while the model index belongs to the part's scene.
bool attach_body_part(Body& body, std::string_view object_name, SharedScene part_scene, std::string_view model_name) {
    const auto& names = body.scene->index.objects;
    std::optional<std::uint32_t> target;
    for (const std::uint32_t id : body.objects)
        if (id < names.size() && !names[id].name.empty() && names[id].name == object_name) {
            target = id;
            break;
        }
    const auto model = scene_object_index(*part_scene, model_name);
    if (!model || !target) return false;
    // The object's earlier part goes first, so attaching again swaps the part instead of stacking
    // a second one.
    std::erase_if(body.parts, [&](const BodyPart& p) { return p.object == *target; });
    body.parts.push_back({.scene = std::move(part_scene), .object = *target, .model = *model});
    return true;
}

// Kind 0 fills both hands from two models of one member: for member "w01" these are "MDL_w01r" and
// "MDL_w01l". Kind 3 puts "MDL_w01" in the left hand, other kinds in the right. Only a failed load
// returns false.
bool attach_weapon_model(Body& body, const SceneSource& source, std::string_view member_name, std::uint16_t kind) {
    auto loaded = source(member_name);
    if (!loaded) return false;
    const SharedScene weapon = std::make_shared<const data::SceneResource>(std::move(*loaded));
    // A hand or model that is missing leaves the body as it was; the weapon still counts as attached.
    const auto attach = [&](std::string_view hand, const std::string& model) {
        if (!attach_body_part(body, hand, weapon, model))
            platform::Logger("ostwend_world::body").debug("weapon {} not attached: no {} or no {}", member_name, hand, model);
    };
    if (kind == 0) {
        attach("OBJ_t0 r hand", fmt::format("MDL_{}r", member_name));
        attach("OBJ_t0 l hand", fmt::format("MDL_{}l", member_name));
    } else {
        attach(kind == 3 ? "OBJ_t0 l hand" : "OBJ_t0 r hand", fmt::format("MDL_{}", member_name));
    }
    return true;
}

// The pose is computed without placement and kept by clip and sample frame, so it serves any
// placement at that cursor. The returned reference lives in the body's cache, and a call with
// another cursor may refill or replace it.
const PoseCache& body_pose_cached(Body& body, const ClipCursor& cursor) {
    if (body.pose_cache && body.pose_cache->clip == cursor.clip && body.pose_cache->sample_frame == cursor.sample_frame)
        return *body.pose_cache;
    // A cache no copy of the body shares is refilled in place (it was made mutable); a shared one is replaced.
    std::shared_ptr<PoseCache> cache;
    if (body.pose_cache && body.pose_cache.use_count() == 1) cache = std::const_pointer_cast<PoseCache>(body.pose_cache);
    else cache = std::make_shared<PoseCache>();
    std::vector<PosedObject>& posed = cache->posed;
    evaluate_clip_pose_into(cursor, *body.scene, IDENTITY_MATRIX, posed);
    // The last posed entry of each object, as the id map would give it; a body's few objects are searched
    // directly, and the map is built only when some object is not posed.
    std::vector<Matrix4>& matrices = cache->object_matrices;
    matrices.clear();
    matrices.reserve(body.objects.size());
    bool all_posed = true;
    for (const std::uint32_t id : body.objects) {
        const auto found =
            std::find_if(posed.rbegin(), posed.rend(), [id](const PosedObject& p) { return p.object_id == id; });
        if (found == posed.rend()) {
            all_posed = false;
            break;
        }
        matrices.push_back(found->world);
    }
    if (!all_posed) pose_listed_objects(cursor, *body.scene, IDENTITY_MATRIX, posed, body.objects, matrices);
    cache->clip = cursor.clip;
    cache->sample_frame = cursor.sample_frame;
    body.pose_cache = std::move(cache);
    return *body.pose_cache;
}

// Placement is applied to copies; written into the cache, it would be applied again by the next
// user of the pose.
PoseResult BodyPoseSource::pose(const ClipCursor& cursor) {
    const PoseCache& cache = body_pose_cached(body_, cursor);
    PoseResult result;
    result.posed = cache.posed;
    for (PosedObject& p : result.posed) p.world = host_mat4_mul(p.world, placement_);
    result.object_matrices.reserve(cache.object_matrices.size());
    for (const Matrix4& m : cache.object_matrices) result.object_matrices.push_back(host_mat4_mul(m, placement_));
    return result;
}

std::shared_ptr<PoseCell> make_body_pose_cell(SharedScene scene, const ClipCursor& cursor, BodyPoseSource source) {
    return make_pose_cell(std::move(scene), cursor, std::make_unique<BodyPoseSource>(std::move(source)));
}

// Works in passes over the posed positions: choose parts, gather bounds, cull, then push draws and
// shadows. `opacity` scales the body's own clumps, while `part_opacity` alone sets that of
// attached parts. A culled body pushes nothing.
void present_body(Body& body, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                  const ClipCursor& cursor, const Matrix4& placement, float opacity, const LightRig& rig,
                  std::uint8_t fixed_directional, std::span<const draw::WordPair> palette_bindings,
                  ClumpShading& shading, float part_opacity) {
    // The cell exists only when presentations are on and the cursor's step is not 0. Below, a null
    // cell means immediate shadows and no model callback.
    std::shared_ptr<PoseCell> cell;
    if (layers.presentations_enabled == 1 && cursor.step != 0)
        cell = make_body_pose_cell(body.scene, cursor, BodyPoseSource(body, placement));

    // This reference and `posed` below point into the body's cache, so nothing in this function
    // may pose the body at another cursor while they are in use.
    const PoseCache& cache = body_pose_cached(body, cursor);
    BodyPresentScratchLease lease;
    std::vector<Matrix4>& object_world = lease.get().object_world;
    object_world.clear();
    for (const Matrix4& m : cache.object_matrices) object_world.push_back(host_mat4_mul(m, placement));

    // Fog fills in only when the caller chose no shading. `shading` is the caller's object, so it
    // stays set to fog after the call.
    if (shading.tag == SHADING_NONE && rig.gs_fog) {
        const GsFog& fog = *rig.gs_fog;
        shading.tag = SHADING_FOG;
        shading.slope = fog.slope;
        shading.offset = fog.offset;
        shading.min = fog.min;
        shading.max = fog.max;
        shading.fog_colour = std::uint32_t{fog.colour[0]} | std::uint32_t{fog.colour[1]} << 8 |
                             std::uint32_t{fog.colour[2]} << 16;
    }

    // Position i carries part p when it is the last position of an own object that a part replaces (the
    // last part of that object when several name it).
    const std::vector<PosedObject>& posed = cache.posed;
    std::vector<std::optional<std::size_t>>& part_at = lease.get().part_at;
    part_at.assign(posed.size(), std::nullopt);
    if (!body.parts.empty())
        for (std::size_t i = 0; i < posed.size(); ++i) {
            const std::uint32_t id = posed[i].object_id;
            std::optional<std::size_t> part;
            for (std::size_t p = 0; p < body.parts.size(); ++p)
                if (body.parts[p].object == id) part = p;
            if (!part) continue;
            // An object posed at positions 2 and 5 carries its part at 5 alone; position 2 still
            // draws the body's own model. A part on an object outside the body's list is not
            // drawn.
            bool last = true;
            for (std::size_t j = i + 1; j < posed.size() && last; ++j) last = posed[j].object_id != id;
            if (!last || std::find(body.objects.begin(), body.objects.end(), id) == body.objects.end()) continue;
            if (*part >= body.parts.size()) data::invariant_failure("body part outside the part list");
            part_at[i] = part;
        }

    const desktop::ClumpBoundsParams& circle = layers.clump_bounds;
    ClumpBounds bounds{.projection = view, .margin = layers.widescreen != 0 ? BODY_WIDE_MARGIN : 0.0f};
    if (layer >= CLUMP_CULLED_FROM_LAYER) {
        bounds.track_world = circle.enabled;
        bounds.circle = circle.values;
    }
    // Adds the shadow, pushed out along the light, to the bounds, so that a body outside the frame
    // is kept when its shadow reaches into it.
    std::optional<std::array<float, 3>> shadow_offset;
    if (layers.shadow_view && layers.shadow_weight != 0)
        shadow_offset = std::array<float, 3>{layers.light[0] * layers.extrusion, layers.light[1] * layers.extrusion,
                                             layers.light[2] * layers.extrusion};
    std::vector<Matrix4>& worlds = lease.get().worlds;
    worlds.resize(posed.size());
    for (std::size_t i = 0; i < posed.size(); ++i) {
        // Stored before the skip, since the shadow pass reads the matrix of every position, hidden
        // parts included.
        worlds[i] = host_mat4_mul(posed[i].world, placement);
        // The negated test also hides a part whose opacity is not a number. The replaced object's
        // own clump is not drawn in its place.
        if (part_at[i] && !(part_opacity > 0.0f)) continue;
        const data::SceneResource* scene = body.scene.get();
        std::optional<std::uint32_t> clump;
        std::optional<std::uint32_t> shadow_object;
        if (part_at[i]) {
            const BodyPart& part = body.parts[*part_at[i]];
            scene = part.scene.get();
            clump = part.model;
            if (auto owner = scene->metadata.model_owners.find(part.model); owner != scene->metadata.model_owners.end())
                shadow_object = owner->second;
        } else {
            const data::SceneObjectModel model = data::scene_object_model(*scene, posed[i].object_id);
            if (model.link != nullptr) clump = model.id;
            shadow_object = posed[i].object_id;
        }
        if (clump)
            if (const data::ModelLink* record = scene_clump(*scene, *clump))
                accumulate_clump_bounds(bounds, *record, worlds[i], object_world, std::nullopt);
        if (shadow_offset && shadow_object)
            if (auto shadow = scene->metadata.shadows.find(*shadow_object); shadow != scene->metadata.shadows.end())
                if (const data::ModelLink* record = scene_clump(*scene, shadow->second))
                    accumulate_clump_bounds(bounds, *record, worlds[i], {}, shadow_offset);
    }
    // Bounds that are invalid or projected nothing cannot show that the body is out of sight, so
    // it is drawn.
    if (!bounds.invalid && bounds.projected) {
        if (bounds.left || bounds.right || bounds.top || bounds.bottom || bounds.behind) return;
        // Compares squares to avoid a root: with radius 10, a squared distance of 101 culls and
        // 100 does not.
        if ((bounds.track_world & 1u) != 0 &&
            clump_bounds_distance_squared(bounds, bounds.circle[0], bounds.circle[1]) >
                bounds.circle[3] * bounds.circle[3])
            return;
    }

    // Comes after the bounds have read the circle; any earlier and they would find it switched
    // off.
    const CullingCircleGuard circle_guard(layers);
    const auto shared_rig = cell ? std::make_shared<const LightRig>(rig) : nullptr;
    const TextureOverrides no_overrides;
    for (std::size_t i = 0; i < posed.size(); ++i) {
        if (part_at[i] && !(part_opacity > 0.0f)) continue;
        const data::SceneResource* scene = body.scene.get();
        const data::ModelLink* record = nullptr;
        std::uint32_t clump_id = 0;
        float clump_opacity = 0.0f;
        if (part_at[i]) {
            const BodyPart& part = body.parts[*part_at[i]];
            scene = part.scene.get();
            record = scene_clump(*scene, part.model);
            clump_id = part.model;
            clump_opacity = part_opacity;
        } else {
            const data::SceneObjectModel model = data::scene_object_model(*scene, posed[i].object_id);
            record = model.link;
            clump_id = model.id;
            clump_opacity = posed[i].scalar * opacity;
        }
        if (record == nullptr) continue;
        // Only clumps with flag bit 1 or 2 set get the object matrices. The span points into the
        // leased scratch, whose contents the next presentation overwrites.
        ClumpDraw draw{.world = worlds[i],
                       .objects = (record->flags & 0x0006u) != 0 ? std::span<const Matrix4>{object_world}
                                                                  : std::span<const Matrix4>{},
                       .scene = scene,
                       .texture_overrides = &no_overrides,
                       .lights = std::nullopt,
                       .extra_bound_clumps = {},
                       .palette_bindings = {},
                       .clump_id = clump_id,
                       .opacity = clump_opacity};
        if ((record->flags & 0x0001u) != 0) draw.lights = gather_scene_lights(rig, worlds[i], fixed_directional);
        // Neither the caller's palette bindings nor the body's own are passed on for an attached
        // part.
        if (!part_at[i]) draw.palette_bindings.assign(palette_bindings.begin(), palette_bindings.end());
        // The callback sits in the layers during one push. It is cleared right after, or later
        // draws would find this clump's callback still set.
        if (cell)
            layers.model_callback = model_draw_callback(layers.callbacks, {.view = view,
                                                                           .rig = shared_rig,
                                                                           .fixed_directional = fixed_directional,
                                                                           .cell = cell,
                                                                           .track = posed[i].track_object_id});
        else
            layers.model_callback.reset();
        const std::span<const draw::WordPair> extra =
            part_at[i] ? std::span<const draw::WordPair>{} : std::span<const draw::WordPair>{body.palette_bindings};
        push_clump_draw(layers, layer, view, std::move(draw), nullptr, shading, extra, body.blend_override.has_value(),
                        body.blend_override.value_or(0), CLUMP_FAR, 1);
        layers.model_callback.reset();
    }

    // Own shadows are pushed for every posed position, those replaced by a part included; the loop
    // after this one adds the parts' shadows.
    for (std::size_t i = 0; i < posed.size(); ++i) {
        if (cell)
            push_object_shadow_deferred(cell, layers, body.scene, posed[i].object_id, posed[i].track_object_id,
                                        worlds[i]);
        else
            push_object_shadow(layers, *body.scene, posed[i].object_id, worlds[i]);
    }
    // A part's shadow comes from the part's scene and its model's owner there, but takes the
    // matrix and track of the position that carries it.
    for (std::size_t i = 0; i < posed.size(); ++i) {
        if (!part_at[i] || !(part_opacity > 0.0f)) continue;
        const BodyPart& part = body.parts[*part_at[i]];
        const auto owner = part.scene->metadata.model_owners.find(part.model);
        if (owner == part.scene->metadata.model_owners.end()) continue;
        if (cell)
            push_object_shadow_deferred(cell, layers, part.scene, owner->second, posed[i].track_object_id, worlds[i]);
        else
            push_object_shadow(layers, *part.scene, owner->second, worlds[i]);
    }
}

// A pose stands left of the placement in the products above, so the left factor acts first: turn
// about z, then y, then x, and move last, which leaves the position itself unturned. With
// angles[2] at π/2 the first row of rot_z is about (0, 1, 0, 0), taking the x axis to y.
Matrix4 body_placement(const std::array<float, 3>& position, const std::array<float, 3>& angles) {
    const float sx = data::host_sinf(angles[0]), cx = data::host_cosf(angles[0]);
    const float sy = data::host_sinf(angles[1]), cy = data::host_cosf(angles[1]);
    const float sz = data::host_sinf(angles[2]), cz = data::host_cosf(angles[2]);
    const Matrix4 t = host_translation(position[0], position[1], position[2]);
    const Matrix4 rot_x{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, cx, sx, 0.0f, 0.0f, -sx, cx, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const Matrix4 rot_y{cy, 0.0f, -sy, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, sy, 0.0f, cy, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const Matrix4 rot_z{cz, sz, 0.0f, 0.0f, -sz, cz, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    return host_mat4_mul(rot_z, host_mat4_mul(rot_y, host_mat4_mul(rot_x, t)));
}

// Parts get the same opacity as the body, so both fade together.
void present_body_at(Body& body, desktop::Layers& layers, const Matrix4& view, const ClipCursor& cursor,
                     const std::array<float, 3>& position, const std::array<float, 3>& angles, float opacity,
                     const LightRig& rig, std::uint8_t fixed_directional,
                     std::span<const draw::WordPair> palette_bindings, ClumpShading& shading) {
    present_body(body, layers, BODY_LAYER, view, cursor, body_placement(position, angles), opacity, rig,
                 fixed_directional, palette_bindings, shading, opacity);
}

void present_chara_at(Body& body, desktop::Layers& layers, const Matrix4& view, const ClipCursor& cursor,
                      const std::array<float, 3>& position, const std::array<float, 3>& angles, float opacity,
                      const LightRig& rig, std::uint8_t fixed_directional,
                      std::span<const draw::WordPair> palette_bindings) {
    ClumpShading none;
    present_body_at(body, layers, view, cursor, position, angles, opacity, rig, fixed_directional, palette_bindings,
                    none);
}

// Flag bit 0 selects the request's colour, which also keeps the rig's fog out, and bit 18 is the
// fixed directional value: 0x40001 asks for both.
void present_body_with_fade(desktop::Layers& layers, float fade, float far_base, const FadedBodyRequest& request) {
    set_layers_fade(layers, fade, far_base);
    ClumpShading shading;
    if ((request.flags & 1u) != 0) {
        shading.tag = SHADING_COLOUR;
        shading.colour = request.colour;
    }
    present_body_at(*request.body, layers, request.view, request.cursor, request.position, request.angles,
                    request.opacity, request.rig, static_cast<std::uint8_t>((request.flags >> 18) & 1u),
                    request.palette_bindings, shading);
    // 128 is what a fade of 1.0 gives, so later draws are unfaded; the far value stays as set
    // above.
    layers.alpha = 128;
}

std::unordered_map<std::uint32_t, std::uint32_t> foe_parent_relation(const Body& body, const ClipCursor& cursor) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    foe_parent_pairs_into(body, cursor, pairs);
    std::unordered_map<std::uint32_t, std::uint32_t> relation;
    for (const auto& [id, parent] : pairs) relation.try_emplace(id, parent);
    return relation;
}

void foe_parent_pairs_into(const Body& body, const ClipCursor& cursor,
                           std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
    foe_parent_pairs_into(*body.scene, cursor, out);
}

// Refills `out` with one pair per track of the clip, in track order, where parent 0 stands for
// none. A clip index outside the scene is a broken invariant.
void foe_parent_pairs_into(const data::SceneResource& scene, const ClipCursor& cursor,
                           std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
    if (cursor.clip >= scene.clips.size()) data::invariant_failure("clip cursor outside the scene's clips");
    const data::AnimationClip& clip = scene.clips[cursor.clip];
    const data::SceneMetadata& metadata = scene.metadata;
    const auto& pairs = scene.object_pairs;
    out.clear();
    out.reserve(clip.tracks.size());
    for (const data::ObjectTrack& track : clip.tracks) {
        std::uint32_t parent = 0;
        // A paired object takes its parent from the external firsts, moved one step along the
        // pairs: with 5 leading to 2 and 2 paired to 8, the parent is 8. An unpaired object is
        // looked up by its track's target instead.
        if (pairs.contains(track.object)) {
            if (auto first = metadata.external_firsts.find(track.object); first != metadata.external_firsts.end())
                parent = first->second;
            if (parent != 0)
                if (auto paired = pairs.find(parent); paired != pairs.end()) parent = paired->second;
        } else if (auto second = metadata.parents.find(track.target); second != metadata.parents.end()) {
            parent = second->second;
        }
        out.emplace_back(track.target, parent);
    }
}

}  // namespace ostwend::world
