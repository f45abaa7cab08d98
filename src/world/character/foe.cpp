/*
 * Poses the objects of a model body at a clip cursor and builds enemy models from table rows.
 * Posing takes the clip's own pose first and then composes the body's listed objects through the
 * parents that hold at that cursor. One path returns a new map; the other fills the caller's
 * vector from a pose already evaluated. An enemy model is made by turning the row's file name into
 * a cache member, creating an instance and binding the row's palette.
 */
#include "world/character/foe.hpp"

#include <fmt/core.h>

#include "data/core/invariant.hpp"
#include "data/core/utf8.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/pose.hpp"

namespace ostwend::world {
namespace {

// The text of the bytes with every byte that starts no well-formed character replaced by U+FFFD.
std::string foe_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (const auto c = data::utf8_char_at(bytes, i)) {
            out.append(bytes.substr(i, c->length));
            i += c->length;
        } else {
            out.append("\xEF\xBF\xBD");
            // Only one byte is skipped, so a valid character right after a bad byte is still
            // found: the bytes 61 FF 62 give "a", U+FFFD, "b".
            ++i;
        }
    }
    return out;
}

}  // namespace

ObjectTransformMap pose_foe_body(const Body& body, const ClipCursor& cursor, const Matrix4& placement) {
    if (cursor.clip >= body.scene->clips.size()) data::invariant_failure("clip cursor outside the scene's clips");
    const ParentRelation parents = foe_parent_relation(body, cursor);
    ObjectTransformMap map = index_pose_objects(evaluate_clip_pose(cursor, *body.scene, placement));
    return compose_object_world_with_parents(cursor, *body.scene, placement, body.objects, parents, std::move(map));
}

void pose_foe_object_matrices(const Body& body, const ClipCursor& cursor, const Matrix4& placement,
                              std::span<const PosedObject> posed, std::vector<Matrix4>& out) {
    pose_foe_object_matrices(*body.scene, body.objects, cursor, placement, posed, out);
}

void pose_foe_object_matrices(const data::SceneResource& scene, std::span<const std::uint32_t> objects,
                              const ClipCursor& cursor, const Matrix4& placement, std::span<const PosedObject> posed,
                              std::vector<Matrix4>& out) {
    // Scratch of the thread; nothing called while it is in use poses a foe again.
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> parents;
    // The pairs depend on the cursor and are fetched for each call. The vector belongs to the
    // thread so that its storage is reused.
    foe_parent_pairs_into(scene, cursor, parents);
    compose_listed_objects_with_parents(cursor, scene, placement, posed, objects, parents, placement, out);
}

std::string enemy_member_name(std::string_view model_file) {
    // Without a dot, find gives npos and the whole name is kept. "Em01.V2.bin" gives "em01".
    std::string stem = foe_utf8_lossy(model_file.substr(0, model_file.find('.')));
    for (char& c : stem)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return stem;
}

std::expected<EnemyModel, data::AssetError> build_enemy_model(SceneResourceCache& cache, const EnemyTableRow& row,
                                                              std::uint32_t row_index) {
    // Such a row is refused before the cache is asked for a scene.
    if (row.model_file.empty() || row.presentation_count == 0)
        return std::unexpected(data::AssetError::not_found(fmt::format("Lathrim enemyTbl row {} presentation", row_index)));
    auto scene = cached_scene_resource(cache, enemy_member_name(row.model_file));
    if (!scene) return std::unexpected(std::move(scene.error()));
    auto instance = new_model_instance(std::move(*scene), "CMP_trall");
    if (!instance) return std::unexpected(std::move(instance.error()));
    // An empty palette leaves the instance without a binding. A palette that cannot be bound fails
    // the whole model.
    if (!row.palette.empty())
        if (auto bound = bind_clut_textures(*instance, "MAT_clut", foe_utf8_lossy(row.palette)); !bound)
            return std::unexpected(std::move(bound.error()));
    EnemyModel model;
    model.instance = std::move(*instance);
    model.row_index = row_index;
    model.row_index_copy = row_index;
    model.kept_word = row.kept_word;
    model.names.reserve(row.names.size());
    for (const std::string& name : row.names) model.names.push_back(foe_utf8_lossy(name));
    return model;
}

}  // namespace ostwend::world
