/*
 * Takes the scene "x703" from the shared cache, resolves a cursor for each entry of
 * SPECIAL_FIVE_CLIPS and refuses the result unless both clips have the expected frame count,
 * ending and object counts. The assets are returned only after every check has passed, so a holder
 * never gets a half-filled set.
 */
#include "client/effects/combat/special_five_fx.hpp"

#include "client/effects/assets/effect_assets.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_cache.hpp"

#include <string_view>

namespace ostwend::client {

namespace {

struct SpecialFiveClip {
    std::string_view name;
    std::uint32_t frames = 0;
};
// The order here is the order of SpecialFiveAssets::cursors, so swapping entries would swap the
// clips for its users.
constexpr std::array<SpecialFiveClip, 2> SPECIAL_FIVE_CLIPS{{{"ANM_x703nut0", 31}, {"ANM_x703atc0", 16}}};
constexpr std::size_t SPECIAL_FIVE_POSED = 7;
constexpr std::size_t SPECIAL_FIVE_DRAWN = 6;

bool special_five_layout_holds(const data::SceneResource& scene, const world::ClipCursor& cursor, std::uint32_t frames) {
    if (cursor.clip >= scene.clips.size()) return false;
    const data::AnimationClip& clip = scene.clips[cursor.clip];
    // The display records of a clip are its sparse poses; the effect's clips have none.
    if (clip.frame_count != frames || !clip.ends_with_minus_two || !clip.sparse_poses.empty()) return false;
    // Only the object list of this pose is examined, not its placement, so the identity matrix
    // serves as the root.
    const std::vector<world::PosedObject> pose = world::evaluate_clip_pose(cursor, scene, world::IDENTITY_MATRIX);
    if (pose.size() != SPECIAL_FIVE_POSED) return false;
    std::size_t drawn = 0;
    for (const world::PosedObject& posed : pose) {
        const data::SceneObjectModel model = data::scene_object_model(scene, posed.object_id);
        // An object without a link counts as posed but not as drawn; with 7 posed and 6 drawn, a
        // valid layout has exactly one of these.
        if (model.link == nullptr) continue;
        if (model.link->flags != 0) return false;
        ++drawn;
    }
    return drawn == SPECIAL_FIVE_DRAWN;
}

}  // namespace

std::expected<SpecialFiveAssets, std::string> load_special_five_assets(world::SceneResourceCache& loader) {
    auto scene = world::cached_scene_resource(loader, "x703");
    if (!scene) return std::unexpected(scene.error().text());
    SpecialFiveAssets assets;
    for (std::size_t i = 0; i < SPECIAL_FIVE_CLIPS.size(); ++i) {
        auto cursor = animation_cursor_by_name(**scene, SPECIAL_FIVE_CLIPS[i].name);
        if (!cursor) return std::unexpected(std::move(cursor.error()));
        assets.cursors[i] = *cursor;
    }
    // As a separate pass, this reports a missing second clip ahead of a bad layout in the first.
    for (std::size_t i = 0; i < SPECIAL_FIVE_CLIPS.size(); ++i)
        if (!special_five_layout_holds(**scene, assets.cursors[i], SPECIAL_FIVE_CLIPS[i].frames))
            return std::unexpected(std::string{"unresolved Lathrim x703 animation/model layout"});
    // Moved last, because the checks above still read the scene through this pointer.
    assets.scene = std::move(*scene);
    return assets;
}

}  // namespace ostwend::client
