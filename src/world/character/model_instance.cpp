/*
 * Creates model instances, binds palettes to their textures and draws an instance at a clip
 * cursor. Drawing evaluates the clip's pose, derives the matrices of the body's objects from it,
 * may drop the whole model by a culling circle, and then pushes one clump draw for each posed
 * object that has a model, with the shadows last. While presentations are enabled and the cursor
 * has a step, a pose cell goes with the draws and shadows; its ModelPoseSource keeps what is
 * needed to pose the model again.
 */
#include "world/character/model_instance.hpp"

#include <algorithm>
#include <bit>

#include "data/core/invariant.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"
#include "desktop/layers.hpp"
#include "world/character/foe.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/clump_switches.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_lights.hpp"

namespace ostwend::world {
namespace {

// The pose of the model being presented; nothing present_model calls presents a model again.
struct ModelPresentScratch {
    std::vector<PosedObject> posed;
    std::vector<Matrix4> object_matrices;
};

ModelPresentScratch& model_present_scratch() {
    // One scratch per thread, so threads do not overwrite each other's pose and the storage is
    // reused from model to model.
    thread_local ModelPresentScratch scratch;
    return scratch;
}

}  // namespace

std::expected<ModelInstance, data::AssetError> new_model_instance(SharedScene scene, std::string_view model_name) {
    // The resource holds the container's pairs already, empty when they could not be read.
    std::unordered_map<std::uint32_t, std::uint32_t> pairs = scene->object_pairs;
    // The scene pointer is moved away here, so the pairs have to be copied out before this call.
    auto body = new_body(std::move(scene), model_name);
    if (!body) return std::unexpected(std::move(body.error()));
    return ModelInstance{.body = std::move(*body), .palette_bindings = {}, .object_pairs = std::move(pairs),
                         .casts_shadow = true};
}

// The instance is touched only after every lookup has succeeded, so a failed call leaves its
// bindings as they were. The texture set is decoded on each call that gets past the two name
// lookups, which makes this a step for loading rather than for every frame.
std::expected<void, data::AssetError> bind_clut_textures(ModelInstance& instance, std::string_view texture_name,
                                                         std::string_view palette_name) {
    const data::SceneResource& scene = *instance.body.scene;
    const auto texture_position = scene_object_index(scene, texture_name);
    if (!texture_position) return std::unexpected(data::AssetError::not_found(std::string{texture_name}));
    const auto palette_position = scene_object_index(scene, palette_name);
    if (!palette_position) return std::unexpected(data::AssetError::not_found(std::string{palette_name}));
    const auto record = scene.metadata.material_records.find(*texture_position);
    auto textures = data::decode_texture_set(scene.index);
    if (!textures) return std::unexpected(std::move(textures.error()));
    if (record == scene.metadata.material_records.end())
        return std::unexpected(data::AssetError::not_found(std::string{texture_name}));
    // The texture name leads to a material record, and that record holds the id of the texture
    // itself. The id has to be among the decoded textures, or the binding is refused.
    const auto decoded = std::find_if(textures->textures.begin(), textures->textures.end(),
                                      [&](const data::TextureRecord& t) { return t.object == record->second.texture; });
    if (decoded == textures->textures.end())
        return std::unexpected(data::AssetError::not_found(std::string{texture_name}));
    // Bindings are appended without looking for an earlier one, so binding the same texture twice
    // leaves two entries.
    instance.palette_bindings.push_back({.texture_name = std::string{texture_name},
                                         .palette_name = std::string{palette_name},
                                         .texture_id = decoded->object,
                                         .palette_index = *palette_position});
    return {};
}

ModelPoseSource::ModelPoseSource(const Body& body, const Matrix4& placement)
    : scene_(body.scene), object_count_(body.objects.size()), placement_(placement) {
    // Short lists go into the fixed inline array, longer ones into more_objects_. objects()
    // repeats this comparison, so the two must change together.
    if (object_count_ <= INLINE_OBJECTS) std::copy(body.objects.begin(), body.objects.end(), inline_objects_.begin());
    else more_objects_ = body.objects;
}

std::span<const std::uint32_t> ModelPoseSource::objects() const {
    // The span covers only the filled part of the array. It points into this object, so it must
    // not be kept after the source is moved or destroyed.
    if (object_count_ <= INLINE_OBJECTS) return std::span<const std::uint32_t>{inline_objects_}.first(object_count_);
    return more_objects_;
}

PoseResult ModelPoseSource::pose(const ClipCursor& cursor) {
    // The same two steps as in present_model_with, but into storage the result owns instead of the
    // thread's scratch. The clip's pose has to come first, because the object matrices are
    // composed from it.
    PoseResult result{.posed = evaluate_clip_pose(cursor, *scene_, placement_), .object_matrices = {}};
    pose_foe_object_matrices(*scene_, objects(), cursor, placement_, result.posed, result.object_matrices);
    return result;
}

std::shared_ptr<PoseCell> make_model_pose_cell(SharedScene scene, const ClipCursor& cursor, ModelPoseSource source) {
    return make_pose_cell_with<ModelPoseSource>(std::move(scene), cursor, std::move(source));
}

namespace {

// Comparing bits differs from == in two cases: 0.0 and -0.0 count as different, and a NaN equals
// the same NaN, so a rig holding one does not force a new copy each time.
bool light_bits_equal(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

template <std::size_t N>
bool light_bits_equal(const std::array<float, N>& a, const std::array<float, N>& b) {
    for (std::size_t i = 0; i < N; ++i)
        if (!light_bits_equal(a[i], b[i])) return false;
    return true;
}

// Equal to the last bit: a shared copy stands for the rig only when every word is the rig's.
bool light_rig_bits_equal(const LightRig& a, const LightRig& b) {
    // Checking the light counts and the presence of fog first makes the indexing and the fog
    // access below valid for both rigs.
    if (a.lights.size() != b.lights.size() || a.gs_fog.has_value() != b.gs_fog.has_value()) return false;
    if (!light_bits_equal(a.ambient, b.ambient)) return false;
    if (a.gs_fog) {
        const GsFog& f = *a.gs_fog;
        const GsFog& g = *b.gs_fog;
        if (!light_bits_equal(f.slope, g.slope) || !light_bits_equal(f.offset, g.offset) ||
            !light_bits_equal(f.min, g.min) || !light_bits_equal(f.max, g.max) || f.colour != g.colour)
            return false;
    }
    for (std::size_t i = 0; i < a.lights.size(); ++i) {
        const LightEntry& l = a.lights[i];
        const LightEntry& m = b.lights[i];
        if (!light_bits_equal(l.radial_start, m.radial_start) || !light_bits_equal(l.radial_range, m.radial_range) ||
            !light_bits_equal(l.position, m.position) || !light_bits_equal(l.direction, m.direction) ||
            !light_bits_equal(l.colour, m.colour) || !light_bits_equal(l.intensity, m.intensity) ||
            !light_bits_equal(l.range_start, m.range_start) || !light_bits_equal(l.range, m.range) ||
            l.kind != m.kind || l.priority != m.priority)
            return false;
    }
    return true;
}

// The deferred presentations' copy of the rig: the thread's last copy while the rig stays the same.
std::shared_ptr<const LightRig> shared_light_rig(const LightRig& rig) {
    thread_local std::shared_ptr<const LightRig> last;
    // A changed rig gets a new copy; the old one is not altered, so presentations still holding it
    // keep their values. Only the last copy is remembered, so the rigs A, B, A in turn make three
    // copies.
    if (!last || !light_rig_bits_equal(*last, rig)) last = std::make_shared<const LightRig>(rig);
    return last;
}

void present_model_with(ModelInstance& instance, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                        const ClipCursor& cursor, const Matrix4& placement, float opacity,
                        const std::optional<LightProvider>& lights, const ClumpShading& shading,
                        const LightRig* rig_copy, std::uint8_t mode) {
    const data::SceneResource& scene = *instance.body.scene;
    if (cursor.clip >= scene.clips.size()) data::invariant_failure("clip cursor outside the scene's clips");
    std::shared_ptr<PoseCell> cell;
    // A cursor with step 0 gets no cell even while presentations are enabled. Without a cell there
    // is no callback and no rig copy, and the shadows are pushed directly.
    if (layers.presentations_enabled == 1 && cursor.step != 0)
        cell = make_pose_cell_with<ModelPoseSource>(instance.body.scene, cursor, instance.body, placement);

    ModelPresentScratch& scratch = model_present_scratch();
    const std::vector<PosedObject>& posed = scratch.posed;
    const std::vector<Matrix4>& object_matrices = scratch.object_matrices;
    // Must run before the object matrices, which are composed from this pose.
    evaluate_clip_pose_into(cursor, scene, placement, scratch.posed);
    pose_foe_object_matrices(instance.body, cursor, placement, posed, scratch.object_matrices);

    const UvOffsetMap uv = evaluate_clip_uv_animations(cursor, scene);
    // The division drops the fraction of the 24.8 position: 700 reads the switches of frame 2.
    const std::vector<ClumpSwitch> switches =
        own_keyed_states(data::collect_keyed_states_at(scene.clips[cursor.clip].morphs, cursor.sample_frame / 256u));
    std::vector<draw::WordPair> palette_words;
    palette_words.reserve(instance.palette_bindings.size());
    for (const PaletteBinding& b : instance.palette_bindings) palette_words.push_back({b.texture_id, b.palette_index});

    const desktop::ClumpBoundsParams& circle = layers.clump_bounds;
    if (layer >= CLUMP_CULLED_FROM_LAYER && circle.enabled != 0) {
        ClumpBounds bounds{.projection = IDENTITY_MATRIX, .margin = 0.0f};
        bounds.track_world = circle.enabled;
        bounds.circle = circle.values;
        for (const PosedObject& p : posed) {
            const data::SceneObjectModel model = data::scene_object_model(scene, p.object_id);
            if (model.link != nullptr) accumulate_clump_bounds(bounds, *model.link, p.world, object_matrices, std::nullopt);
        }
        // Switched clumps count towards the bounds too, at the model's placement, so that a model
        // is not dropped while one of them still reaches the circle. Words that name no clump in
        // the scene are passed over.
        for (const ClumpSwitch& s : switches)
            for (const draw::WordPair& word : s.words)
                if (const data::ModelLink* clump = scene_clump(scene, word[0]))
                    accumulate_clump_bounds(bounds, *clump, placement, object_matrices, std::nullopt);
        // Squares are compared, which saves a root: with a radius of 10, a squared distance of 101
        // drops the model and 100 keeps it. Invalid bounds, or bounds where nothing was projected,
        // never drop it. The return skips the shadows as well as the draws.
        if (!bounds.invalid && bounds.projected && (bounds.track_world & 1u) != 0 &&
            clump_bounds_distance_squared(bounds, bounds.circle[0], bounds.circle[1]) >
                bounds.circle[3] * bounds.circle[3])
            return;
    }

    // Created after the test above has read the circle, and held until the draws and shadows below
    // are pushed.
    const CullingCircleGuard circle_guard(layers);
    // The caller's rig is only borrowed for this call, so deferred work gets a shared copy, made
    // once for all objects. It stays null without a cell or a rig to copy.
    const auto shared_rig = cell && rig_copy != nullptr ? shared_light_rig(*rig_copy) : nullptr;
    for (const PosedObject& p : posed) {
        const data::SceneObjectModel model = data::scene_object_model(scene, p.object_id);
        if (model.link == nullptr) continue;
        // Only models with flag 0x0002 or 0x0004 receive the object matrices; the others get an
        // empty span. The object's own scalar multiplies the caller's opacity: 0.5 and 0.5 give
        // 0.25.
        ClumpDraw draw{.world = p.world,
                       .objects = (model.link->flags & 0x0006u) != 0 ? std::span<const Matrix4>{object_matrices}
                                                                      : std::span<const Matrix4>{},
                       .scene = &scene,
                       .texture_overrides = &uv,
                       .lights = std::nullopt,
                       .extra_bound_clumps = collect_switched_clumps(switches, instance.object_pairs, model.id),
                       .palette_bindings = palette_words,
                       .clump_id = model.id,
                       .opacity = p.scalar * opacity};
        // Lights are gathered for each object from its own world matrix, and only for models with
        // flag 0x0001.
        if (lights && (model.link->flags & 0x0001u) != 0) draw.lights = (*lights)(p.world);
        // Set anew for each object, because it carries that object's track id.
        if (cell)
            layers.model_callback = model_draw_callback(
                layers.callbacks,
                {.view = view, .rig = shared_rig, .fixed_directional = mode, .cell = cell, .track = p.track_object_id});
        push_clump_draw(layers, layer, view, std::move(draw), nullptr, shading, {}, false, 0, CLUMP_FAR, 1);
        // Cleared at once, so that the shadows and later models do not pick up this object's
        // callback.
        layers.model_callback.reset();
    }

    // This pass covers every posed object, including those the draw loop skipped for having no
    // model.
    if (instance.casts_shadow)
        for (const PosedObject& p : posed) {
            if (cell)
                push_object_shadow_deferred(cell, layers, instance.body.scene, p.object_id, p.track_object_id, p.world);
            else
                push_object_shadow(layers, scene, p.object_id, p.world);
        }
}

}  // namespace

void present_model(ModelInstance& instance, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                   const ClipCursor& cursor, const Matrix4& placement, float opacity,
                   const std::optional<LightProvider>& lights, const ClumpShading& shading,
                   const std::optional<RigCopy>& rig_copy) {
    // Without a rig copy the mode falls back to normal lighting, and a deferred presentation gets
    // a null rig.
    present_model_with(instance, layers, layer, view, cursor, placement, opacity, lights, shading,
                       rig_copy ? &rig_copy->rig : nullptr, rig_copy ? rig_copy->mode : LIGHTING_NORMAL);
}

void present_model_instance(ModelInstance& instance, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                            const ClipCursor& cursor, const Matrix4& placement, float opacity, const LightRig& rig,
                            std::uint8_t lighting_mode, const std::optional<std::array<std::uint8_t, 4>>& colour) {
    // A given colour takes precedence over the rig's fog; with neither, the default shading stays.
    ClumpShading shading;
    if (colour) {
        shading.tag = SHADING_COLOUR;
        shading.colour = *colour;
    }
    // Unlit models get neither lights nor a rig copy, and the rig's fog is not applied to them. A
    // given colour still is.
    if (lighting_mode == LIGHTING_UNLIT) {
        present_model(instance, layers, layer, view, cursor, placement, opacity, std::nullopt, shading, std::nullopt);
        return;
    }
    if (!colour && rig.gs_fog) {
        const GsFog& fog = *rig.gs_fog;
        // The fog colour is packed with its first byte lowest: 0x10, 0x20, 0x30 become 0x302010.
        shading = {.tag = SHADING_FOG, .slope = fog.slope, .offset = fog.offset, .min = fog.min, .max = fog.max,
                   .fog_colour = std::uint32_t{fog.colour[0]} | std::uint32_t{fog.colour[1]} << 8 |
                                 std::uint32_t{fog.colour[2]} << 16};
    }
    // The provider refers to the caller's rig instead of copying it. That holds because it is
    // called only while the draws are being pushed, before this function returns.
    const std::optional<LightProvider> provider =
        LightProvider{[&rig, lighting_mode](const Matrix4& m) { return gather_scene_lights(rig, m, lighting_mode); }};
    present_model_with(instance, layers, layer, view, cursor, placement, opacity, provider, shading, &rig,
                       lighting_mode);
}

}  // namespace ostwend::world
