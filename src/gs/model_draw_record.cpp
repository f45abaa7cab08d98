/*
 * Converts a model command of the draw list into the record the vertex conversion reads, and
 * compares such records. The record holds its own strings, lists and matrices; only the overrides
 * are shared with the command.
 */
#include "gs/model_draw_record.hpp"

#include <bit>

namespace ostwend::gs {

// A NaN in a directly compared float such as far_limit makes a record unequal even to itself.
bool ModelDrawRecord::operator==(const ModelDrawRecord& o) const {
    // The pointer test settles shared blocks and the case of both null without reading contents; a
    // null against a block is unequal.
    const bool same_overrides =
        overrides == o.overrides || (overrides != nullptr && o.overrides != nullptr && *overrides == *o.overrides);
    return same_overrides && member == o.member && model == o.model && objects == o.objects &&
           morph_weights == o.morph_weights && model_matrix == o.model_matrix && bone_matrices == o.bone_matrices &&
           texture_function == o.texture_function && tcc == o.tcc && alpha_method == o.alpha_method &&
           alpha_fail == o.alpha_fail && fog == o.fog && fog_word == o.fog_word && lights == o.lights &&
           cull == o.cull && far_limit == o.far_limit && clip_box == o.clip_box;
}

ModelDrawRecord model_draw_record(const draw::ModelDraw& d) {
    ModelDrawRecord r;
    r.member = d.source;
    r.model = d.clump_id;
    r.objects.reserve(d.parts.size());
    for (const draw::DrawPart& part : d.parts)
        r.objects.push_back({.geometry_object = part.part_index,
                             .alpha_factor = part.alpha,
                             .texture_offset_u = part.override_low,
                             .texture_offset_v = part.override_high,
                             .alpha_reference = part.alpha_byte});
    r.morph_weights.reserve(d.extra_bound_clumps.size());
    // The second word holds the weight's raw float bits: 0x3F800000 becomes 1.0, where a numeric
    // conversion would give 1065353216.
    for (const draw::WordPair& pair : d.extra_bound_clumps)
        r.morph_weights.push_back({pair[0], std::bit_cast<float>(pair[1])});
    r.model_matrix = d.model_view;
    r.bone_matrices = d.object_view;
    r.texture_function = static_cast<std::uint8_t>(d.state.function);
    r.tcc = d.state.tcc ? 1 : 0;
    r.alpha_method = d.state.alpha_test.method;
    r.alpha_fail = d.state.alpha_test.fail;
    // Without fog in the command, r.fog stays empty rather than holding a block of zeros.
    if (d.fog.present) {
        // The colour is unpacked from the low byte up, so 0x00332211 gives {0x11, 0x22, 0x33}; the
        // top byte is dropped.
        r.fog = FogBlock{.scale = d.fog.slope,
                         .offset = d.fog.offset,
                         .min = d.fog.min,
                         .max = d.fog.max,
                         .colour = {static_cast<std::uint8_t>(d.fog.colour), static_cast<std::uint8_t>(d.fog.colour >> 8),
                                    static_cast<std::uint8_t>(d.fog.colour >> 16)}};
    }
    r.fog_word = d.fog_word;
    r.lights = d.lights;
    r.overrides = d.attachment;
    r.clip_box = d.clip_box;
    r.far_limit = d.far;
    return r;
}

}  // namespace ostwend::gs
