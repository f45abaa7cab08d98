/*
 * Turns asset names into ids, cursors or shared clip copies by looking them up in a scene that is
 * only read. The functions are independent of each other and keep no state. Three of them hand a
 * missing name back as a message for the caller, while share_scene_clips treats it as an invariant
 * failure and has no error result.
 */
#include "client/effects/assets/effect_assets.hpp"

#include "client/effects/assets/effect_asset_names.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/scene/scene_resource.hpp"

#include <fmt/format.h>

namespace ostwend::client {

std::expected<std::vector<std::uint32_t>, std::string> special_ring_model_ids(const data::SceneResource& scene,
                                                                              std::string_view model) {
    const std::optional<std::uint32_t> index = find_object_name(scene.index, model);
    if (!index) return std::unexpected(fmt::format("missing Lathrim {}", model));
    // A name found in the index may still have no clump, so the null check has to come before the
    // object list is used.
    const std::vector<std::uint32_t>* objects = spell_clump_objects(scene, *index);
    if (objects == nullptr) return std::unexpected(fmt::format("missing Lathrim {} clump", model));
    const auto unresolved = [&] { return std::unexpected(fmt::format("unresolved Lathrim {} models", model)); };
    if (objects->size() != 1) return unresolved();
    const std::uint32_t id = objects->front();
    // An object with no parent entry at all is refused just like one with a nonzero parent word.
    const auto parent = scene.metadata.parents.find(id);
    if (parent == scene.metadata.parents.end() || parent->second != 0) return unresolved();
    const data::SceneObjectModel drawn = data::scene_object_model(scene, id);
    if (drawn.link == nullptr || drawn.link->flags != 0) return unresolved();
    return *objects;
}

std::expected<world::ClipCursor, std::string> animation_cursor_by_name(const data::SceneResource& scene,
                                                                       std::string_view animation) {
    const std::optional<std::uint32_t> clip = data::scene_animation_index(scene, animation);
    if (!clip) return std::unexpected(fmt::format("missing Lathrim {}", animation));
    // The step counts 256ths of a frame, so 256 moves one whole frame a tick and 128 would move
    // half of one.
    return world::ClipCursor{.clip = *clip, .frame = 0, .sample_frame = 0, .step = 256};
}

std::array<std::shared_ptr<const data::AnimationClip>, 3> share_scene_clips(const std::array<std::string_view, 3>& names,
                                                                           const data::SceneResource& scene) {
    std::array<std::shared_ptr<const data::AnimationClip>, 3> out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::optional<std::uint32_t> clip = data::scene_animation_index(scene, names[i]);
        // The index is also checked against the clip list, since the next line subscripts it
        // unchecked.
        if (!clip || *clip >= scene.clips.size()) data::invariant_failure("no entry found for key");
        // Copying the clip lets the result outlive the scene it came from.
        out[i] = std::make_shared<const data::AnimationClip>(scene.clips[*clip]);
    }
    return out;
}

std::expected<std::uint32_t, std::string> ground_spell_asset_index(const data::SceneResource& scene,
                                                                   std::string_view prefix, std::uint32_t number) {
    const std::string name = cast_clump_asset_name(prefix, number);
    const std::optional<std::uint32_t> index = find_object_name(scene.index, name);
    if (!index) return std::unexpected(fmt::format("missing Lathrim ground-spell asset {}", name));
    return *index;
}

}  // namespace ostwend::client
