/*
 * Shared ground of the spell families: it resolves clump names to checked object lists, builds
 * world matrices, and turns a clump into one draw request per object. Loaders go from name to
 * index to clump record, then test the models behind the objects. At draw time the clump helpers
 * read the model flags and send requests to a sink, and the layer-backed sink adds lights, skin
 * matrices and the view before pushing them into the frame's layers.
 */
#include "client/effects/spells/family_clump.hpp"

#include "client/effects/combat/spell_sprite.hpp"

#include "data/core/invariant.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "desktop/layers.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/scene_lights.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace ostwend::client {

namespace {

constexpr std::uint16_t SPELL_LIT_MODEL = 0x1;
// Two bits tested together: either one alone is enough for a model to be given skin matrices.
constexpr std::uint16_t SPELL_SKINNED_MODEL = 0x6;

}  // namespace

std::optional<std::uint32_t> spell_name_index(const data::SceneResource& scene, std::string_view name) {
    // A view over the caller's characters, not a copy, so the name has to stay alive during the
    // lookup.
    const data::Bytes bytes{reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
    const data::WbxObjectLookup found = data::find_wbx_object(scene.index, bytes);
    if (!found.found) return std::nullopt;
    return found.position;
}

const std::vector<std::uint32_t>* spell_clump_objects(const data::SceneResource& scene, std::uint32_t name_index) {
    const auto& clumps = scene.metadata.clumps;
    // A linear search in which the first record with this index wins. The pointer returned leads
    // into the scene, so it holds only as long as the scene and its clump list stay unchanged.
    const auto entry = std::ranges::find_if(clumps, [&](const auto& c) { return c.first == name_index; });
    return entry == clumps.end() ? nullptr : &entry->second;
}

// Group "CLT_x037" gives "CLT_x037" for 0 and "CLT_x037c3" for 3; there is no "c0" form.
std::string spell_suffixed_name(std::string_view group, std::uint32_t m) {
    std::string name{group};
    if (m > 0) {
        name += 'c';
        name += std::to_string(m);
    }
    return name;
}

std::expected<std::vector<std::uint32_t>, std::string> load_spell_clump(const data::SceneResource& scene,
                                                                       std::string_view name, SpellClumpCheck check,
                                                                       const SpellClumpMessages& messages) {
    // The text is picked by the caller at run time, hence fmt::runtime. A text without "{}" is
    // still valid, and the name is then left out.
    const auto message = [&](std::string_view text) { return std::unexpected(fmt::format(fmt::runtime(text), name)); };
    const std::optional<std::uint32_t> index = spell_name_index(scene, name);
    if (!index) return message(messages.missing_name);
    const std::vector<std::uint32_t>* objects = spell_clump_objects(scene, *index);
    if (objects == nullptr) return message(messages.missing_record);
    bool drawable = false;
    for (const std::uint32_t id : *objects) {
        const bool drawn = data::scene_object_model(scene, id).link != nullptr;
        if (check == SpellClumpCheck::EveryDrawable && !drawn) return message(messages.unresolved);
        // This check lets an object without a drawable link pass, provided its model id is known
        // and has an entry among the model links. The other check has already returned for such an
        // object.
        if (check == SpellClumpCheck::SomeDrawable) {
            const auto model = scene.metadata.models.find(id);
            if (model == scene.metadata.models.end() || !scene.model_links.contains(model->second))
                return message(messages.unresolved);
        }
        drawable = drawable || drawn;
    }
    // An empty object list fails here, since nothing set the flag, whereas under EveryDrawable an
    // empty list passes.
    if (check == SpellClumpCheck::SomeDrawable && !drawable) return message(messages.unresolved);
    // Hands back a copy, so the caller's list does not depend on the scene's storage.
    return *objects;
}

draw::Matrix4 spell_host_matrix(const data::NativeMat4& m) { return world::host_matrix_of(m); }

// Scale, turns and position are applied in that order. The span sets the order of the turns, and
// each entry is also the index of its angle, so it must be 0, 1 or 2.
data::NativeMat4 spell_native_world(const data::NativeVec3& scale, const data::NativeVec3& rotation,
                                    const data::NativeVec3& position, std::span<const std::uint32_t, 3> axes) {
    data::NativeMat4 w{};
    for (std::size_t i = 0; i < 3; ++i) w[i][i] = scale[i];
    w[3][3] = data::NATIVE_ONE;
    // Every turn goes through the native rotation, also by 0.0: its rounding is part of the matrix.
    for (const std::uint32_t axis : axes) w = data::vu_rotate_matrix(w, axis, rotation[axis]);
    // Added after the turns; put in earlier, the position would be rotated along with the axes.
    for (std::size_t i = 0; i < 3; ++i) w[3][i] = data::native_plus(w[3][i], position[i]);
    return w;
}

draw::Matrix4 spell_frame_matrix(const data::NativeMat4& screen) { return world::frame_pixel_view(screen); }

// The layers and the light rig are held by reference and must outlive the sink, while the camera
// and the screen matrix are copied. The clump view is derived once here, so a new screen matrix
// needs a new sink.
LayersSpellDrawSink::LayersSpellDrawSink(desktop::Layers& layers, const data::CameraRotation& camera,
                                         const data::NativeMat4& screen, const world::LightRig& lights)
    : layers_(layers), camera_(camera), screen_(screen), frame_(spell_frame_matrix(screen)), lights_(lights) {}

// Replaces the view for clumps alone; sprites still go through the camera and the screen matrix.
LayersSpellDrawSink::LayersSpellDrawSink(desktop::Layers& layers, const data::CameraRotation& camera,
                                         const data::NativeMat4& screen, const draw::Matrix4& clump_view,
                                         const world::LightRig& lights)
    : layers_(layers), camera_(camera), screen_(screen), frame_(clump_view), lights_(lights) {}

void LayersSpellDrawSink::push_spell_sprite(const EffSprite& sprite, const SpellSpriteRequest& request) {
    submit_spell_sprite_plain(sprite, layers_, camera_, screen_, request.position, request.frame, request.alpha,
                              request.scale, request.roll);
}

void LayersSpellDrawSink::push_spell_clump(const data::SceneResource& scene, const SpellClumpRequest& request) {
    world::ClumpDraw clump{.world = request.world, .scene = &scene, .clump_id = request.model, .opacity = request.alpha};
    if (request.lit) clump.lights = world::gather_scene_lights(lights_, request.world, 0);
    if (request.skin_count != 0) {
        // Every skin entry is the same world matrix, so a skinned model moves as one rigid body.
        // The buffer is a member so that its storage can be reused from one call to the next.
        skin_.assign(request.skin_count, request.world);
        clump.objects = skin_;
    }
    // Stands in when the request carries no shading, so the pointer may be null.
    const world::ClumpShading plain;
    world::push_clump_draw(layers_, SPELL_CLUMP_LAYER, frame_, std::move(clump), nullptr,
                           request.shading != nullptr ? *request.shading : plain, request.overrides, false, 0,
                           world::CLUMP_FAR, 1);
}

// Unlike the plain clump push, this takes its skin matrices from the request instead of repeating
// the world matrix, and it uses default shading throughout.
void LayersSpellDrawSink::push_posed_clump(const data::SceneResource& scene, const SpellPosedClumpRequest& request) {
    world::ClumpDraw clump{.world = request.world,
                           .objects = request.skin,
                           .scene = &scene,
                           .texture_overrides = request.uv,
                           .extra_bound_clumps = request.keyed,
                           .clump_id = request.model,
                           .opacity = request.alpha};
    // Lights are gathered at this object's own matrix, so two objects of one clump can be lit
    // differently.
    if (request.lit) clump.lights = world::gather_scene_lights(lights_, request.world, 0);
    world::push_clump_draw(layers_, SPELL_CLUMP_LAYER, frame_, std::move(clump), nullptr, world::ClumpShading{},
                           request.palette, false, 0, world::CLUMP_FAR, 1);
}

// Sets state on the shared layers instead of queuing a draw. The values stay until something
// overwrites them, so set them before pushing the draws they are meant for.
void LayersSpellDrawSink::set_shadow_params(float value, std::uint8_t alpha) {
    layers_.extrusion = value;
    layers_.shadow_weight = alpha;
}

void LayersSpellDrawSink::push_shadow(const data::SceneResource& scene, std::uint32_t object,
                                      const draw::Matrix4& world) {
    world::push_object_shadow(layers_, scene, object, world);
}

void draw_family_clump(SpellDrawSink& sink, const data::SceneResource& scene, std::span<const std::uint32_t> objects,
                       const draw::Matrix4& world, float alpha, std::span<const draw::WordPair> overrides,
                       MissingSpellModel missing, const char* invariant_text, const world::ClumpShading* shading) {
    for (const std::uint32_t id : objects) {
        const data::SceneObjectModel model = data::scene_object_model(scene, id);
        // The text is read only in the Invariant case, which is why callers that skip can pass an
        // empty one.
        if (model.link == nullptr) {
            if (missing == MissingSpellModel::Invariant) data::invariant_failure(invariant_text);
            continue;
        }
        // The skin count is the size of the whole clump, counting objects that were skipped: with
        // four objects, one of them without a model, each skinned model still asks for four
        // matrices.
        sink.push_spell_clump(scene, {.model = model.id,
                                      .world = world,
                                      .alpha = alpha,
                                      .lit = (model.link->flags & SPELL_LIT_MODEL) != 0,
                                      .skin_count = (model.link->flags & SPELL_SKINNED_MODEL) != 0 ? objects.size() : 0,
                                      .overrides = {overrides.begin(), overrides.end()},
                                      .shading = shading});
    }
}

// No palette overrides here, and a missing model breaks an invariant instead of being skipped, so
// the set should have been loaded with the EveryDrawable check or an equal one.
void draw_ground_model_set(SpellDrawSink& sink, const data::SceneResource& scene, std::span<const std::uint32_t> objects,
                           const draw::Matrix4& world, float alpha, const world::ClumpShading* shading) {
    draw_family_clump(sink, scene, objects, world, alpha, {}, MissingSpellModel::Invariant,
                      "validated Lathrim ground lathrim", shading);
}

}  // namespace ostwend::client
