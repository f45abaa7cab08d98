#pragma once

// Foes of the field: the posing of a model's body at a clip cursor, which every model instance uses, and the
// foe models built from rows of the enemy table.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/body.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::world {

/// One row of the field's enemy table, as the field scene fills it.
struct EnemyTableRow {
    std::string model_file;  // bytes: the model file name with its extension
    std::string palette;     // bytes, possibly empty: the palette of the "MAT_clut" texture
    std::vector<std::string> names;
    std::uint64_t presentation_count = 0;  // 0: the row has no presentation
    std::uint64_t kept_word = 0;
};

struct EnemyModel {
    ModelInstance instance;
    std::vector<std::string> names;  // UTF-8, invalid sequences replaced
    std::optional<std::uint32_t> slot;
    std::uint32_t row_index = 0;
    std::uint32_t row_index_copy = 0;
    std::uint32_t zero = 0;
    std::uint64_t kept_word = 0;
};

/// A world matrix for every object the clip animates and every object of the body.
ObjectTransformMap pose_foe_body(const Body& body, const ClipCursor& cursor, const Matrix4& placement);

/// pose_foe_body's matrix of each body object (the placement where it has none), in the body's order, into
/// `out` (storage reused), given `posed`, the clip's pose on the placement; warm, it allocates nothing.
void pose_foe_object_matrices(const Body& body, const ClipCursor& cursor, const Matrix4& placement,
                              std::span<const PosedObject> posed, std::vector<Matrix4>& out);
/// The same from the body's scene and objects, all that it reads of the body.
void pose_foe_object_matrices(const data::SceneResource& scene, std::span<const std::uint32_t> objects,
                              const ClipCursor& cursor, const Matrix4& placement, std::span<const PosedObject> posed,
                              std::vector<Matrix4>& out);

/// The stem before the first ".", its ASCII letters lower-cased.
std::string enemy_member_name(std::string_view model_file);

std::expected<EnemyModel, data::AssetError> build_enemy_model(SceneResourceCache& cache, const EnemyTableRow& row,
                                                              std::uint32_t row_index);

}  // namespace ostwend::world
