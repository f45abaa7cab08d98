/*
 * Assembles a small map container: object names first, then five models, the gate's dummy, a
 * one-triangle hit mesh and an empty frame record. The records refer to objects by enum value, so
 * the name list and CairnholdMapObject must keep the same order.
 */
#include "support/cairnhold_map.hpp"

#include "data/scene/wbx_records.hpp"
#include "support/animation_builder.hpp"
#include "support/archive_builder.hpp"
#include "support/town_scene.hpp"

#include <vector>

namespace ostwend::support {

WbxBuilder cairnhold_map(std::string_view missing) {
    constexpr std::uint32_t scale_two = 0x46000000u;  // 8192
    constexpr std::uint32_t scale_one = 0x45800000u;  // 4096
    constexpr std::uint32_t grey = 0x80808080u;
    WbxBuilder b;
    b.name("homebrew_cairnhold");
    // A missing object is renamed, not skipped, so the names after it keep their places.
    for (const char* n :
         {"ROOT", "DMY_gate", "MAT_grass", "MAT_stone", "MDL_hedge", "MDL_rock2", "MDL_moon", "MDL_sky", "MDL_roc"})
        b.object(missing == n ? "XXX" : n);
    const auto square = [](std::int16_t side) {
        // Only the fourth corner is raised, which gives the square its z range of 0 to 8.
        return std::vector<RigidVertex>{{.x = 0, .y = 0, .nz = 64, .strip = 1, .colour = grey},
                                        {.x = side, .y = 0, .nz = 64, .strip = 1, .colour = grey},
                                        {.x = 0, .y = side, .nz = 64, .colour = grey},
                                        {.x = side, .y = side, .z = 8, .nz = 64, .colour = grey}};
    };
    // The unsigned counter can pass below the bound because CAIRN_HEDGE is 4: the loop ends at 3.
    for (std::uint32_t id = CAIRN_SHORT; id >= CAIRN_HEDGE; --id) {
        LeWriter mesh;
        const std::uint32_t material = id == CAIRN_HEDGE ? CAIRN_GRASS : CAIRN_STONE;
        write_rigid_mesh(mesh, 0, 0, material, square(id == CAIRN_MOON ? 100 : 64));
        b.record_with_words(data::WBX_KIND_MODEL, 0,
                            model_payload(id, id == CAIRN_HEDGE ? scale_two : scale_one, 0, 1, mesh.take()));
    }
    // Coordinates are written as the bit patterns of floats, after the object's id.
    b.record(data::WBX_KIND_DUMMY,
             LeWriter{}.u32(CAIRN_GATE).u32(f32_bits(300)).u32(f32_bits(-400)).u32(f32_bits(10)).take());
    HitGroup floor{.attribute = 1,
                   .vertices = {{f32_bits(0), f32_bits(0), f32_bits(0)},
                                {f32_bits(100), f32_bits(0), f32_bits(0)},
                                {f32_bits(0), f32_bits(100), f32_bits(0)}}};
    b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(0, 0x100, {floor}));
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

}  // namespace ostwend::support
