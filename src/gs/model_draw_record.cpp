#include "gs/model_draw_record.hpp"

namespace ostwend::gs {

bool ModelDrawRecord::operator==(const ModelDrawRecord& o) const {
    const bool same_overrides =
        overrides == o.overrides || (overrides != nullptr && o.overrides != nullptr && *overrides == *o.overrides);
    return same_overrides && member == o.member && model == o.model && objects == o.objects &&
           morph_weights == o.morph_weights && model_matrix == o.model_matrix && bone_matrices == o.bone_matrices &&
           texture_function == o.texture_function && tcc == o.tcc && alpha_method == o.alpha_method &&
           alpha_fail == o.alpha_fail && fog == o.fog && fog_word == o.fog_word && lights == o.lights &&
           drop_near_triangles == o.drop_near_triangles && clip_box == o.clip_box;
}

}  // namespace ostwend::gs
