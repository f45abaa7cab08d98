/*
 * Builds the bytes of one scene container from a body scene plus records that the options switch
 * on. Palette, pattern and second clip go in as extra records, and their names follow in the order
 * 13, 14, 15.
 */
#include "support/magic_circle_scene.hpp"

#include "data/scene/wbx_types.hpp"

#include "support/animation_builder.hpp"
#include "support/wbx_builder.hpp"
#include "support/wbx_fixture.hpp"

namespace ostwend::support {

std::vector<std::uint8_t> magic_circle_scene(const MagicCircleSceneOptions& o) {
    BodyScene body{.name = "xmagcir", .model_name = "CMP_xmagcir0", .material_name = "MAT_clut"};
    if (o.closed_clip) body.clip_name = "ANM_xmagcir1";
    body.extra_records.emplace_back(data::WBX_KIND_PALETTE,
                                    palette_payload(0x100, 13, std::vector<std::uint32_t>(256, 0x80102030u)));
    if (o.pattern) {
        LeWriter w;
        w.u32(14).u32(o.texture_object).u16(13).u16(0).u16(0).u16(2);
        for (const float factor : {1.0f, 2.0f, 3.0f, 4.0f}) w.u32(f32_bits(factor));
        w.u16(64).u16(32);
        w.u16(128).u16(256).u16(200).u16(0);
        w.u16(384).u16(0).u16(100).u16(0);
        body.extra_records.emplace_back(data::WBX_KIND_0E00, w.take());
    }
    if (o.open_clip) {
        AnimationBody still;
        still.track(3, constant_vec3(0, 0, 0), no_channel(), no_channel(), no_channel()).end();
        body.extra_records.emplace_back(0x0700, animation_payload(15, 6, still));
    }
    WbxBuilder b = body_scene(body);
    // The names for 13 and 14 are added whatever the options say, so that the open clip stays
    // object 15. Without the palette option object 13 keeps its record under another name.
    b.object(o.palette ? "CLT_x031c2" : "CLT_other").object("EFF_xmagpat1");
    if (o.open_clip) b.object("ANM_xmagcir2");
    return b.build();
}

}  // namespace ostwend::support
